"""The window and the tray icon at several display scales under Wine: the
prefix's system DPI (LogPixels) at 96, 144 and 192, and the window moving to
a monitor of another scale (WM_DPICHANGED, sent by a helper: Wine has one
scale for all monitors and never sends it itself)."""

import importlib.util
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, wait_started  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "make_icon", z.ROOT / "platform" / "win32" / "resources" / "make_icon.py")
make_icon = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(make_icon)

# A command that starts nothing (there is no such program) but fills the
# command edit.
COMMAND = r"C:\Programs\Player\player.exe --fullscreen"
RECEIVED, TYPED = "Ctrl+Alt+Shift+A", "A"

# dpi, the window's outer size, then INHK, PRHK and EXEC as left, top,
# width, height in the client area, and the tray image's size: each the
# 96-dpi value times dpi/96.
SCALES = [
    (96, (250, 90), (8, 8, 105, 21), (120, 8, 113, 21), (8, 36, 225, 21), 16),
    (144, (375, 135), (12, 12, 158, 32), (180, 12, 170, 32), (12, 54, 338, 32), 24),
    (192, (500, 180), (16, 16, 210, 42), (240, 16, 226, 42), (16, 72, 450, 42), 32),
]
IDLE_BACKGROUND = (254, 254, 254)


def rgb_block(png, x, y, w, h):
    """The pixels of a rectangle of a screenshot, rows of (r, g, b)."""
    raw = subprocess.run(["convert", str(png), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=60).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def idle_image(size):
    """The idle tray image as the program draws it at this size: the emblem
    of that size over the white square."""
    def over(fg, bg, a):
        return (fg * a + bg * (255 - a) + 127) // 255
    return [[tuple(over(px[i], IDLE_BACKGROUND[i], px[3]) for i in range(3)) for px in row]
            for row in make_icon.emblem(size)]


def stretched(rows, size):
    """A smaller image stretched to size x size, pixel by pixel."""
    n = len(rows)
    return [[rows[y * n // size][x * n // size] for x in range(size)] for y in range(size)]


def distance(a, b):
    """Mean difference of two images, per colour channel."""
    total = sum(abs(p - q) for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) for p, q in zip(pa, pb))
    return total / (len(a) * len(a[0]) * 3)


def check_tray_image(b, icon, size, shot):
    """The tray shows the idle image drawn at `size`, not a 16-pixel one
    stretched. The shell puts the image in the middle of its cell."""
    x, y, w, h = icon.rect
    got = rgb_block(shot, x + (w - size) // 2, y + (h - size) // 2, size, size)
    want = idle_image(size)
    d = distance(got, want)
    check(d < 2, f"the tray shows the {size} x {size} image as the program draws it (difference {d:.2f})")
    if size != 16:
        d16 = distance(got, stretched(idle_image(16), size))
        check(d16 > 4 * max(d, 0.5), f"and not the 16 x 16 one stretched (difference to that {d16:.2f})")


def edits_by_text(main):
    edits = {c.text: c for c in main.children if c.cls.lower() == "edit" and c.visible}
    return edits.get(RECEIVED), edits.get(TYPED), edits.get(COMMAND)


def check_layout(main, outer, inhk, prhk, exec_, what):
    _, _, w, h = main.rect
    check((w, h) == outer, f"{what}: the window's outer size is {outer[0]} x {outer[1]} ({w} x {h})")
    _, _, cw, ch = main.client
    for name, edit, want in zip(("INHK", "PRHK", "EXEC"), edits_by_text(main), (inhk, prhk, exec_)):
        check(edit is not None, f"{what}: {name} shows its text")
        check(edit.place == want, f"{what}: {name} is at {want} in the client area ({edit.place})")
        left, top, ew, eh = edit.place
        check(left + ew <= cw and top + eh <= ch,
              f"{what}: {name} lies whole inside the client area of {cw} x {ch}")


def shown_main(b):
    return wait_for(lambda: (lambda w: w if w and w.visible else None)(b.main_window()), 15,
                    "the main window to be shown")


def restore_and_press(b):
    """Shows the window and presses a remote button, so that the three
    edits show their texts; returns the window."""
    menu = b.open_tray_menu()
    b.click_menu_item(menu, 0)
    shown_main(b)
    b.focus(b.wait_x_window(re.escape(z.MAIN_CAPTION)))
    b.key("ctrl+alt+shift+a")
    return wait_for(lambda: (lambda w: w if all(edits_by_text(w)) else None)(b.main_window()), 15,
                    "the status view with its three texts")


def window_shot(b, main, name):
    """A screenshot of the whole screen, and the window cut out of it."""
    shot = b.screenshot(name)
    x, y, w, h = main.rect
    out = b.artifacts / f"{name}-window.png"
    subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(out)],
                   check=True, timeout=60)
    z.log(f"  screenshot {out}")
    return out


def scenario_scales():
    """At 96, 144 and 192 dpi the window's outer size and the three edits'
    places are the 96-dpi ones times dpi/96 (the fonts too: see the
    screenshots), every edit lies whole in the window, and the tray shows its
    image drawn at the size that the shell asks for."""
    with z.Bench("scale.scales") as b:
        for dpi, outer, inhk, prhk, exec_, icon_size in SCALES:
            if dpi != b.dpi:
                b.set_dpi(dpi)
            z.log(f"  -- {dpi} dpi")
            app = b.new_app(f"dpi{dpi}")
            app.ini.write_bytes(z.ini_bytes([("KEY_1", [("EXEC", COMMAND)])]))
            app.start()
            icon = wait_started(b, app)
            b.move(600, 600)  # no tooltip over the icon
            check_tray_image(b, icon, icon_size, b.screenshot(f"tray-{dpi}"))
            main = restore_and_press(b)
            check_layout(main, outer, inhk, prhk, exec_, f"{dpi} dpi")
            window_shot(b, main, f"status-{dpi}")


scenario_scales.timeout = 300


def scenario_moved_to_another_scale():
    """WM_DPICHANGED: the window takes the suggested place and the new
    scale's size, its edits move and grow with it, and back at 96 dpi it
    is the same picture as before, pixel for pixel."""
    with z.Bench("scale.moved") as b:
        app = b.new_app()
        app.ini.write_bytes(z.ini_bytes([("KEY_1", [("EXEC", COMMAND)])]))
        app.start()
        wait_started(b, app)
        main = restore_and_press(b)
        b.move(5, 700)  # no tooltip on the pictures
        before = window_shot(b, main, "at-96")
        x, y = 40, 30  # where the system would put it on the other monitor
        for dpi, outer, inhk, prhk, exec_, _ in (SCALES[2], SCALES[1], SCALES[0]):
            out = b.run_wine(b.helper("dpichange.exe"), "ZEMRO2Form", dpi, x, y, x + outer[0],
                             y + outer[1]).decode(errors="replace").strip()
            check(out.startswith("sent"), f"WM_DPICHANGED for {dpi} dpi was delivered ({out})")
            main = wait_for(lambda: (lambda w: w if w.rect == (x, y) + outer else None)(b.main_window()),
                            10, f"the window at ({x}, {y}) with its {dpi}-dpi size")
            check_layout(main, outer, inhk, prhk, exec_, f"moved to {dpi} dpi")
            after = window_shot(b, main, f"moved-to-{dpi}")
        same = subprocess.run(["compare", "-metric", "AE", str(before), str(after), "null:"],
                              capture_output=True, text=True, timeout=60).stderr.strip()
        check(same == "0", f"back at 96 dpi the window is the same pixels as before ({same} differ)")


SCENARIOS = [scenario_scales, scenario_moved_to_another_scale]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
