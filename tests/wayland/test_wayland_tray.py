#!/usr/bin/env python3
"""The desktop program on a Wayland session (headless sway) with a panel
whose tray shows StatusNotifierItems (waybar), and the receiver on the
input-device stand-in: the icon in the panel, the window hidden and shown
from the icon and its menu, a second start, and pairing from the menu.
The scenarios share one session, with waybar running throughout."""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import swaydesk as w  # noqa: E402
from swaydesk import Bench, check, log, stays, wait_for  # noqa: E402
from standin import KEY  # noqa: E402
from test_evdev_device import DEVICE_LEVEL, around  # noqa: E402
from test_evdev_tray import PROMPT, QUESTION  # noqa: E402
from test_x11_app import GUARD_TEXT  # noqa: E402
from test_x11_tray import WHITE, BLUE, activate, click_menu, icon_pixels, item_property, menu_items  # noqa: E402
import x11desk as x  # noqa: E402

F5_SLOT = ("KEY_2", [("KEY", "116")])  # the receiver's B types F5
SETUP_REFUSED = "the key map editor needs a desktop session"
CANCELLED = "Пульт не подключён."
QT_ENGLISH = "qtbase_ru.qm"


def session():
    s = w.shared_session("wayland.tray")
    if s.bar is None or s.bar.poll() is not None:
        s.start_bar()
    return s


def start(b, slots=(F5_SLOT,)):
    """The program with the paired receiver, started: the receiver is
    grabbed and the item is listed; its service/path."""
    b.start(list(slots))
    b.started()
    return wait_for(lambda: b.session.items(), 20, "the item to be listed by waybar's watcher")[0]


def plays(b, what):
    """The receiver's B types F5 through the virtual keyboard."""
    before = len(b.typed())
    b.play("B")
    got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, before + 4)[before:]]
    check(got == around([], KEY["F5"]), f"{what}: the remote plays: {got}")


def icon_in_bar(shot, width=120):
    """How many pixels of the panel's right end are the white (254, 254,
    254) of the program's idle 16 x 16 icon; waybar has no such white of
    its own."""
    return sum(1 for p in w.Picture(shot).region(w.WIDTH - width, 0, width, w.BAR_HEIGHT) if p == WHITE)


def panel_shot(desk, name):
    """NAME.png, once it shows the icon at the panel's right end."""
    def taken():
        path = desk.screenshot(name)
        return path if icon_in_bar(path) >= 100 else None
    path = wait_for(taken, 10, "the icon to show in the panel")
    log(f"  {icon_in_bar(path)} white pixels at the panel's right end")
    return path


def shown(s):
    return s.window(x.CAPTION)


def scenario_panel():
    """The icon in waybar's tray: the watcher lists the program's item, with
    its Id and menu; the screenshot shows it at the panel's right end; a
    button from the receiver plays and flashes it blue."""
    s = session()
    with Bench(s, "wayland.tray.panel") as b:
        # The slot's delay keeps the icon blue for a while after the key.
        item = start(b, [("KEY_2", [("DELAY", "1500"), ("KEY", "116")])])
        check("'zemro2'" in item_property(b.desk, item, "Id"), "the item's Id is zemro2")
        _, _, rows = menu_items(b.desk, item)
        check([label for _, label, visible in rows if visible] ==
              ["Восстановить", "Настроить кнопки…", "Подключить пульт", "Выход"], f"the item's menu: {rows}")
        panel_shot(b.desk, "panel")
        b.play("B")
        wait_for(lambda: (icon_pixels(b.desk, item) or [[None]])[0][0] == BLUE, 5, "the icon to turn blue")
        got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, 4)]
        check(got == around([], KEY["F5"]), f"the remote plays: {got}")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_hide_restore():
    """The plain window (what GNOME, which has no layer shell, shows, and
    ZEMRO2_PLAIN_WINDOW=1 elsewhere) from the icon and its menu, as sway
    shows it: Восстановить
    shows it (sway floats the fixed-size window, centred); a click on the
    icon hides it, the next brings it back; hidden by the compositor in its
    scratchpad behind the program's back, Восстановить brings it back onto
    the workspace."""
    s = session()
    with Bench(s, "wayland.tray.hide_restore") as b:
        b.extra_env = {"ZEMRO2_PLAIN_WINDOW": "1"}
        item = start(b)
        check(shown(s) is None, "the window is hidden at start")
        click_menu(b.desk, item, "Восстановить")
        win = wait_for(lambda: shown(s), 10, "Восстановить to show the window")
        log(f"  the window: {win}")
        check(win["app_id"] == w.APP_ID and win["floating"] and win["workspace"] == "1",
              f"sway floats it on the workspace, app_id {w.APP_ID}")
        b.desk.screenshot("shown", showing=[x.CAPTION])
        # A StatusNotifierItem host has no double click: each click toggles.
        for visible in (False, True):
            activate(b.desk, item)
            wait_for(lambda: (shown(s) is not None) == visible, 10,
                     "a click on the icon to " + ("show" if visible else "hide") + " the window")
            if not visible:
                check(not [v for v in s.windows() if v["app_id"] == w.APP_ID],
                      "hidden, the window is no longer sway's")
        s.swaymsg(f"[app_id={w.APP_ID}] move scratchpad")
        wait_for(lambda: [v for v in s.windows() if v["app_id"] == w.APP_ID and v["scratchpad"]], 5,
                 "sway to put the window into its scratchpad")
        check(shown(s) is None, "in the scratchpad, the window does not show")
        b.desk.screenshot("scratchpad")
        click_menu(b.desk, item, "Восстановить")
        win = wait_for(lambda: shown(s), 10, "Восстановить to bring the window back from the scratchpad")
        check(not [v for v in s.windows() if v["app_id"] == w.APP_ID and v["scratchpad"]],
              "nothing of the program is left in the scratchpad")
        check(win["workspace"] == "1", f"back on the workspace: {win}")
        b.desk.screenshot("restored", showing=[x.CAPTION])
        plays(b, "after it all")


def scenario_second_start():
    """A second start is turned away: the box «Программа уже запущена…»
    shows, and the stand-in sees no second virtual keyboard; the first copy
    keeps the receiver and plays. zemro2 --setup from a text console of
    the same user (its runtime folder, no WAYLAND_DISPLAY, no DISPLAY) says
    why not and ends with 1; the copy on sway plays on."""
    s = session()
    with Bench(s, "wayland.tray.second_start") as b:
        start(b)
        second = b.desk.spawn([b.desk.program("zemro2")], "second", env=b.env())
        out = b.desk.artifacts / "second.out"
        wait_for(lambda: GUARD_TEXT in out.read_text(), 20, "the second start's refusal")
        box = wait_for(lambda: s.window("ZEMRO2"), 10, "the box of the second start")
        log(f"  the box: {box}")
        # The user clicks into it, should another window have the focus.
        s.focus("ZEMRO2")
        b.desk.screenshot("second-start", showing=["ZEMRO2"])
        made = [d for d in b.s.uinput_devices() if d["name"] == "ZEMRO2 virtual keyboard"]
        check(len(made) == 1, f"the second start makes no virtual keyboard: {made}")
        check(DEVICE_LEVEL not in out.read_text(), "the second start says nothing of the device level")
        check("status view" not in out.read_text(), "nor of the status view: it connects nowhere")
        stays(lambda: second.poll() is None, 0.5, "the refused start waits for OK")
        s.key("Return")
        wait_for(lambda: second.poll() is not None, 10, "the refused start to end after OK")
        check(b.s.grabbed("event0") and b.app.proc.poll() is None, "the first copy keeps the receiver")
        plays(b, "the first copy")

        console = {**b.env(), "WAYLAND_DISPLAY": None, "SWAYSOCK": None, "I3SOCK": None, "DISPLAY": None,
                   "XDG_SESSION_TYPE": "tty", "XDG_CURRENT_DESKTOP": None}
        r = b.desk.run([b.desk.program("zemro2"), "--setup"], env=console, check_rc=False)
        check(r.returncode == 1 and SETUP_REFUSED in r.stderr,
              f"--setup on the text console says why not: {r.returncode}, {r.stderr!r}")
        check(not s.window(x.EDITOR), "no editor opens on sway")
        plays(b, "after --setup on the console")


def scenario_pairing():
    """Подключить пульт from the menu of the icon in waybar: the prompt is a
    notification, a chord from the receiver brings the question, whose
    buttons Qt's translations make Russian (see pair-question.png); No
    (Esc) leaves the receiver paired as it was: it is grabbed again, plays,
    and a chord asks nothing more. The 30 s that pass without a button are
    scenario evdev.tray.pairing_ends: the same timer and the same end, on
    the stand-in under X; not waited for twice."""
    s = session()
    with Bench(s, "wayland.tray.pairing") as b:
        item = start(b)
        check(QT_ENGLISH not in b.app.output(), "Qt's Russian translations are loaded")
        click_menu(b.desk, item, QUESTION)
        b.said(PROMPT)
        b.s.wait_until(lambda: not b.s.grabbed("event0") and not b.s.grabbed("event1"), 10,
                       "the receiver let go of while pairing")
        b.s.wait_until(lambda: all(b.s.readers(n) == 1 for n in ("event0", "event1", "event2")), 10,
                       "the listener to hear every keyboard")
        b.s.chord("event0", "A")
        wait_for(lambda: (s.window(QUESTION) or {}).get("focused"), 10, "the question, with the focus")
        b.desk.screenshot("pair-question", showing=[QUESTION])
        s.key("Escape")
        b.said(CANCELLED)
        wait_for(lambda: s.window(QUESTION) is None, 10, "the question to go")
        b.s.wait_until(lambda: b.s.grabbed("event0") and b.s.grabbed("event1"), 10, "the receiver grabbed again")
        plays(b, "after the pairing")
        stays(lambda: not s.window(QUESTION) and b.app.output().count(PROMPT) == 1, 1.0, "the chord asks nothing")
        bodies = [n[3] for n in b.desk.notes_since()]
        check(any(PROMPT in t for t in bodies) and any(CANCELLED in t for t in bodies),
              f"the prompt and the end came as notifications: {bodies}")
        check("VENDOR=1d57" in b.app.ini_text(), "the key map still holds the receiver")


# Where the overlay shows: the output's top right corner, below the panel.
OVERLAY = (w.WIDTH - 10 - 250, w.BAR_HEIGHT + 10, 250, 90)


def overlay_blue(shot):
    """How many pixels where the overlay shows are the pure blue of the
    status view's right end."""
    return sum(1 for r, g, bl in w.Picture(shot).region(*OVERLAY) if bl > 200 and r < 40 and g < 40)


def overlay_shown(desk, name, want=True):
    """NAME.png, once the overlay shows (or has gone)."""
    def taken():
        path = desk.screenshot(name)
        return path if (overlay_blue(path) > 2000) == want else None
    return wait_for(taken, 10, "the status overlay to " + ("show" if want else "go"))


def scenario_overlay():
    """sway has the layer shell: the status view is an overlay at the top
    right corner, never a window of sway's; a click on the icon shows it
    and the next hides it; it stays above the key map editor, which sway
    tiles over the whole output and which has the focus."""
    s = session()
    with Bench(s, "wayland.tray.overlay") as b:
        item = start(b)
        overlay_shown(b.desk, "hidden", want=False)
        check("status view" not in b.app.output(), "the compositor is not asked before the view first shows")
        activate(b.desk, item)
        overlay_shown(b.desk, "overlay")
        check("above all windows" in b.app.output(), "the program says that the view is an overlay")
        check(shown(s) is None, "the view is no window of sway's")
        click_menu(b.desk, item, "Настроить кнопки…")
        wait_for(lambda: (s.window(x.EDITOR) or {}).get("focused"), 20, "the editor, with the focus")
        overlay_shown(b.desk, "overlay-above-editor")
        activate(b.desk, item)
        overlay_shown(b.desk, "overlay-hidden", want=False)
        activate(b.desk, item)
        overlay_shown(b.desk, "overlay-again")
        s.key("Escape")
        wait_for(lambda: s.window(x.EDITOR) is None, 10, "Esc to close the editor")
        plays(b, "after it all")


def scenario_record_bound_key():
    """Записать takes a key that sway binds (Super+F9): while the record
    waits, the editor has asked sway to keep its shortcuts away, so the key
    is recorded and sway's binding does not run; Save writes it, and the
    button plays it."""
    s = session()
    with Bench(s, "wayland.tray.record") as b:
        item = start(b)
        # Super down, F9, Super up: as a keyboard sends it.
        super_f9 = ["wtype", "-M", "logo", "-P", "Super_L", "-k", "F9", "-p", "Super_L", "-m", "logo"]
        bound = s.bound_runs()
        s.run(super_f9)
        wait_for(lambda: s.bound_runs() == bound + 1, 10, "sway's binding to run outside a record")
        bound += 1
        click_menu(b.desk, item, "Настроить кнопки…")
        wait_for(lambda: (s.window(x.EDITOR) or {}).get("focused"), 20, "the editor, with the focus")
        b.play("B")  # selects KEY_2's row
        held_back = b.app.output().count("holds its shortcuts back")
        s.key(*x.tabs("table", "record"), "space")
        # The compositor answers the editor's request on its own time.
        wait_for(lambda: b.app.output().count("holds its shortcuts back") > held_back, 10,
                 "sway to hold its shortcuts back for the record")
        during = s.bound_runs()
        s.run(super_f9)
        b.desk.screenshot("recorded", showing=[x.EDITOR])
        s.key(*x.tabs("record", "save"), "space")
        wait_for(lambda: s.window(x.EDITOR) is None, 10, "Save to close the editor")
        slot = set(x.section(b.app.ini_text(), "KEY_2"))
        check({"WIN=1", "KEY=120"} <= slot, f"Super+F9 is recorded in KEY_2: {sorted(slot)}")
        check(s.bound_runs() == during == bound, "sway's binding did not run")
        check("могут перехватить" not in b.app.output(), "sway granted the inhibition")


scenario_panel.timeout = 60
scenario_hide_restore.timeout = 60
scenario_second_start.timeout = 60
scenario_pairing.timeout = 60
scenario_overlay.timeout = 60
scenario_record_bound_key.timeout = 60
SCENARIOS = [scenario_panel, scenario_hide_restore, scenario_overlay, scenario_record_bound_key,
             scenario_second_start, scenario_pairing]

if __name__ == "__main__":
    sys.exit(w.run(SCENARIOS))
