"""The program's frame under Wine: start-up to the tray, the single-instance
guard, the hand-over run, the window, the close, and the key map file as the
start-up leaves it."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import WHITE, near, wait_started, exit_by_menu  # noqa: E402


def guard_boxes(b):
    return [(w, t) for w, t in b.message_boxes(z.APP_TITLE) if t.startswith(GUARD_FIRST_LINE)]


GUARD_FIRST_LINE = "Программа уже запущена или завершена некорректно!"


def scenario_first_start():
    """First start: runs hidden in the tray with image 0 and the two-line hint."""
    with z.Bench("frame.first_start") as b:
        app = b.new_app()
        proc = app.start()
        icon = wait_started(b, app)
        check(proc.poll() is None, "the program is running")
        main = b.main_window()
        check(main is not None, f"the main window {z.MAIN_CAPTION!r} exists")
        check(not main.visible, "the main window is not shown")
        check(not b.x_windows(re.escape(z.MAIN_CAPTION)), "no X window shows the main window")
        check(not b.message_boxes(z.APP_TITLE), "no message box")
        check(len(b.tray_icons()) == 1, "exactly one tray icon")
        # The tooltip: Wine's tray keeps it as a tooltip tool of the icon.
        tips = [t.text for w in b.windows() for t in w.tools if t.owner == icon.hwnd]
        check(tips == [z.HINT], f"the hint is {z.HINT!r} (got {tips!r})")
        # Rest the pointer on the icon so that the tooltip shows, for the eye.
        x, y = icon.center()
        b.move(x, y)
        wait_for(lambda: [w for w in b.windows() if w.visible and w.cls == "tooltips_class32"
                          and w.text == z.HINT], 10, "the tooltip on show")
        shot = b.screenshot("tray-hint")
        ix, iy, _, _ = icon.rect
        # The corner of the 16x16 image (drawn in the middle of the icon's
        # 20x20 cell) is the idle image's white background.
        check(near(b.pixel(shot, ix + 3, iy + 3), WHITE),
              f"the tray shows image 0 (white background) {b.pixel(shot, ix + 3, iy + 3)}")
        stays(lambda: proc.poll() is None and not b.x_windows(re.escape(z.MAIN_CAPTION)), 1.0,
              "the program keeps running hidden")


def scenario_second_start_refused():
    """A second start is refused by the guard and touches no file; after
    Выход a third start runs."""
    with z.Bench("frame.second_start_refused") as b:
        app = b.new_app()
        first = app.start()
        wait_started(b, app)
        # A download file that the refused instance must leave alone.
        (app.folder / "version").write_bytes(b"left by the test\r\n")
        before = app.snapshot()
        second = app.start()
        t0 = time.monotonic()
        box = wait_for(lambda: guard_boxes(b), 20, "the guard's message box")
        t_box = time.monotonic() - t0
        check(len(box) == 1, "one guard box")
        check(box[0][1] == z.GUARD_TEXT, f"its text is the guard's message (got {box[0][1]!r})")
        check(t_box >= 0.9, f"the box comes after the guard's 1000 ms re-check ({t_box:.2f} s)")
        b.screenshot("guard-box")
        b.dismiss_boxes(z.APP_TITLE)
        wait_for(lambda: second.poll() is not None, 20, "the refused instance to end")
        check(app.snapshot() == before, "the refused instance touched no file (names, sizes, "
                                        "times and bytes unchanged)")
        check(first.poll() is None, "the first instance still runs")
        check(len(b.tray_icons()) == 1, "one tray icon is left")
        check(not b.x_windows(re.escape(z.MAIN_CAPTION)), "no main window was shown")
        exit_by_menu(b, first)
        wait_for(lambda: not b.tray_icons(), 20, "the tray icon to go")
        third = app.start()
        wait_started(b, app)
        stays(lambda: third.poll() is None and not guard_boxes(b), 2.0,
              "the third start runs without the guard's box")


def scenario_killed_instance():
    """A killed instance leaves its atom behind, as a crash does; the next
    start takes the mark over at once and runs without the guard's box, and
    a start beside that one is refused again."""
    with z.Bench("frame.killed_instance") as b:
        app = b.new_app()
        first = app.start()
        wait_started(b, app)
        for pid in app.pids():
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: first.poll() is not None and not app.pids(), 20, "the killed instance to be gone")
        app.ini.unlink()  # written again only by a start that gets past the guard
        second = app.start()
        wait_for(app.ini_complete, 30, "the next start to write the key map")
        check(not guard_boxes(b), "no guard box")
        check(second.poll() is None, "the next start runs")
        third = app.start()
        box = wait_for(lambda: guard_boxes(b), 20, "the guard's box for a start beside it")
        check(box[0][1] == z.GUARD_TEXT, "the guard's text")
        b.dismiss_boxes(z.APP_TITLE)
        wait_for(lambda: third.poll() is not None, 20, "the refused start to end")
        check(second.poll() is None, "the running instance stays")


def scenario_many_starts():
    """Twenty starts at the same moment leave exactly one instance running."""
    with z.Bench("frame.many_starts") as b:
        app = b.new_app()
        procs = [app.start() for _ in range(20)]

        def settled():
            b.dismiss_boxes(z.APP_TITLE)
            return sum(p.poll() is None for p in procs) == 1 and not b.message_boxes(z.APP_TITLE)
        wait_for(settled, 150, "all but one instance to be refused and end", interval=0.5)
        check(app.ini_complete(), "the remaining instance has written the key map")
        wait_for(lambda: len(b.tray_icons()) == 1, 20, "exactly one tray icon")
        stays(lambda: sum(p.poll() is None for p in procs) == 1, 1.0, "exactly one instance runs")
        b.screenshot("after-twenty")


scenario_many_starts.timeout = 240


def handover_folder(b, name, download):
    """A folder as the sending side of an update leaves it: the old
    ZEMRO2.exe, its backup ZEMRO2_V1.exe (which runs the hand-over) and,
    when given, the verified download in "version"."""
    app = b.new_app(name)
    backup = app.folder / "ZEMRO2_V1.exe"
    shutil.copyfile(app.exe, backup)
    if download:
        shutil.copyfile(download, app.folder / "version")
    return app, backup


def scenario_handover():
    """UPDATE: about 5 s later ZEMRO2.exe holds the bytes of "version" and is
    started; lower case "update" is an ordinary start; without a download
    file ZEMRO2.exe stays.

    The hand-over run checks "version" before it puts it in place, so the
    stand-in for a new ZEMRO2.exe is a marker program signed with the test
    key as version 2."""
    with z.Bench("frame.handover") as b:
        signed, _ = z.publish(b.helper("marker.exe"), 2, ["marker"], b.tmp / "publish")
        marker = b.tmp / "marker.exe"
        marker.write_bytes(signed)
        app, backup = handover_folder(b, "app", marker)
        t0 = time.monotonic()
        proc = b.wine(backup, "UPDATE", cwd=app.folder)
        started = app.folder / "marker-started.txt"
        wait_for(started.exists, 30, "the new ZEMRO2.exe (a marker program) to be started")
        waited = time.monotonic() - t0
        check(waited >= 4.9, f"the hand-over waited about 5 s ({waited:.2f} s)")
        check(waited < 15, f"and not much longer ({waited:.2f} s)")
        check(app.exe.read_bytes() == marker.read_bytes(), "ZEMRO2.exe holds the bytes of \"version\"")
        check(not (app.folder / "version").exists(), "\"version\" is gone (renamed)")
        lines = dict(line.split("=", 1) for line in started.read_text().splitlines() if "=" in line)
        want = '"' + z.win_path(app.exe) + '"'
        check(lines.get("cmdline", "").strip().lower() == want.lower(),
              f"started as {want} with no argument (got {lines.get('cmdline')!r})")
        wait_for(lambda: proc.poll() is not None, 20, "the hand-over run to end")
        check(backup.exists(), "the backup stays")
        check(not app.ini.exists(), "the hand-over run did not load or write the key map")
        check(not b.x_windows(re.escape(z.MAIN_CAPTION)), "no window was shown")

        # No download file: ZEMRO2.exe must survive the hand-over run.
        app3, backup3 = handover_folder(b, "nodownload", None)
        exe_bytes = app3.exe.read_bytes()
        p3 = b.wine(backup3, "UPDATE", cwd=app3.folder)
        wait_for(lambda: p3.poll() is not None, 30, "the hand-over run without a download to end")
        check(app3.exe.exists() and app3.exe.read_bytes() == exe_bytes,
              "without \"version\" ZEMRO2.exe is kept as it was")
        # The kept program is started again, as an ordinary start.
        wait_for(app3.ini_complete, 30, "the kept ZEMRO2.exe to start")
        menu = b.open_tray_menu()
        b.click_menu_item(menu, b.menu_item_count(menu) - 1)
        wait_for(lambda: not app3.pids(), 20, "it to end after Выход")

        # Argument in lower case: an ordinary start, which deletes the stale
        # download file and leaves the executable as it is.
        app2, backup2 = handover_folder(b, "lowercase", marker)
        exe_bytes = app2.exe.read_bytes()
        p2 = b.wine(backup2, "update", cwd=app2.folder)
        wait_for(app2.ini_complete, 30, "an ordinary start for \"update\"")
        wait_for(lambda: not (app2.folder / "version").exists(), 10, "the stale \"version\" to be deleted")
        check(app2.exe.read_bytes() == exe_bytes, "ZEMRO2.exe is unchanged")
        check(not (app2.folder / "marker-started.txt").exists(), "nothing was handed over")
        check(p2.poll() is None, "the program runs")


scenario_handover.timeout = 180


def scenario_restore_and_close():
    """Restore shows the waiting view; a double click hides and shows; the
    close button (Alt+F4) ends the program and takes the tray icon away."""
    with z.Bench("frame.restore_and_close") as b:
        app = b.new_app()
        proc = app.start()
        wait_started(b, app)
        menu = b.open_tray_menu()
        check(b.menu_item_count(menu) == 3, "the menu has three items (Обновить hidden)")
        b.screenshot("tray-menu")
        b.click_menu_item(menu, 0)
        xid = b.wait_x_window(re.escape(z.MAIN_CAPTION))
        main = wait_for(lambda: (lambda w: w if w and w.visible else None)(b.main_window()), 10,
                        "the main window to be shown")
        x, y, w, h = main.rect
        check((w, h) == (250, 90), f"the window's outer size is 250 x 90 ({w} x {h})")
        check((x, y) == ((1024 - 250) // 2, (768 - 90) // 2), f"it is centred on the desktop ({x}, {y})")
        check(main.exstyle & 0x8, "it stays on top (WS_EX_TOPMOST)")
        edits = [c for c in main.children if c.cls.lower() == "edit"]
        check(len(edits) == 3, f"it has the three status edits ({len(edits)})")
        check(not any(c.style & 0x10000000 for c in edits), "the waiting view shows none of them")
        shot = b.screenshot("waiting-view")
        # The gradient runs from teal at the left to blue at the right.
        cx, cy = x + 20, y + h - 12
        left, right = b.pixel(shot, cx, cy), b.pixel(shot, x + w - 20, cy)
        check(left[2] > left[0] and right[2] > 200 and left[1] > right[1],
              f"the waiting view's gradient goes from teal to blue ({left} -> {right})")

        # Restore while shown changes nothing.
        menu = b.open_tray_menu()
        b.click_menu_item(menu, 0)
        wait_for(lambda: not b.popup_menus(), 10, "the menu to close")
        again = b.main_window()
        check(again.visible and again.rect == main.rect, "Восстановить on a shown window changes nothing")

        # Double click on the icon hides the window, and shows it again.
        icon = b.tray_icon()
        ix, iy = icon.center()
        b.move(ix, iy)
        b.xdo("click", "--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: not b.main_window().visible, 15, "a double click to hide the window")
        b.xdo("click", "--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: b.main_window().visible, 15, "a double click to show it again")

        xid = b.wait_x_window(re.escape(z.MAIN_CAPTION))
        b.focus(xid)
        b.key("alt+F4")
        wait_for(lambda: proc.poll() is not None, 20, "Alt+F4 to end the program")
        wait_for(lambda: not b.tray_icons(), 20, "the tray icon to go")
        check(not app.pids(), "no ZEMRO2.exe process is left")


def make_unwritable(app):
    """Makes the program's folder unwritable, for root too, and returns the
    undo. Root ignores the mode bits; the immutable attribute stops root as
    well. Where the file system has no such attribute, a folder in the place
    of ZEMRO2.ini makes the same write fail."""
    folder = app.folder
    if os.getuid() != 0:
        os.chmod(folder, 0o555)
        return lambda: os.chmod(folder, 0o755)
    if subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode == 0:
        return lambda: subprocess.run(["chattr", "-i", str(folder)], capture_output=True)
    app.ini.mkdir()
    return lambda: None


def scenario_unwritable_folder():
    """A folder that cannot be written: the INI class's error box, and the
    program runs on in the tray without hot keys."""
    with z.Bench("frame.unwritable_folder") as b:
        app = b.new_app()
        undo = make_unwritable(app)
        try:
            kl = z.KeyLogger(b)
            proc = app.start()
            want = f"Unable to write to {z.win_path(app.ini)}."
            box = wait_for(lambda: b.message_boxes(z.APP_TITLE), 30, "the error box")
            check(box[0][1] == want, f"the box says {want!r} (got {box[0][1]!r})")
            b.screenshot("unwritable-box")
            b.dismiss_boxes(z.APP_TITLE)
            wait_for(lambda: not b.message_boxes(z.APP_TITLE), 20, "the box to close")
            check(proc.poll() is None, "the program runs on")
            wait_for(b.tray_icon, 10, "its tray icon")
            check(not app.ini.is_file(), "no ZEMRO2.ini was made")
            # No hot key is claimed: the chord reaches the focused window whole.
            kl.focus()
            kl.clear()
            b.key("ctrl+alt+shift+b")
            wait_for(lambda: any(d == "down" and vk == 0x42 and scan != 0
                                 for d, vk, scan, _, _ in kl.transitions()), 10,
                     "the key logger to get the B itself")
            stays(lambda: not kl.injected(), 1.0, "nothing is played")
        finally:
            undo()


def scenario_ini_comments_kept():
    """A hand-edited ZEMRO2.ini keeps its comments and other sections; values
    are rewritten in their canonical form and missing slots are added."""
    with z.Bench("frame.ini_comments_kept") as b:
        app = b.new_app()
        app.ini.write_bytes(z.ini_bytes([
            (None, ["; ZEMRO2 key map, edited by hand", ""]),
            ("KEY_1", ["; the power button of my remote", ("COMMENT", "Питание"),
                       ("CTRL", "yes"), ("KEY", "0x41"), ("DELAY", "2147483648")]),
            ("MY_NOTES", ["colour = зелёный", "; keep me"]),
        ]))
        proc = app.start()
        wait_started(b, app)
        text = app.ini_text()
        lines = text.splitlines()
        (b.artifacts / "ZEMRO2.ini").write_text(text)
        for kept in ("; ZEMRO2 key map, edited by hand", "; the power button of my remote",
                     "[MY_NOTES]", "colour = зелёный", "; keep me", "COMMENT=Питание"):
            check(kept in lines, f"the line {kept!r} is still there")
        section1 = text[text.index("[KEY_1]"):text.index("[MY_NOTES]")]
        for canon in ("CTRL=0", "KEY=65", "DELAY=150", "ALT=0", "EXEC=", "BREAK=" + "-" * 64):
            check(canon in section1.splitlines(), f"[KEY_1] holds {canon}")
        order = [m for m in re.findall(r"^\[(.*)\]", text, re.M)]
        check(order == ["KEY_1", "MY_NOTES"] + [f"KEY_{i}" for i in range(2, 33)],
              "the missing slots were added after the other sections, in order")
        check(proc.poll() is None, "the program runs")


SCENARIOS = [scenario_first_start, scenario_second_start_refused, scenario_killed_instance,
             scenario_many_starts,
             scenario_handover, scenario_restore_and_close, scenario_unwritable_folder,
             scenario_ini_comments_kept]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
