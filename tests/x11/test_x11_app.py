#!/usr/bin/env python3
"""The desktop program without a session bus: its icon in an XEmbed tray,
its window, one instance per user, and a key map that cannot be written."""

import os
import signal
import subprocess
import sys

import x11desk as x
from x11desk import check, stays, wait_for

WHITE, BLUE, GREEN = (254, 254, 254), (0, 38, 255), (0, 255, 33)
GUARD_TEXT = ("Программа уже запущена или завершена некорректно!\n"
              "Если программа не запущена - завершите сеанс пользователя и повторите снова.")


def tray_icon(d):
    """The program's icon window inside trayer's panel: (x, y) of its 16 x 16
    image on the screen."""
    for wid, name, w, h, left, top in d.windows():
        if name == "zemro2" and 16 <= w <= 64 and left > 0 and d.viewable(wid):
            return left + (w - 16) // 2, top + (h - 16) // 2, wid
    return None


def colours(d, icon, name):
    shot = d.screenshot(name)
    ox, oy, _ = icon
    return d.pixel(shot, ox, oy), d.pixel(shot, ox + 15, oy + 15)


def click(d, px, py, button=1, repeat=1):
    d.run(["xdotool", "mousemove", str(px), str(py), "click", "--repeat", str(repeat), "--delay", "60",
           str(button)])


def scenario_xembed_tray():
    """Without a StatusNotifierItem watcher the icon goes to an XEmbed tray:
    white, blue and green on the screen; a double click shows the window
    on top and hides it again; the right button opens the menu, whose
    Exit ends the program. With the screen scaled, the window scales too."""
    with x.Desk("tray.xembed") as d:
        d.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "80",
                 "--height", "24", "--SetDockType", "true"], "trayer")
        wait_for(lambda: any(row[1] == "panel" for row in d.windows()), 20, "trayer's panel")
        app = x.App(d)
        app.write_ini([("KEY_2", [("DELAY", "1500"), ("EXEC", f"{d.program('marker')} {d.tmp / 'ran'}")])])
        app.start()
        app.started()
        icon = wait_for(lambda: tray_icon(d), 20, "the icon in the tray")
        check(colours(d, icon, "idle") == (WHITE, WHITE), "the icon is white")
        d.play(x.chord(1))
        wait_for(lambda: colours(d, icon, "flash") == (BLUE, GREEN), 5, "blue and green while the slot runs")
        wait_for(lambda: colours(d, icon, "idle-again") == (WHITE, WHITE), 10, "white again after the delay")

        ox, oy, _ = icon
        click(d, ox + 8, oy + 8, repeat=2)
        win = wait_for(lambda: d.window(x.CAPTION), 10, "the window after a double click")
        check(win[2:4] == (250, 90), f"the window is 250 x 90: {win[2:4]}")
        check("_NET_WM_STATE_ABOVE" in d.prop(win[0], "_NET_WM_STATE"), "it stays on top")
        shot = d.screenshot("window")
        check(d.pixel(shot, win[4] + 1, win[5] + 80) == (0, 128, 128), "the gradient starts teal")
        click(d, ox + 8, oy + 8, repeat=2)
        wait_for(lambda: d.window(x.CAPTION) is None, 10, "the window to hide after a second double click")

        before = {row[0] for row in d.windows() if d.viewable(row[0])}
        click(d, ox + 8, oy + 8, button=3)
        menu = wait_for(lambda: [row for row in d.windows() if row[0] not in before and d.viewable(row[0])
                                 and row[3] > 20], 10, "the menu")[0]
        d.screenshot("menu")
        # Three items: Restore, the editor, Exit at the bottom.
        click(d, menu[4] + menu[2] // 2, menu[5] + menu[3] * 3 // 4)
        wait_for(lambda: app.proc.poll() is not None, 10, "Exit to end the program")

        app.start(env={"QT_SCALE_FACTOR": "2"}, name="zemro2-scaled")
        app.started()
        icon = wait_for(lambda: tray_icon(d), 20, "the icon of the scaled program")
        click(d, icon[0] + 8, icon[1] + 8, repeat=2)
        win = wait_for(lambda: d.window(x.CAPTION), 10, "the scaled window")
        d.screenshot("window-scaled")
        check(win[2:4] == (500, 180), f"at twice the scale the window is 500 x 180: {win[2:4]}")


def scenario_single_instance():
    """A second start is refused with the guard's message and touches
    nothing; a killed instance does not lock the user out."""
    with x.Desk("app.instance") as d:
        first = x.App(d)
        first.start()
        first.started()
        written = first.ini.stat().st_mtime_ns

        second = x.App(d)
        proc = second.start(name="zemro2-second")
        wait_for(lambda: GUARD_TEXT in second.output(), 20, "the guard's message")
        wait_for(lambda: d.window("ZEMRO2"), 10, "the message box")
        stays(lambda: proc.poll() is None, 0.5, "the refused start waits for OK")
        box = d.window("ZEMRO2")
        # The box goes at the key's press; the release then finds no window.
        d.run(["xdotool", "key", "--window", hex(box[0]), "Return"], check_rc=False)
        wait_for(lambda: proc.poll() is not None, 10, "the refused start to end after OK")
        check(first.ini.stat().st_mtime_ns == written, "the refused start left the key map alone")
        check(first.proc.poll() is None and d.probe(x.chord(0)) == "held", "the first instance runs on")

        first.proc.send_signal(signal.SIGKILL)
        first.proc.wait(timeout=10)
        third = x.App(d)
        third.start(name="zemro2-third")
        third.started()
        check(GUARD_TEXT not in third.output(), "after a killed instance the next start runs")


def scenario_unwritable_key_map():
    """A key map that cannot be written: the error box names the file, and
    no hot key is claimed."""
    with x.Desk("app.unwritable") as d:
        app = x.App(d)
        # A folder in the file's place: no user, root included, can write it.
        app.ini.mkdir(parents=True)
        app.start()
        expected = f"Unable to write to {app.ini}."
        wait_for(lambda: expected in app.output(), 20, "the error")
        wait_for(lambda: d.window("ZEMRO2"), 10, "the error box")
        check(d.probe(x.chord(0)) == "free" and d.probe(x.chord(31)) == "free", "no hot key is claimed")
        check(app.proc.poll() is None, "the program runs on in the tray")


SCENARIOS = [scenario_xembed_tray, scenario_single_instance, scenario_unwritable_key_map]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
