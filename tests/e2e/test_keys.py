"""Remote buttons under Wine: hot keys claimed by the program, played as key
transitions into the focused window (a key logger of ours) and as commands,
with the tray image and the status edits that go with them."""

import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import WHITE, near, wait_started, press_until_played, status_edits  # noqa: E402

BLUE, GREEN = (0, 38, 255), (0, 255, 33)
# The remote's characters in slot order: A-E, 1-9, F, 0, G-V.
SLOT_CHARS = "ABCDE123456789F0GHIJKLMNOPQRSTUV"


def icon_colors(b, icon, name="tray", quiet=False):
    shot = b.screenshot(name, quiet)
    x, y, w, _ = icon.rect
    return b.pixel(shot, x + 3, y + 3), b.pixel(shot, x + w - 4, y + 3)


def wait_icon_idle(b, icon, timeout=15):
    wait_for(lambda: near(icon_colors(b, icon, "tray-poll", quiet=True)[0], WHITE), timeout,
             "the tray icon to return to image 0")


def start_with_ini(b, sections=None):
    app = b.new_app()
    if sections is not None:
        app.ini.write_bytes(z.ini_bytes(sections))
    kl = z.KeyLogger(b)
    proc = app.start()
    icon = wait_started(b, app)
    return app, kl, proc, icon


def scenario_default_map():
    """The default key map: Ctrl+Alt+Shift+B types one B with scan code 0,
    and each of the 32 chords types its own character."""
    with z.Bench("keys.default_map") as b:
        app, kl, proc, icon = start_with_ini(b)
        log = press_until_played(b, kl, "ctrl+alt+shift+b", 2)
        check(kl.injected() == [("down", 0x42, 0), ("up", 0x42, 0)],
              f"exactly one press and one release of 0x42 with scan code 0 ({kl.injected()})")
        chord, rest = z.split_hotkey_transitions(log, 0x42)
        check([(d, vk, s) for d, vk, s, _, _ in rest] == [("down", 0x42, 0), ("up", 0x42, 0)],
              "after xdotool's own transitions the window saw only the played B")
        check(all(vk in (0x10, 0x11, 0x12, 0x42) and scan != 0 for _, vk, scan, _, _ in chord),
              "xdotool's part holds only the modifiers and the letter's release")
        check(not any(d == "down" and vk == 0x42 for d, vk, _, _, _ in chord),
              "the letter's press was taken by the hot key")
        st = status_edits(b)
        check(st["INHK"] == ("Ctrl+Alt+Shift+B", True), f"INHK shows Ctrl+Alt+Shift+B ({st['INHK']})")
        check(st["PRHK"] == ("B", True), f"PRHK shows B ({st['PRHK']})")
        check(st["EXEC"] == ("", False), f"EXEC is empty and hidden ({st['EXEC']})")
        check("LAYOUT" not in st, "a key map without layouts has no layout row")
        wait_icon_idle(b, icon)

        for ch in SLOT_CHARS:
            vk = ord(ch)
            press_until_played(b, kl, f"ctrl+alt+shift+{ch.lower()}", 2)
            check(kl.injected() == [("down", vk, 0), ("up", vk, 0)], f"Ctrl+Alt+Shift+{ch} types {ch}")
            wait_icon_idle(b, icon)
        st = status_edits(b)
        check(st["INHK"][0] == "Ctrl+Alt+Shift+V", f"INHK shows the last chord ({st['INHK']})")
        check(proc.poll() is None, "the program runs")


scenario_default_map.timeout = 240


def scenario_all_modifiers():
    """A slot with Ctrl, Alt, Shift and Win and KEY 0x41 plays the ten
    transitions in order; the tray shows image 2 for the slot's delay, and a
    press during the hold-off is dropped."""
    with z.Bench("keys.all_modifiers") as b:
        app, kl, proc, icon = start_with_ini(b, [
            ("KEY_1", [("CTRL", "1"), ("ALT", "1"), ("SHIFT", "1"), ("WIN", "1"), ("KEY", "0x41"),
                       ("DELAY", "4000")])])
        log = press_until_played(b, kl, "ctrl+alt+shift+a", 4)
        chord, rest = z.split_hotkey_transitions(log, 0x41)
        want = [("down", 0x11, 0x1D), ("down", 0x10, 0x2A), ("down", 0x12, 0x38), ("down", 0x5B, 0),
                ("down", 0x41, 0), ("up", 0x41, 0), ("up", 0x5B, 0),
                ("up", 0x12, 0xB8), ("up", 0x10, 0xAA), ("up", 0x11, 0x9D)]
        got = [(d, vk, s) for d, vk, s, _, _ in rest]
        check(got == want, f"the ten transitions with their scan codes, in order\n    got  {got}\n    want {want}")
        left, right = icon_colors(b, icon, "tray-image-2")
        check(near(left, BLUE) and near(right, BLUE), f"the tray shows image 2, blue ({left}, {right})")
        st = status_edits(b)
        check(st["PRHK"] == ("Win+Ctrl+Alt+Shift+A", True), f"PRHK shows Win+Ctrl+Alt+Shift+A ({st['PRHK']})")
        # Within the 4000 ms hold-off another press leaves no trace.
        kl.clear()
        b.key("ctrl+alt+shift+a")
        stays(lambda: not kl.injected(), 1.0, "a press during the hold-off is dropped")
        wait_icon_idle(b, icon)
        press_until_played(b, kl, "ctrl+alt+shift+a", 4)
        check(proc.poll() is None, "the program runs")


def scenario_exec_marker():
    """A slot with a command launches it (green image 3); a slot with both a
    key and a command types and launches (image 4, blue and green)."""
    with z.Bench("keys.exec_marker") as b:
        marker = b.helper("marker.exe")
        mark_c, mark_d = b.tmp / "exec-c.txt", b.tmp / "exec-d.txt"
        cmd_c = f'"{z.win_path(marker)}" "{z.win_path(mark_c)}" slot C'
        cmd_d = f'"{z.win_path(marker)}" "{z.win_path(mark_d)}" slot D'
        app, kl, proc, icon = start_with_ini(b, [
            ("KEY_3", [("CTRL", "1"), ("KEY", "0"), ("EXEC", cmd_c), ("DELAY", "4000")]),
            ("KEY_4", [("EXEC", cmd_d), ("DELAY", "4000")]),
        ])
        # The hot keys are claimed once B plays.
        press_until_played(b, kl, "ctrl+alt+shift+b", 2)
        wait_icon_idle(b, icon)
        kl.clear()
        b.key("ctrl+alt+shift+c")
        wait_for(mark_c.exists, 10, "the command of slot C to run")
        check(mark_c.read_text() == "slot C\n", "the command got its arguments")
        left, right = icon_colors(b, icon, "tray-image-3")
        check(near(left, GREEN) and near(right, GREEN), f"the tray shows image 3, green ({left}, {right})")
        check(not kl.injected(), "KEY 0 types nothing, even with CTRL set")
        st = status_edits(b)
        check(st["PRHK"][1] is False, "PRHK is hidden")
        check(st["EXEC"] == (cmd_c, True), f"EXEC shows the command ({st['EXEC']})")
        check(st["INHK"] == ("Ctrl+Alt+Shift+C", True), f"INHK shows Ctrl+Alt+Shift+C ({st['INHK']})")
        wait_icon_idle(b, icon)

        press_until_played(b, kl, "ctrl+alt+shift+d", 2)
        check(kl.injected() == [("down", 0x44, 0), ("up", 0x44, 0)], "slot D types D")
        wait_for(mark_d.exists, 10, "and runs its command")
        left, right = icon_colors(b, icon, "tray-image-4")
        check(near(left, BLUE) and near(right, GREEN), f"the tray shows image 4, blue and green ({left}, {right})")
        # Show the status view for the eye.
        menu = b.open_tray_menu()
        b.click_menu_item(menu, 0)
        b.wait_x_window(re.escape(z.MAIN_CAPTION))
        wait_for(lambda: b.main_window().visible, 10, "the window to be shown")
        b.screenshot("status-view")
        check(proc.poll() is None, "the program runs")


def scenario_held_combination():
    """One chord already held by another program: that slot stays silent,
    the others work."""
    with z.Bench("keys.held_combination") as b:
        status = b.tmp / "holdkey.txt"
        b.wine(b.helper("holdkey.exe"), "ctrl+alt+shift+C", z.win_path(status))
        wait_for(lambda: status.exists() and status.read_text().strip(), 20, "holdkey to report")
        check(status.read_text().strip() == "ok", "holdkey holds Ctrl+Alt+Shift+C")
        app, kl, proc, icon = start_with_ini(b)
        press_until_played(b, kl, "ctrl+alt+shift+d", 2)
        check(kl.injected() == [("down", 0x44, 0), ("up", 0x44, 0)], "slot D (after the held C) plays")
        wait_icon_idle(b, icon)
        kl.clear()
        b.key("ctrl+alt+shift+c")
        wait_for(lambda: "hotkey" in status.read_text(), 10, "the holder to get Ctrl+Alt+Shift+C")
        stays(lambda: not kl.injected(), 1.0, "the program plays nothing for C")
        press_until_played(b, kl, "ctrl+alt+shift+v", 2)
        check(kl.injected() == [("down", 0x56, 0), ("up", 0x56, 0)], "the last slot, V, plays")
        check(proc.poll() is None, "the program runs")


SCENARIOS = [scenario_default_map, scenario_all_modifiers, scenario_exec_marker,
             scenario_held_combination]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
