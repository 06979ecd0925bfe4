#!/usr/bin/env python3
"""The key map editor of the desktop program, driven from the keyboard as a
user without a mouse would: the remote picks a row and plays nothing while
the editor is in front, a combination is recorded, a layout fills the
rows, Save applies the map at once, Cancel leaves the file alone, and
--setup opens the editor, in the running instance when there is one. And
the window whole at three display scales."""

import difflib
import re
import sys

import x11desk as x
import zemro2e2e as z
from x11desk import check, stays, wait_for

GUARD_TEXT = "Программа уже запущена"


def changed_lines(before, after):
    """The lines that a save took away and put in, in 1251."""
    diff = difflib.ndiff(before.decode("cp1251").splitlines(), after.decode("cp1251").splitlines())
    return sorted(line for line in diff if line[:2] in ("- ", "+ "))


def setup_in_running(d, name):
    """zemro2 --setup while the program runs: it hands the request over and
    ends without the guard's message."""
    second = x.App(d)
    proc = second.start("--setup", name=name)
    wait_for(lambda: proc.poll() is not None, 20, "the --setup start to hand over and end")
    check(proc.returncode == 0 and GUARD_TEXT not in second.output(),
          f"it ended with 0 and no message: {proc.returncode} {second.output()!r}")


def scenario_learn_record_save():
    """--setup opens the editor in the running program. A remote button
    selects its row and runs nothing; "Записать" takes Win+D from the
    keyboard; Save changes those two values and no other line, closes the
    editor, and the button plays the new keys and its command at once."""
    with x.Desk("editor.learn") as d:
        ran = d.tmp / "ran"
        app = x.App(d)
        app.write_ini([("KEY_2", [("EXEC", f"{d.program('marker')} {ran}")]),
                       ("KEY_5", ["; the user's own note", ("OWNER", "me")])])
        logger = x.Logger(d)
        app.start()
        app.started()
        setup_in_running(d, "zemro2-setup")
        x.editor_in_front(d)
        before = app.ini.read_bytes()

        d.play(x.chord(1))
        stays(lambda: not ran.exists(), 1.0, "the button runs nothing while the editor is in front")
        # The chord selected KEY_2: its fields are open, so Tab reaches Записать.
        x.keys(d, *x.tabs("table", "record"), "space")
        x.keys(d, "super+d")
        x.keys(d, *x.tabs("record", "save"), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Save to close the editor")
        after = app.ini.read_bytes()
        check(changed_lines(before, after) == ["+ KEY=68", "+ WIN=1", "- KEY=66", "- WIN=0"],
              f"Save changed WIN and KEY of KEY_2 and nothing else: {changed_lines(before, after)}")
        text = after.decode("cp1251")
        check({"WIN=1", "KEY=68"} <= set(x.section(text, "KEY_2")), "in KEY_2")
        check({"; the user's own note", "OWNER=me"} <= set(x.section(text, "KEY_5")), "other lines are kept")

        logger.focus()
        d.play(x.chord(1))
        got = logger.wait_typed(4, skip=x.CHORD_EVENTS, what="the new keys of KEY_2")
        check(got == [("down", "Super_L", 0), ("down", "d", 0x40), ("up", "d", 0x40), ("up", "Super_L", 0x40)],
              f"the saved map plays at once, no restart: {got}")
        wait_for(ran.exists, 10, "the button's command to run again")
        check(app.proc.poll() is None, "the program runs on")


def scenario_record_media_key():
    """A record that waits ends with no change when another window comes to
    the front, and that window has the keyboard again. A key that a
    remote's receiver cannot type, the media key Play, is recorded with the
    modifier held; the desktop cannot take it away while the record waits."""
    with x.Desk("editor.media") as d:
        app = x.App(d)
        logger = x.Logger(d)
        app.start("--setup")
        app.started()
        win = x.editor_in_front(d)
        d.play(x.chord(14))  # KEY_15
        x.keys(d, *x.tabs("table", "record"), "space")
        logger.focus()
        logger.wait_ungrab()
        x.keys(d, "x")
        check(logger.wait_typed(2) == [("down", "x", 0), ("up", "x", 0)], "the window in front gets the key")
        d.run(["xdotool", "windowfocus", "--sync", str(win[0])])
        x.editor_in_front(d)
        x.keys(d, "space", "shift+XF86AudioPlay")
        x.keys(d, *x.tabs("record", "save"), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Save to close the editor")
        slot = x.section(app.ini_text(), "KEY_15")
        check("SHIFT=1" in slot and "KEY=179" in slot and "CTRL=0" in slot, f"KEY_15 is Shift+Play: {slot}")


def scenario_command_browse_test():
    """"Обзор…" picks a program whose folder has a blank, and the command
    field gets its path in quotes; "Проверить" runs the edited command once,
    before any save; Cancel then leaves the file and the program's map as
    they were."""
    with x.Desk("editor.command") as d:
        folder = d.tmp / "my programs"
        folder.mkdir()
        program = folder / "marker"
        program.write_bytes(open(d.program("marker"), "rb").read())
        program.chmod(0o755)
        tested = d.tmp / "tested"
        app = x.App(d)
        app.start("--setup")
        app.started()
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        d.play(x.chord(2))  # KEY_3
        x.keys(d, *x.tabs("table", "browse"), "space")
        picker = wait_for(lambda: [w for w in d.windows() if w[1].startswith("Обзор") and d.viewable(w[0])], 20,
                          "the file picker")[0]
        wait_for(lambda: d.run(["xdotool", "getwindowfocus"]).stdout.strip() == str(picker[0]), 10,
                 "the picker to have the focus")
        d.screenshot("browse")
        d.run(["xdotool", "type", "--delay", "20", str(program)])
        x.keys(d, "Return")
        wait_for(lambda: d.window(picker[1]) is None, 10, "the picker to close")
        x.editor_in_front(d)
        # Back in the command field, the marker's file after the path.
        x.keys(d, "shift+Tab", "End")
        d.run(["xdotool", "type", "--delay", "20", f" {tested} once"])
        d.screenshot("command")
        x.keys(d, *x.tabs("command", "test"), "space")
        wait_for(tested.exists, 10, "Проверить to run the command")
        facts = tested.read_text().splitlines()
        check("arg=once" in facts, f"it ran the edited command: {facts}")
        x.keys(d, *x.tabs("test", "cancel"), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Cancel to close the editor")
        check(app.ini.read_bytes() == before, "Cancel left the file byte for byte")
        tested.unlink()
        d.play(x.chord(2))
        stays(lambda: not tested.exists(), 1.0, "the program kept its map: the button runs nothing")
        shown = [line for line in app.output().splitlines() if "my programs" in line]
        check(not shown, f"nothing went wrong on the way: {shown}")


def scenario_presets_cancel_setup():
    """--setup with no program running starts it with the editor open. A
    layout filled in and then Cancel leave the file byte for byte; the same
    layout and Save write it, keep the user's lines, and the program plays
    it at once: a button it left empty is let go of."""
    with x.Desk("editor.presets") as d:
        app = x.App(d)
        app.write_ini([(None, ["; my remote"]), ("KEY_20", [("OWNER", "me")])])
        logger = x.Logger(d)
        app.start("--setup")
        app.started()
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        # Презентация is the second layout in the list.
        x.keys(d, *x.tabs("table", "preset", row=False), "Home", "Down", "Tab", "space")
        d.screenshot("layout-before-cancel")
        x.keys(d, *x.tabs("apply", "cancel", row=False), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Cancel to close the editor")
        check(app.ini.read_bytes() == before, "Cancel left the file byte for byte")
        logger.focus()
        d.play(x.chord(19))
        check(logger.wait_typed(2, skip=x.CHORD_EVENTS) == [("down", "j", 0), ("up", "j", 0)],
              "the program plays the map it had")

        setup_in_running(d, "zemro2-setup")
        x.editor_in_front(d)
        x.keys(d, *x.tabs("table", "preset", row=False), "Home", "Down", "Tab", "space")
        x.keys(d, *x.tabs("apply", "save", row=False), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Save to close the editor")
        text = app.ini_text()
        check(text.startswith("; my remote") and "OWNER=me" in x.section(text, "KEY_20"),
              "the user's lines are kept")
        check("KEY=34" in x.section(text, "KEY_20") and "KEY=0" in x.section(text, "KEY_6"),
              f"KEY_20 turns the page, KEY_6 does nothing: {x.section(text, 'KEY_20')} {x.section(text, 'KEY_6')}")
        wait_for(lambda: d.probe(x.chord(5)) == "free", 10, "the emptied button to be let go of")
        logger.focus()
        d.play(x.chord(19))
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == [("down", "Next", 0), ("up", "Next", 0)], f"the layout plays at once: {got}")


def scenario_layout_for_program():
    """"Для программы…" takes a typed program; the new page shows the
    everywhere map greyed; a button recorded there with "один раз" and Save
    write LAYOUT_1 and its slot, and leave the everywhere sections alone."""
    with x.Desk("editor.layout") as d:
        app = x.App(d)
        app.write_ini([(None, ["; my remote"])])
        app.start("--setup")
        app.started()
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        x.keys(d, *["shift+Tab"] * (len(x.tabs("add_layout", "table", row=False))), "space")
        wait_for(lambda: d.window("Раскладка для программы"), 10, "the question of Для программы…")
        d.run(["xdotool", "type", "--delay", "30", "mpv"])
        x.keys(d, "Return")
        wait_for(lambda: d.window("Раскладка для программы") is None, 10, "the question to close")
        x.editor_in_front(d)
        d.play(x.chord(2))  # KEY_3 of the new layout
        # The focus is back on "Для программы…".
        x.keys(d, *x.tabs("add_layout", "record"), "space", "F7")
        x.keys(d, *x.tabs("record", "hold"), "Down", "Down")
        d.screenshot("layout-long-press")  # its time and keys beside the choice
        x.keys(d, "Up")
        d.screenshot("layout-page")
        x.keys(d, *x.tabs("hold", "save"), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Save to close the editor")
        text = app.ini_text()
        check(x.section(text, "LAYOUT_1") == ["NAME=mpv", "PROGRAM=mpv"], f"the layout: {x.section(text, 'LAYOUT_1')}")
        check(x.section(text, "LAYOUT_1.KEY_3") == ["KEY=118", "HOLD=once"],
              f"its slot: {x.section(text, 'LAYOUT_1.KEY_3')}")
        check(changed_lines(before, app.ini.read_bytes()) == sorted(
            ["+ [LAYOUT_1]", "+ NAME=mpv", "+ PROGRAM=mpv", "+ [LAYOUT_1.KEY_3]", "+ KEY=118", "+ HOLD=once"]),
            f"nothing else changed: {changed_lines(before, app.ini.read_bytes())}")


def scenario_remove_layout():
    """"Удалить" on a layout's tab, Да, and the close question's Да: the
    layout's section and all its slot sections (a bad one too) leave the
    file, nothing else changes, and the button plays the everywhere slot in
    front of that program at once."""
    with x.Desk("editor.remove_layout") as d:
        app = x.App(d)
        app.write_ini([
            ("KEY_1", [("KEY", str(ord("X")))]),
            ("LAYOUT_1", [("NAME", "Alpha"), ("PROGRAM", "alpha")]),
            ("LAYOUT_1.KEY_1", [("KEY", str(ord("Q")))]),
            ("LAYOUT_1.KEY_99", [("KEY", "1")]),
        ])
        alpha = x.Logger(d, "Alpha")
        d.window_manager([alpha.window])
        app.start("--setup")
        app.started()
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        # From the table to the tabs, the layout's tab, then past "Изменить…".
        x.keys(d, *["shift+Tab"] * len(x.tabs("pages", "table", row=False)), "Right", "Tab", "Tab", "space")
        wait_for(lambda: len(editors(d)) == 2, 10, "the question of Удалить")
        d.screenshot("remove-question")
        x.keys(d, "Return")  # Да, the default
        wait_for(lambda: len(editors(d)) == 1, 10, "Да to remove the layout")
        check(app.ini.read_bytes() == before, "nothing is removed before Save")
        x.editor_in_front(d)
        x.keys(d, "Escape")
        wait_for(lambda: len(editors(d)) == 2, 10, "the close question")
        x.keys(d, "Return")  # Да: save
        wait_for(lambda: not editors(d), 10, "Да to save and close")
        removed = changed_lines(before, app.ini.read_bytes())
        check(removed == sorted(["- [LAYOUT_1]", "- NAME=Alpha", "- PROGRAM=alpha", "- [LAYOUT_1.KEY_1]",
                                 f"- KEY={ord('Q')}", "- [LAYOUT_1.KEY_99]", "- KEY=1"]),
              f"only the layout's sections went: {removed}")
        alpha.activate()
        d.play(x.chord(0))
        got = alpha.wait_typed(2, skip=x.CHORD_EVENTS, what="the everywhere slot's keys")
        check(got == [("down", "x", 0), ("up", "x", 0)], f"KEY_1 plays the everywhere X in front of alpha: {got}")


def scenario_scales():
    """At 96, 144 and 192 dpi (Qt's scale factor 1, 1.5 and 2, on screens of
    1024 x 768, 1920 x 1080 and 3840 x 2160) the editor is whole on the
    screen, no smaller than its layout needs, and grows with the scale."""
    sizes = {}
    for factor, dpi, screen in ((1, 96, (1024, 768)), (1.5, 144, (1920, 1080)), (2, 192, (3840, 2160))):
        with x.Desk(f"editor.scale{dpi}", screen=f"{screen[0]}x{screen[1]}") as d:
            app = x.App(d)
            app.start("--setup", env={"QT_SCALE_FACTOR": str(factor)})
            app.started()
            x.editor_in_front(d)
            d.play(x.chord(4))  # a row with its fields, for the picture
            x.keys(d, *x.tabs("table", "command"))
            win = wait_for(lambda: d.window(x.EDITOR), 10, "the editor")
            _, _, w, h, left, top = win
            d.screenshot(f"editor-{dpi}")
            check(left >= 0 and top >= 0 and left + w <= screen[0] and top + h <= screen[1],
                  f"at {dpi} dpi the editor is whole on the screen: {w} x {h} at {left}, {top}")
            hints = d.prop(win[0], "WM_NORMAL_HINTS")
            m = re.search(r"minimum size: (\d+) by (\d+)", hints)
            check(m and w >= int(m[1]) and h >= int(m[2]), f"and no smaller than its layout: {hints}")
            sizes[factor] = (w, h)
    check(sizes[2][0] >= 1.8 * sizes[1][0] and sizes[2][1] >= 1.8 * sizes[1][1]
          and sizes[1.5][0] >= 1.35 * sizes[1][0], f"the editor grows with the scale: {sizes}")


def editors(d):
    """The viewable windows named as the editor: the editor and its question."""
    return [w for w in d.windows() if w[1] == x.EDITOR and d.viewable(w[0])]


def scenario_refused_is_not_kept():
    """"1x5" typed into Задержка over 150, then another row and Save: DELAY
    stays 150. A command of 2048 characters likewise: not its first 2047."""
    with x.Desk("editor.refused") as d:
        app = x.App(d)
        app.start()
        app.started()
        setup_in_running(d, "zemro2-setup")
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        d.play(x.chord(21))  # KEY_22
        x.keys(d, *x.tabs("table", "delay"), "ctrl+a")
        d.run(["xdotool", "type", "--delay", "30", "1x5"])
        d.screenshot("refused")
        # Another row from the keyboard: it comes after the typed keys, on
        # the same connection, as a remote's chord would not.
        x.keys(d, *["shift+Tab"] * len(x.tabs("table", "delay")), "Down")
        d.play(x.chord(4))  # KEY_5
        x.keys(d, *x.tabs("table", "command"), "ctrl+a")
        d.run(["xdotool", "type", "--delay", "2", "x" * 2048], timeout=300)
        x.keys(d, *["shift+Tab"] * len(x.tabs("table", "command")), "Down")
        d.screenshot("restored")
        x.keys(d, *x.tabs("table", "save"), "space")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Save to close the editor")
        check(changed_lines(before, app.ini.read_bytes()) == [],
              f"the file is as it was: {changed_lines(before, app.ini.read_bytes())[:4]}")


def scenario_close_question_and_played_keys():
    """Enter and Esc that "Проверить" plays into the editor neither save nor
    close it. Esc with an edit asks "Сохранить изменения?": Отмена keeps the
    window, Нет closes it and leaves the file, Да saves."""
    with x.Desk("editor.close") as d:
        app = x.App(d)
        app.write_ini([("KEY_5", [("KEY", 13)]), ("KEY_6", [("KEY", 27)])])
        app.start("--setup")
        app.started()
        x.editor_in_front(d)
        before = app.ini.read_bytes()
        d.play(x.chord(0))  # KEY_1 gets Ctrl: an edit
        x.keys(d, *x.tabs("table", "ctrl"), "space")
        x.keys(d, *x.tabs("ctrl", "test"))
        for slot in (4, 5):  # Enter, Esc
            d.play(x.chord(slot))
            x.keys(d, "space")
            stays(lambda: len(editors(d)) == 1, 1.5, f"KEY_{slot + 1} played into the editor neither closes it nor asks")
        check(app.ini.read_bytes() == before, "nothing was saved")

        x.keys(d, "Escape")
        wait_for(lambda: len(editors(d)) == 2, 10, "the close question")
        d.screenshot("close-question")
        x.keys(d, "Escape")  # Отмена
        wait_for(lambda: len(editors(d)) == 1, 10, "Отмена to keep the editor")
        x.keys(d, "Escape")
        wait_for(lambda: len(editors(d)) == 2, 10, "the close question again")
        x.keys(d, "Tab", "space")  # Нет
        wait_for(lambda: not editors(d), 10, "Нет to close the editor")
        check(app.ini.read_bytes() == before, "Нет leaves the file as it was")

        setup_in_running(d, "zemro2-setup")
        x.editor_in_front(d)
        d.play(x.chord(0))
        x.keys(d, *x.tabs("table", "ctrl"), "space", "Escape")
        wait_for(lambda: len(editors(d)) == 2, 10, "the close question")
        x.keys(d, "Return")  # Да, the default
        wait_for(lambda: not editors(d), 10, "Да to save and close")
        check("CTRL=1" in x.section(app.ini_text(), "KEY_1"), "Да saved KEY_1 as Ctrl+A")


def scenario_keymap_presets():
    """zemro2-keymap --preset writes each layout on a fresh folder and on a
    user's file with comments, changing only the values of buttons; an
    unknown name ends with 2 and lists the names; the program started on
    the folder plays the layout."""
    with x.Desk("editor.keymap_presets") as d:
        tool = d.program("zemro2-keymap")

        def run(*args):
            r = d.run([tool, *args], check_rc=False)
            return r.returncode, r.stdout, r.stderr

        problems = z.preset_runs(run, d.tmp)
        check(not problems, "each layout, fresh and on the user's file, and an unknown name:\n  " +
              "\n  ".join(problems))

        app = x.App(d)
        app.folder.mkdir(parents=True, exist_ok=True)
        app.ini.write_bytes(z.USER_KEY_MAP)
        d.run([tool, "--preset", "presentation", app.folder])
        logger = x.Logger(d)
        app.start()
        app.started(last_chord=x.chord(19))  # the layout leaves the buttons after it empty
        logger.focus()
        d.play(x.chord(19))
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == [("down", "Next", 0), ("up", "Next", 0)], f"KEY_20 turns the page: {got}")


scenario_scales.timeout = 180
scenario_refused_is_not_kept.timeout = 400
SCENARIOS = [scenario_learn_record_save, scenario_record_media_key, scenario_command_browse_test,
             scenario_presets_cancel_setup, scenario_refused_is_not_kept, scenario_close_question_and_played_keys,
             scenario_keymap_presets, scenario_layout_for_program, scenario_remove_layout, scenario_scales]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
