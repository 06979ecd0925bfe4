"""The tray icon when the shell starts anew under Wine: the shell broadcasts
the registered message "TaskbarCreated" to every top-level window, and the
program must then show exactly one icon again, with its hint and its current
image, also while a balloon is on show.

A restarted shell knows no icon. The helper trayctl.exe makes Wine's tray
forget the program's icon (as the shell's restart does) and broadcasts the
message; the message alone, while the shell still shows the icon, must not
add a second one."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import (BALLOON_TEXT, VERSION_PATH, balloons, check, host_or_skip, near, stays,  # noqa: E402
                      wait_for, wait_started)

TRAY_CLASS, TRAY_ICON_ID = "ZEMRO2Tray", 1
BLUE = (0, 38, 255)
# A version document that offers version 2.


def trayctl(b, *args):
    out = b.run_wine(b.helper("trayctl.exe"), *args).decode(errors="replace").strip()
    check(out == "ok", f"trayctl {' '.join(map(str, args))}: {out}")


def one_icon(b):
    """One reading of the windows, returned when the tray shows exactly one
    icon there and it carries the program's hint; None otherwise. The count
    and the hint come from the same reading: on a loaded machine readings
    lie seconds apart."""
    wins = b.windows()
    icons = b.tray_icons(wins)
    icon = b.tray_icon(wins=wins)
    return wins if len(icons) == 1 and icon is not None and icon.hwnd == icons[0].hwnd else None


def restart_shell(b, forget, what, balloon=None):
    """Sends TaskbarCreated, after making the tray forget the icon when
    `forget`; then exactly one icon with the program's hint must show, and
    keep showing. With `balloon`, that balloon must still show in the
    first reading after the message: the balloon lives its 15 s from when it
    came, and on a loaded machine the watch after it can outlast that."""
    if forget:
        trayctl(b, "forget", TRAY_CLASS, TRAY_ICON_ID)
        wait_for(lambda: not b.tray_icons(), 10, "the tray to have no icon")
    trayctl(b, "broadcast", "TaskbarCreated")
    wins = wait_for(lambda: one_icon(b), 10, f"{what}: one icon with the hint")
    if balloon is not None:
        check(balloons(b, wins) == [balloon], "the balloon still shows")
        b.screenshot("balloon-after-broadcast")
    stays(lambda: one_icon(b), 1.0, f"{what}: exactly one icon, with the hint {z.HINT!r}")


def icon_colour(b, name):
    """The background colour of the tray image, at the corner of the image
    drawn in the middle of its 20 x 20 cell."""
    x, y, _, _ = b.tray_icon().rect
    return b.pixel(b.screenshot(name), x + 3, y + 3)


def scenario_shell_restart():
    """TaskbarCreated with the icon still shown adds no second icon; after
    the tray lost it, the icon comes back once, with its hint and with the
    image of the button being handled; the menu works on."""
    with z.Bench("shell.restart") as b:
        app = b.new_app()
        # A long hold-off keeps the blue image on while the shell restarts.
        app.ini.write_bytes(z.ini_bytes([("KEY_2", [("DELAY", "30000")])]))
        proc = app.start()
        wait_started(b, app)
        restart_shell(b, False, "broadcast alone")

        kl = z.KeyLogger(b)
        kl.clear()
        b.key("ctrl+alt+shift+b")
        kl.wait_injected(2)
        wait_for(lambda: near(icon_colour(b, "blue-before"), BLUE), 10, "the blue image of a key-only button")
        restart_shell(b, True, "icon lost and TaskbarCreated")
        colour = icon_colour(b, "blue-after-restart")
        check(near(colour, BLUE), f"the icon came back with the current image, blue ({colour})")
        menu = b.open_tray_menu()
        check(b.menu_item_count(menu) == 3, "the menu opens from the new icon, with its three items")
        b.click_menu_item(menu, 0)
        wait_for(lambda: b.main_window().visible, 15, "Восстановить to show the window")
        check(proc.poll() is None, "the program runs")


scenario_shell_restart.timeout = 150


def scenario_shell_restart_during_balloon():
    """The same while the balloon of a newer version shows: one icon with
    the hint, and Обновить still offered."""
    host = host_or_skip()
    with z.Bench("shell.restart_during_balloon") as b, \
            z.LoopbackServer(host, {VERSION_PATH: (200, z.version_doc(2, ["Версия 2."]))}, lifetime=90):
        app = b.new_app()
        proc = app.start()
        wait_started(b, app)
        got = wait_for(lambda: balloons(b), 30, "the balloon of the version check")
        check(got == [BALLOON_TEXT], f"the balloon says {BALLOON_TEXT!r}")
        restart_shell(b, False, "broadcast during the balloon", balloon=BALLOON_TEXT)
        restart_shell(b, True, "icon lost during the balloon and TaskbarCreated")
        b.screenshot("after-restart")
        menu = b.open_tray_menu()
        check(b.menu_item_count(menu) == 4, "the menu of the new icon still offers Обновить")
        b.click_menu_item(menu, 0)
        check(proc.poll() is None, "the program runs")


scenario_shell_restart_during_balloon.timeout = 150

SCENARIOS = [scenario_shell_restart, scenario_shell_restart_during_balloon]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
