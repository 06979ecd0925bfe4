#!/usr/bin/env python3
"""The desktop program's tray icon over D-Bus, and its notifications: each
scenario has a session bus of its own (the file runs itself under
dbus-run-session)."""

import re
import sys

import x11desk as x
from x11desk import check, stays, wait_for

WATCHER = "org.kde.StatusNotifierWatcher"
WHITE, BLUE, GREEN = (254, 254, 254), (0, 38, 255), (0, 255, 33)


def start_tray_host(d):
    """The watcher first, and once it is on the bus a host that shows the
    items (started together, the host may come up before the watcher)."""
    d.spawn(["status-notifier-watcher"], "watcher")
    wait_for(lambda: x.bus_name_taken(d, WATCHER), 20, "the StatusNotifierItem watcher")
    d.spawn(["gtk-sni-tray-standalone"], "host")
    wait_for(lambda: "true" in x.dbus_property(d, WATCHER, "/StatusNotifierWatcher", WATCHER,
                                               "IsStatusNotifierHostRegistered"), 20, "the tray host")


def start_notifications(d):
    """dunst on the desk's bus, and a record of every call to it: the path
    of the file that dbus-monitor writes."""
    d.spawn(["dunst", "-conf", "/dev/null"], "dunst")
    wait_for(lambda: x.bus_name_taken(d, "org.freedesktop.Notifications"), 20, "dunst on the bus")
    seen = d.artifacts / "notifications.txt"
    with open(seen, "wb") as out:
        d.spawn(["dbus-monitor", "interface='org.freedesktop.Notifications'"], "monitor", stdout=out)
    wait_for(lambda: "NameAcquired" in seen.read_text(), 10, "dbus-monitor to listen")
    return seen


def registered_items(d):
    out = x.dbus_property(d, WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems")
    return re.findall(r"'([^']+)'", out)


def item_property(d, item, name):
    service, _, path = item.partition("/")
    return x.dbus_property(d, service, "/" + (path or "StatusNotifierItem"), "org.kde.StatusNotifierItem", name)


def icon_pixels(d, item):
    """The item's 16 x 16 image as rows of (r, g, b); None when it has none
    of that size."""
    out = item_property(d, item, "IconPixmap")
    for m in re.finditer(r"\((\d+), (\d+), \[(?:byte )?([^\]]*)\]\)", out):
        w, h = int(m[1]), int(m[2])
        data = [int(v, 0) for v in m[3].split(",")]
        if (w, h) == (16, 16) and len(data) == 16 * 16 * 4:
            # ARGB, big-endian, row by row.
            return [[tuple(data[4 * (y * 16 + px) + 1:4 * (y * 16 + px) + 4]) for px in range(16)]
                    for y in range(16)]
    return None


def menu_items(d, item):
    """(id, label, visible) of the item's menu, through com.canonical.dbusmenu."""
    service = item.partition("/")[0]
    menu = re.search(r"objectpath '([^']+)'|'(/[^']*)'", item_property(d, item, "Menu"))
    path = menu[1] or menu[2]
    layout = x.dbus_call(d, service, path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
    rows = []
    for m in re.finditer(r"<\((\d+), \{([^}]*)\}", layout):
        label = re.search(r"'label': <'([^']*)'>", m[2])
        visible = "'visible': <false>" not in m[2]
        rows.append((int(m[1]), label[1] if label else "", visible))
    return service, path, rows


def activate(d, item):
    """A click on the icon, as a StatusNotifierItem host reports it."""
    service, _, path = item.partition("/")
    x.dbus_call(d, service, "/" + (path or "StatusNotifierItem"), "org.kde.StatusNotifierItem.Activate", "0", "0")


def click_menu(d, item, label):
    service, path, rows = menu_items(d, item)
    ids = [i for i, text, visible in rows if text == label and visible]
    check(len(ids) == 1, f"the menu lists {label}")
    x.dbus_call(d, service, path, "com.canonical.dbusmenu.Event", str(ids[0]), "clicked", "<0>", "0")


def scenario_status_notifier():
    """With a StatusNotifierItem host on the bus, the icon is an item with
    the program's Id, hint, white image and menu; a button flashes it blue
    and green; Restore shows the window on top, also after something else
    hid it; a click on the icon hides and shows it; the editor's item opens
    the key map editor, which keeps the buttons while in front; Exit ends
    the program."""
    with x.Desk("tray.sni", bus=True) as d:
        start_tray_host(d)
        app = x.App(d)
        app.write_ini([("KEY_2", [("DELAY", "1500"), ("EXEC", f"{d.program('marker')} {d.tmp / 'ran'}")])])
        app.start()
        app.started()
        item = wait_for(lambda: registered_items(d), 20, "the item to register")[0]
        check("'zemro2'" in item_property(d, item, "Id"), "the item's Id is zemro2")
        tooltip = item_property(d, item, "ToolTip").replace("\\n", "\n")
        check(x.HINT in tooltip, f"the tooltip is the hint: {tooltip!r}")
        pixels = icon_pixels(d, item)
        check(pixels is not None and pixels[0][0] == WHITE and pixels[15][15] == WHITE,
              "the icon is 16 x 16 on white")
        _, _, rows = menu_items(d, item)
        check([(label, visible) for _, label, visible in rows] ==
              [("Восстановить", True), ("Настроить кнопки…", True), ("Подключить пульт", True), ("Выход", True)],
              f"the menu is Восстановить, Настроить кнопки…, Подключить пульт, Выход (no update item): {rows}")

        d.play(x.chord(1))
        wait_for(lambda: (icon_pixels(d, item) or [[None]])[0][0] == BLUE, 5, "the icon to turn blue")
        pixels = icon_pixels(d, item)
        check(pixels[0][15] == GREEN and pixels[15][0] == BLUE, "key and command: blue on the left, green on the right")
        wait_for(lambda: icon_pixels(d, item)[0][0] == WHITE, 10, "the icon to turn white after the delay")

        check(d.window(x.CAPTION) is None, "the window is hidden")
        click_menu(d, item, "Восстановить")
        win = wait_for(lambda: d.window(x.CAPTION), 10, "the window to show")
        check(win[2:4] == (250, 90), f"the window is 250 x 90: {win[2:4]}")
        check("_NET_WM_STATE_ABOVE" in d.prop(win[0], "_NET_WM_STATE"), "the window stays on top")
        hints = d.prop(win[0], "WM_NORMAL_HINTS")
        check("minimum size: 250 by 90" in hints and "maximum size: 250 by 90" in hints,
              "the user cannot resize it")

        # Hidden by someone else behind the program's back (a window
        # manager's scratchpad), the window comes back with Восстановить.
        d.run(["xdotool", "windowunmap", "--sync", str(win[0])])
        check(d.window(x.CAPTION) is None, "the window is hidden from outside")
        click_menu(d, item, "Восстановить")
        wait_for(lambda: d.window(x.CAPTION), 10, "Восстановить to show it again")
        # The host has no double click: a click on the icon hides the
        # window, the next shows it.
        for shown in (False, True):
            activate(d, item)
            wait_for(lambda: (d.window(x.CAPTION) is not None) == shown, 10,
                     "a click to " + ("show" if shown else "hide") + " the window")

        # The editor from the menu; Esc cancels it, and the buttons play again.
        click_menu(d, item, "Настроить кнопки…")
        x.editor_in_front(d)
        ran = d.tmp / "ran"
        ran.unlink(missing_ok=True)
        d.play(x.chord(1))
        stays(lambda: not ran.exists(), 1.0, "a button runs nothing while the editor is in front")
        x.keys(d, "Escape")
        wait_for(lambda: d.window(x.EDITOR) is None, 10, "Esc to cancel the editor")
        d.play(x.chord(1))
        wait_for(ran.exists, 10, "the button to run its command again")

        click_menu(d, item, "Выход")
        wait_for(lambda: app.proc.poll() is not None, 10, "the program to end")
        check(app.proc.returncode == 0, "it ends cleanly")
        wait_for(lambda: not registered_items(d), 10, "the item to leave the tray")
        check(d.probe(x.chord(0)) == "free", "the hot keys went with it")


def scenario_notifications():
    """In a Wayland session without a paired receiver a desktop notification
    says, in one sentence, how to pair it; an X11 session gets none; the
    remote works either way on X."""
    with x.Desk("tray.notify", bus=True) as d:
        seen = start_notifications(d)
        notes = lambda: seen.read_text().count("member=Notify")  # noqa: E731

        app = x.App(d)
        app.start()
        app.started()
        stays(lambda: notes() == 0, 1.0, "an X11 session gets no notification")
        app.stop()

        app.start(env={"XDG_SESSION_TYPE": "wayland"}, name="zemro2-wayland")
        app.started()
        wait_for(lambda: notes() == 1, 10, "the notification")
        text = seen.read_text()
        strings = re.findall(r'^\s+string "(.*)"$', text[text.index("member=Notify"):], re.M)
        check(strings[0] == "ZEMRO2" and strings[1] == "zemro2", f"sent as ZEMRO2 with its icon: {strings[:2]}")
        check("«Подключить пульт»" in strings[3] and "zemro2 --pair" in strings[3] and strings[3].count(".") == 1,
              f"one sentence names the menu item and zemro2 --pair: {strings[3]}")
        check(strings[3] in app.output(), "and the same words go to the program's output")



def scenario_notification_undelivered():
    """Where the session bus has no notification service that starts, the
    message that a notification would have carried shows in a box on top,
    which waits for no one: the program plays on behind it."""
    with x.Desk("tray.undelivered", bus=True) as d:
        tried = d.run(["gdbus", "call", "--session", "-d", "org.freedesktop.Notifications", "-o",
                       "/org/freedesktop/Notifications", "-m", "org.freedesktop.Notifications.GetServerInformation"],
                      timeout=60, check_rc=False)
        check(tried.returncode != 0, f"this bench's bus starts no notification service: {tried.stdout!r}")
        app = x.App(d)
        app.start(env={"XDG_SESSION_TYPE": "wayland"})
        app.started()
        box = wait_for(lambda: d.window("ZEMRO2"), 30, "the message's box")
        d.screenshot("undelivered")
        check("«Подключить пульт»" in app.output(), "the message goes to the program's output too")
        check("_NET_WM_STATE_ABOVE" in d.prop(box[0], "_NET_WM_STATE"), "the box is on top")
        check(d.probe(x.chord(31)) == "held" and app.proc.poll() is None, "the program runs on behind the box")


def scenario_late_host():
    """A desktop with no tray at all: the program says so once, in a
    notification with the remedy for GNOME and on its output; a second
    start brings its window up and is refused as ever; a right click in
    the window opens the tray's menu; a tray that starts later shows the
    icon."""
    from test_x11_app import tray_icon
    with x.Desk("tray.late_host", bus=True) as d:
        seen = start_notifications(d)
        notice = "Значок ZEMRO2 не виден"
        app = x.App(d)
        app.start(env={"XDG_CURRENT_DESKTOP": "ubuntu:GNOME"})
        app.started()
        wait_for(lambda: notice in app.output(), 30, "the notice that no tray shows the icon")
        wait_for(lambda: notice in seen.read_text(), 10, "the notice as a notification")
        check("AppIndicator" in app.output(), "it names GNOME's remedy")

        check(d.window(x.CAPTION) is None, "the window is hidden")
        second = x.App(d)
        second.start(name="zemro2-second")
        win = wait_for(lambda: d.window(x.CAPTION), 20, "a second start to bring up the running window")
        box = wait_for(lambda: d.window("ZEMRO2"), 20, "the second start's box")
        d.screenshot("refused-start")
        d.run(["xdotool", "windowfocus", "--sync", str(box[0]), "key", "Return"], check_rc=False)
        wait_for(lambda: second.proc.poll() is not None, 20, "the refused start to end")

        d.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "80",
                 "--height", "24", "--SetDockType", "true"], "trayer")
        wait_for(lambda: tray_icon(d), 20, "the icon in the tray that started later")
        check(app.output().count(notice) == 1 and seen.read_text().count(notice) == 1, "the notice came once")

        # The window's own menu: the last item ends the program.
        _, _, w, h, left, top = win
        cx, cy = left + w // 2, top + h // 2
        d.run(["xdotool", "mousemove", str(cx), str(cy), "click", "3"])
        # The menu opens at the pointer, light over the window's blue.
        wait_for(lambda: sum(d.pixel(d.screenshot("window-menu"), cx + 10, cy + 4)) > 600, 10,
                 "the window's menu")
        x.keys(d, "Up", "Return")
        wait_for(lambda: app.proc.poll() is not None, 10, "Выход from the window's menu to end the program")
        check(app.proc.returncode == 0, "it ends cleanly")


SCENARIOS = [scenario_status_notifier, scenario_notifications, scenario_notification_undelivered,
             scenario_late_host]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS, bus=True))
