"""The key map editor under Wine: opened by a second start with --setup and
from the tray menu, a remote button picks its row, "Записать" takes a key
from the keyboard, "Сохранить" writes ZEMRO2.ini and the running program
plays the new key at once; "Отмена" leaves the file as it was; refused text
never reaches the file; closing with edits asks first, and keys that
"Проверить" plays into the window are no command of it; the window whole
at 96, 144 and 192 dpi."""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays, wait_started, press_until_played  # noqa: E402

CAPTION = "ZEMRO2 - Настройка кнопок"
VOL_COMMENT = "QX-7/T : VOL >; ZQ : VOL >"
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
# The window's client area at 96 dpi.
CLIENT_96 = (760, 580)


def editor(b):
    for w in b.windows():
        if w.text == CAPTION and w.visible and w.cls == "ZEMRO2KeyMap":
            return w
    return None


def wait_editor(b, timeout=20):
    return wait_for(lambda: editor(b), timeout, f"the window {CAPTION!r}")


def edits(w):
    """The editor's edits from the top: name, keys, command, delay (the long
    press's time and keys follow them, shown only for a long press)."""
    found = sorted((c for c in w.children if c.cls.lower() == "edit"), key=lambda c: (c.rect[1], c.rect[0]))
    check(len(found) == 6, f"the editor has six edits ({len(found)})")
    return dict(zip(("comment", "keys", "command", "delay"), (e.text for e in found)))


def button(w, text):
    """The button whose text is `text` once its access key's '&' is taken out."""
    found = [c for c in w.children if c.cls.lower() == "button" and c.text.replace("&", "") == text]
    check(len(found) == 1, f"the editor has one button {text!r} ({[c.text for c in w.children]})")
    return found[0]


def click_button(b, text):
    b.click(*button(editor(b), text).center())


def start_editor_by_second_start(b):
    app = b.new_app()
    kl = z.KeyLogger(b)
    proc = app.start()
    wait_started(b, app)
    second = app.start("--setup")
    wait_for(lambda: second.poll() is not None, 20, "the second start to end")
    check(not b.message_boxes(z.APP_TITLE), "no box: the running instance opened the editor")
    wait_editor(b)
    return app, kl, proc


def scenario_learn_record_save():
    """A second start with --setup opens the editor in the running program;
    Ctrl+Alt+Shift+L picks KEY_22 and plays nothing; "Записать" and F5 give
    the row F5; "Сохранить" writes KEY=116 and no other line, and the
    running program types F5 for that button at once."""
    with z.Bench("editor.learn_record_save") as b:
        app, kl, proc = start_editor_by_second_start(b)
        before = app.ini.read_bytes()
        b.screenshot("editor-opened")
        b.key("ctrl+alt+shift+l")
        wait_for(lambda: edits(editor(b))["comment"] == VOL_COMMENT, 10, "the row of KEY_22 to be chosen")
        check(edits(editor(b))["keys"] == "L", f"its keys read L ({edits(editor(b))})")
        check(kl.injected() == [], "the button was not played while the editor was in front")

        # The Windows key and a media key are recorded, not acted on.
        for keys, shown in (("super+d", "Win+D"), ("XF86AudioRaiseVolume", "Громкость +"), ("F5", "F5")):
            click_button(b, "Записать")
            wait_for(lambda: button(editor(b), "Нажмите сочетание…"), 5, "the record to start")
            b.key(keys)
            wait_for(lambda: edits(editor(b))["keys"] == shown, 10, f"the recorded {shown}")
        b.screenshot("editor-recorded")
        click_button(b, "Сохранить")
        wait_for(lambda: editor(b) is None, 10, "the editor to close")

        after = app.ini.read_bytes()
        want = before.replace(b"[KEY_22]\r\nCOMMENT=QX-7/T : VOL >; ZQ : VOL >\r\nCTRL=0\r\nALT=0\r\nSHIFT=0\r\n"
                              b"WIN=0\r\nKEY=76\r\n",
                              b"[KEY_22]\r\nCOMMENT=QX-7/T : VOL >; ZQ : VOL >\r\nCTRL=0\r\nALT=0\r\nSHIFT=0\r\n"
                              b"WIN=0\r\nKEY=116\r\n")
        check(want != before and after == want, "ZEMRO2.ini differs in KEY_22's KEY alone")

        press_until_played(b, kl, "ctrl+alt+shift+l", 2)
        check(kl.injected() == [("down", 0x74, 0), ("up", 0x74, 0)],
              f"the button types F5 at once, with no restart ({kl.injected()})")
        press_until_played(b, kl, "ctrl+alt+shift+a", 2)
        check(kl.injected() == [("down", 0x41, 0), ("up", 0x41, 0)], "the other buttons as before")
        check(proc.poll() is None, "the program runs")
        check(len(app.pids()) == 1, "one instance")


def scenario_tray_item_and_cancel():
    """The tray menu lists "Настроить кнопки…" after "Восстановить"; it opens
    the editor; a command typed into a row runs with "Проверить" before any
    save; a layout filled in and "Отмена" leave ZEMRO2.ini byte for byte,
    and the buttons play as before."""
    with z.Bench("editor.tray_item_and_cancel") as b:
        app = b.new_app()
        kl = z.KeyLogger(b)
        proc = app.start()
        wait_started(b, app)
        before = app.ini.read_bytes()
        menu = b.open_tray_menu()
        items = [i.text for i in b.menu_items(menu)]
        check(items == [z.MENU_RESTORE, z.MENU_SETUP, z.MENU_EXIT], f"the menu's items ({items})")
        b.screenshot("menu")
        b.click_menu_item(menu, 1)
        w = wait_editor(b)
        combos = [c for c in w.children if c.cls.lower() == "combobox"]
        check(len(combos) == 3, "the drop-downs of keys, layouts and Удержание")

        # KEY_5 gets a command, typed in, and "Проверить" runs it as the
        # button would, unsaved.
        shutil.copyfile(b.winbuild / "marker.exe", app.folder / "marker.exe")
        tested = app.folder / "tested.txt"
        b.key("ctrl+alt+shift+e")
        wait_for(lambda: edits(editor(b))["comment"] == "QX-7/T : SPEAKER; ZQ : PS", 10, "the row of KEY_5")
        command = [c for c in editor(b).children if c.cls.lower() == "edit"]
        command = sorted(command, key=lambda c: (c.rect[1], c.rect[0]))[2]
        # X's focus to the editor first: after the tray menu it may be
        # elsewhere, and a click alone then does not hand it the keyboard.
        b.focus(b.wait_x_window(f"^{CAPTION}$"))
        b.click(*command.center())
        line = f"{z.win_path(app.folder / 'marker.exe')} {z.win_path(tested)} tested"
        b.xdo("type", "--delay", "5", line)
        try:
            wait_for(lambda: edits(editor(b))["command"] == line, 10, "the command typed in")
        except z.Failure:
            b.screenshot("typed")
            z.log(f"  typed {edits(editor(b))['command']!r} for {line!r}")
            raise
        click_button(b, "Проверить")
        wait_for(tested.exists, 10, "the command to run")
        check(tested.read_text().strip() == "tested", "it ran with its arguments")
        check(app.ini.read_bytes() == before, "nothing is saved by Проверить")
        click_button(b, "Заполнить")  # the first layout: Медиаплеер
        wait_for(lambda: editor(b) and any(c.text == "" for c in editor(b).children), 5, "the layout")
        b.screenshot("editor-layout")
        click_button(b, "Отмена")
        wait_for(lambda: editor(b) is None, 10, "the editor to close")
        check(app.ini.read_bytes() == before, "ZEMRO2.ini is byte for byte as it was")
        press_until_played(b, kl, "ctrl+alt+shift+l", 2)
        check(kl.injected() == [("down", 0x4C, 0), ("up", 0x4C, 0)], "L types L as before")
        check(proc.poll() is None, "the program runs")


LAYOUT_CAPTION = "Раскладка для программы"


def layout_question(b):
    return next((w for w in b.windows() if w.text == LAYOUT_CAPTION and w.visible), None)


def scenario_layout_for_program():
    """"Для программы…" takes a typed program and shows its page; a button
    recorded there with "один раз" and "Сохранить" write LAYOUT_1 and its
    slot after the file's own lines, which stay as they were. "Удалить" on
    its tab, Да and "Сохранить" leave the file as it was before."""
    with z.Bench("editor.layout_for_program") as b:
        app, kl, proc = start_editor_by_second_start(b)
        before = app.ini.read_bytes()
        click_button(b, "Для программы…")
        question = wait_for(lambda: layout_question(b), 10, "the question of Для программы…")
        # With no window manager the question gets the keyboard from X.
        b.focus(b.wait_x_window(f"^{LAYOUT_CAPTION}$"))
        b.click(*next(c for c in question.children if c.cls.lower() == "edit").center())  # the program's
        b.xdo("type", "--delay", "30", "mpv")
        wait_for(lambda: any(c.text == "mpv" for c in layout_question(b).children), 10, "the typed program",
                 seen=lambda: [(c.cls, c.text) for c in layout_question(b).children])
        b.click(*next(c for c in layout_question(b).children if c.text == "OK").center())
        wait_for(lambda: layout_question(b) is None, 10, "the question to close")
        b.focus(b.wait_x_window(f"^{CAPTION}$"))  # the hot keys need a Wine window with the X focus
        b.key("ctrl+alt+shift+c")
        wait_for(lambda: edits(editor(b))["delay"] == "150", 10, "a row of the new layout to be chosen")
        check(edits(editor(b))["keys"] == "", "the layout's row types nothing of its own")
        click_button(b, "Записать")
        wait_for(lambda: button(editor(b), "Нажмите сочетание…"), 5, "the record to start")
        b.key("F7")
        wait_for(lambda: edits(editor(b))["keys"] == "F7", 10, "the recorded F7")
        combos = sorted((c for c in editor(b).children if c.cls.lower() == "combobox"), key=lambda c: c.rect[1])
        b.click(*combos[-1].center())  # Удержание:, the lowest
        b.key("Down")
        b.key("Return")
        b.screenshot("editor-layout-page")
        click_button(b, "Сохранить")
        wait_for(lambda: editor(b) is None, 10, "the editor to close")
        after = app.ini.read_bytes()
        check(after.startswith(before), "the file's own lines stay as they were")
        added = after[len(before):].decode("cp1251")
        check("[LAYOUT_1]\r\nNAME=mpv\r\nPROGRAM=mpv\r\n" in added and
              "[LAYOUT_1.KEY_3]\r\nKEY=118\r\nHOLD=once\r\n" in added, f"the layout and its slot: {added!r}")
        check(proc.poll() is None, "the program runs")

        # "Удалить", only on the layout's tab, asks; Да and "Сохранить" take
        # the layout's sections out again, and the file is as it was.
        second = app.start("--setup")
        wait_for(lambda: second.poll() is not None, 20, "the second start to end")
        wait_editor(b)
        check(button(editor(b), "Удалить").style & WS_DISABLED, "Удалить cannot be pressed on Везде")
        tabs = next(c for c in editor(b).children if c.cls.lower() == "systabcontrol32")
        b.click(tabs.rect[0] + 80, tabs.center()[1])  # "mpv", the tab after Везде (some 55 px wide)

        def removable():
            w = editor(b)
            return w and any(c.text.replace("&", "") == "Удалить" and not c.style & WS_DISABLED for c in w.children)
        wait_for(removable, 10, "the layout's tab, where Удалить can be pressed")
        click_button(b, "Удалить")
        box = wait_for(lambda: b.message_boxes(CAPTION), 10, "the question of Удалить")[0]
        answers = [c.text.replace("&", "") for c in box[0].children if c.cls.lower() == "button"]
        check(box[1] == "Удалить раскладку «mpv»?" and answers == ["Да", "Нет"],
              f"the question and its answers ({box[1]!r}, {answers})")
        b.screenshot("editor-remove-question")
        b.click(*[c for c in box[0].children if c.text.replace("&", "") == "Да"][0].center())
        wait_for(lambda: not b.message_boxes(CAPTION), 10, "the question to go")
        check(app.ini.read_bytes() == after, "nothing is removed before Save")
        click_button(b, "Сохранить")
        wait_for(lambda: editor(b) is None, 10, "the editor to close")
        check(app.ini.read_bytes() == before, f"the layout's sections went, and only they: {app.ini.read_bytes()!r}")


def scale_scenario(dpi):
    def run():
        # The screen of 1024 x 768 at 96 dpi, at the same scale: 2048 x 1536
        # at 192 dpi, as a 4K television set to 200 % is.
        screen = f"{1024 * dpi // 96}x{768 * dpi // 96}"
        with z.Bench(f"editor.scale_{dpi}", dpi=dpi, screen=screen) as b:
            app = b.new_app()
            app.start("--setup")
            # A window query while Wine is still starting the program can
            # stall; the start-up's end is seen in the file and the tray.
            wait_started(b, app)
            wait_editor(b, 30)
            b.key("ctrl+alt+shift+c")
            wait_for(lambda: edits(editor(b))["keys"] == "C", 10, "the row of KEY_3")
            w = editor(b)
            shot = b.screenshot(f"editor-{dpi}")
            cx, cy, cw, ch = w.client
            want = (CLIENT_96[0] * dpi // 96, CLIENT_96[1] * dpi // 96)
            check(abs(cw - want[0]) <= 2 and abs(ch - want[1]) <= 2,
                  f"the client area is {want} at {dpi} dpi ({cw}x{ch})")
            for c in w.children:
                if not c.visible or c.cls.lower() == "combolbox":
                    continue
                x, y, cw2, ch2 = c.place
                check(x >= 0 and y >= 0 and x + cw2 <= cw and y + ch2 <= ch,
                      f"{c.cls} {c.text!r} lies inside the client area ({c.place})")
            check(shot.exists(), "the screenshot to look at")
    run.__name__ = f"scenario_scale_{dpi}"
    run.__doc__ = f"The editor at {dpi} dpi: its client area {dpi}/96 of the design, every control inside it."
    return run


def edit_field(b, name):
    """Clicks into a field of the chosen row and empties it."""
    field = sorted((c for c in editor(b).children if c.cls.lower() == "edit"),
                   key=lambda c: (c.rect[1], c.rect[0]))[("comment", "keys", "command", "delay").index(name)]
    b.click(*field.center())
    b.key("End")
    b.key(*["BackSpace"] * (len(edits(editor(b))[name]) + 1))
    wait_for(lambda: edits(editor(b))[name] == "", 10, f"the field {name} to be empty")


def message_line(w):
    return " ".join(c.text for c in w.children if c.cls.lower() == "static" and len(c.text) > 20)


def scenario_refused_is_not_kept():
    """"1x5" typed into Задержка over 150 is refused; picking another row
    sets it back and says so, and Save leaves DELAY=150. The same for a
    command of 2048 characters, refused: not its first 2047 either."""
    with z.Bench("editor.refused_is_not_kept") as b:
        app, kl, proc = start_editor_by_second_start(b)
        before = app.ini.read_bytes()
        b.focus(b.wait_x_window(f"^{CAPTION}$"))
        b.key("ctrl+alt+shift+l")
        wait_for(lambda: edits(editor(b))["delay"] == "150", 10, "the row of KEY_22")
        edit_field(b, "delay")
        b.xdo("type", "--delay", "30", "1x5")
        wait_for(lambda: edits(editor(b))["delay"] == "1x5", 10, "1x5 typed")
        check("Задержка, KEY_22" in message_line(editor(b)), f"the refusal named ({message_line(editor(b))!r})")
        b.screenshot("editor-refused")
        b.key("ctrl+alt+shift+e")
        wait_for(lambda: edits(editor(b))["comment"] == "QX-7/T : SPEAKER; ZQ : PS", 10, "the row of KEY_5")
        line = message_line(editor(b))
        check("Задержка, KEY_22" in line and "восстановлено" in line, f"the setting back is said ({line!r})")

        edit_field(b, "command")
        b.xdo("type", "--delay", "1", "x" * 2048)
        wait_for(lambda: len(edits(editor(b))["command"]) == 2048, 120, "2048 characters typed")
        check("2047" in message_line(editor(b)), f"the refusal named ({message_line(editor(b))!r})")
        b.key("ctrl+alt+shift+a")
        wait_for(lambda: edits(editor(b))["keys"] == "A", 10, "the row of KEY_1")
        click_button(b, "Сохранить")
        wait_for(lambda: editor(b) is None, 10, "the editor to close")
        check(app.ini.read_bytes() == before, "ZEMRO2.ini is byte for byte as it was: DELAY=150, no EXEC")
        check(proc.poll() is None, "the program runs")


def scenario_close_question_and_played_keys():
    """Enter, Esc, Alt+S and Alt+F4 that "Проверить" plays into the editor
    neither save, close nor change it. Closing with an edit asks
    "Сохранить изменения?" with Да, Нет and Отмена: Отмена keeps the window,
    Нет closes it and leaves the file, Да saves."""
    with z.Bench("editor.close_question") as b:
        app = b.new_app()
        app.ini.write_bytes(z.ini_bytes([("KEY_5", [("KEY", 13)]), ("KEY_6", [("KEY", 27)]),
                                         ("KEY_7", [("ALT", 1), ("KEY", 83)]), ("KEY_8", [("ALT", 1), ("KEY", 115)])]))
        kl = z.KeyLogger(b)
        proc = app.start()
        wait_started(b, app)
        app.start("--setup")
        wait_editor(b)
        before = app.ini.read_bytes()
        b.focus(b.wait_x_window(f"^{CAPTION}$"))
        b.key("ctrl+alt+shift+a")
        wait_for(lambda: edits(editor(b))["keys"] == "A", 10, "the row of KEY_1")
        b.click(*button(editor(b), "Ctrl").center())
        wait_for(lambda: edits(editor(b))["keys"] == "Ctrl+A", 10, "KEY_1 edited")
        for chord, keys in (("e", "Enter"), ("1", "Esc"), ("2", "Alt+S"), ("3", "Alt+F4")):
            b.key(f"ctrl+alt+shift+{chord}")
            wait_for(lambda: edits(editor(b))["keys"] == keys, 10, f"the row that types {keys}")
            click_button(b, "Проверить")
            stays(lambda: editor(b) is not None and not b.message_boxes(CAPTION), 1.5,
                  f"{keys} played into the editor neither closes it nor asks")
            check(edits(editor(b))["keys"] == keys, f"and changes no field ({edits(editor(b))})")
        check(app.ini.read_bytes() == before, "nothing was saved")

        b.key("Escape")
        box = wait_for(lambda: b.message_boxes(CAPTION), 10, "the close question")[0]
        answers = [c.text.replace("&", "") for c in box[0].children if c.cls.lower() == "button"]
        check(box[1] == "Сохранить изменения?" and answers == ["Да", "Нет", "Отмена"],
              f"the question and its answers ({box[1]!r}, {answers})")
        b.screenshot("editor-close-question")
        b.click(*[c for c in box[0].children if c.text.replace("&", "") == "Отмена"][0].center())
        wait_for(lambda: not b.message_boxes(CAPTION), 10, "the question to go")
        check(editor(b) is not None and edits(editor(b))["keys"] == "Alt+F4", "Отмена keeps the window and the edit")
        b.focus(b.wait_x_window(f"^{CAPTION}$"))
        b.key("alt+F4")
        box = wait_for(lambda: b.message_boxes(CAPTION), 10, "the close question")[0]
        b.click(*[c for c in box[0].children if c.text.replace("&", "") == "Нет"][0].center())
        wait_for(lambda: editor(b) is None, 10, "Нет to close the editor")
        check(app.ini.read_bytes() == before, "Нет leaves the file as it was")
        press_until_played(b, kl, "ctrl+alt+shift+a", 2)
        check(kl.injected() == [("down", 0x41, 0), ("up", 0x41, 0)], "A types A as before")

        app.start("--setup")
        wait_editor(b)
        b.focus(b.wait_x_window(f"^{CAPTION}$"))
        b.key("ctrl+alt+shift+a")
        wait_for(lambda: edits(editor(b))["keys"] == "A", 10, "the row of KEY_1")
        b.key("alt+t")  # C&trl
        wait_for(lambda: edits(editor(b))["keys"] == "Ctrl+A", 10, "Alt+T to tick Ctrl")
        b.key("Escape")
        box = wait_for(lambda: b.message_boxes(CAPTION), 10, "the close question")[0]
        b.click(*[c for c in box[0].children if c.text.replace("&", "") == "Да"][0].center())
        wait_for(lambda: editor(b) is None, 10, "Да to save and close")
        check("CTRL=1" in app.ini_text().split("[KEY_1]")[1].split("[")[0], "Да saved KEY_1 as Ctrl+A")
        check(proc.poll() is None, "the program runs")


scenario_refused_is_not_kept.timeout = 300
scenario_close_question_and_played_keys.timeout = 300
scenario_learn_record_save.timeout = 240
scenario_tray_item_and_cancel.timeout = 240
scenario_layout_for_program.timeout = 240
SCALE_SCENARIOS = [scale_scenario(d) for d in (96, 144, 192)]
for s in SCALE_SCENARIOS:
    s.timeout = 180

if __name__ == "__main__":
    sys.exit(z.run_scenarios([scenario_learn_record_save, scenario_tray_item_and_cancel, scenario_refused_is_not_kept,
                              scenario_close_question_and_played_keys, scenario_layout_for_program,
                              *SCALE_SCENARIOS]))
