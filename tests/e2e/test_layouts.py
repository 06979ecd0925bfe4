"""Layouts per program, the mode button and held buttons under Wine: two
programs of their own names (copies of the key logger), a key map whose
layouts name them, and a remote button held down with xdotool.

What Wine on Xvfb does with a held chord (measured; it matches Windows):
see docs/held-buttons-windows.md."""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays, log  # noqa: E402
from zemro2e2e import press_until_played  # noqa: E402

# Keys that no remote chord claims, so that typing them while the chord is
# still held never comes back as a hot key.
W, X, Y, ZK = 0x57, 0x58, 0x59, 0x5A
HINT_LAYOUT = "Раскладка: "


def program_logger(b, exe_name, title, at):
    """A key logger that runs as a program named exe_name."""
    exe = b.tmp / "programs" / exe_name
    exe.parent.mkdir(exist_ok=True)
    shutil.copyfile(b.helper("keylogger.exe"), exe)
    return z.KeyLogger(b, title, exe=exe, at=at)


def start(b, sections, loggers):
    app = b.new_app()
    app.ini.write_bytes(z.ini_bytes(sections))
    kls = [program_logger(b, *entry) for entry in loggers] if loggers else [z.KeyLogger(b)]
    proc = app.start()
    # A key map with layouts adds lines to the tray's hint.
    wait_for(app.ini_complete, 30, "ZEMRO2.ini written back with all 32 slots")
    wait_for(lambda: hint_lines(b), 30, "the tray icon with the program's hint")
    return app, kls, proc


def downs(kl, vk):
    return sum(1 for d, v, _ in kl.injected() if d == "down" and v == vk)


def hint_lines(b):
    """The tray icon's hint, line by line; the first is the version."""
    for w in b.windows():
        for t in w.tools:
            if t.text.startswith(z.HINT):
                return t.text.split("\n")
    return []


def scenario_programs_and_mode():
    """Two programs, a layout each: a chord types the layout's key in the
    program in front; a slot the layouts leave empty plays the everywhere
    map's; the mode button switches to a mode's layout, which the next
    button plays."""
    with z.Bench("layouts.programs_and_mode") as b:
        app, (alpha, beta), proc = start(b, [
            ("KEY_3", [("KEY", "0"), ("SWITCH", "1")]),  # a slot without KEY gets its letter
            ("LAYOUT_1", [("NAME", "Альфа"), ("PROGRAM", "alpha.exe")]),
            ("LAYOUT_1.KEY_1", [("KEY", X)]),
            ("LAYOUT_2", [("NAME", "Бета"), ("PROGRAM", "Beta")]),
            ("LAYOUT_2.KEY_1", [("KEY", Y)]),
            ("LAYOUT_3", [("NAME", "Кино"), ("MODE", "Кино")]),
            ("LAYOUT_3.KEY_4", [("KEY", ZK)]),
        ], [("alpha.exe", "zemro2-alpha", (20, 420)), ("beta.exe", "zemro2-beta", (400, 420))])

        press_until_played(b, alpha, "ctrl+alt+shift+a", 2)
        check(alpha.injected() == [("down", X, 0), ("up", X, 0)], f"alpha.exe in front: A types X ({alpha.injected()})")
        wait_for(lambda: HINT_LAYOUT + "Альфа" in hint_lines(b), 10, "the tray hint to name the layout Альфа",
                 seen=lambda: hint_lines(b))
        st = z.status_edits(b)
        check(st["LAYOUT"] == (HINT_LAYOUT + "Альфа", True), f"the status window's third row names it ({st['LAYOUT']})")

        press_until_played(b, beta, "ctrl+alt+shift+a", 2)
        check(beta.injected() == [("down", Y, 0), ("up", Y, 0)], f"beta.exe in front: A types Y ({beta.injected()})")
        press_until_played(b, beta, "ctrl+alt+shift+b", 2)
        check(beta.injected() == [("down", 0x42, 0), ("up", 0x42, 0)],
              f"B, which no layout has, types the everywhere map's B ({beta.injected()})")
        press_until_played(b, beta, "ctrl+alt+shift+d", 2)
        check(beta.injected() == [("down", 0x44, 0), ("up", 0x44, 0)], "D types D while the mode is Обычный")

        # The mode button plays no key; its notification names the mode. The
        # last play's hold-off is over, so one press is taken: a second one
        # would switch back.
        alpha.focus()
        alpha.clear()
        b.key("ctrl+alt+shift+c")
        got = wait_for(lambda: z.balloons(b), 10, "the mode's notification (shown for 3 s)")
        check(got == ["Режим: Кино"], f"the notification says Режим: Кино ({got})")
        check(not alpha.injected(), f"the mode button types nothing ({alpha.injected()})")
        check("Режим: Кино" in hint_lines(b), "the tray hint names the mode")
        press_until_played(b, alpha, "ctrl+alt+shift+d", 2)
        check(alpha.injected() == [("down", ZK, 0), ("up", ZK, 0)], f"in mode Кино, D types Z ({alpha.injected()})")
        press_until_played(b, alpha, "ctrl+alt+shift+a", 2)
        check(alpha.injected() == [("down", X, 0), ("up", X, 0)], "A still types alpha's X")
        check(proc.poll() is None, "the program runs")


scenario_programs_and_mode.timeout = 240


def press_down(b, kl, combo):
    """Puts the chord down and leaves it down: the X server repeats its
    last key, the letter, until it comes up."""
    kl.focus()
    kl.clear()
    b.xdo("keydown", combo)


def let_go(b, combo):
    # The letter first, as a remote's receiver does: a modifier let go
    # first would turn the letter's next repeat into a plain key.
    *mods, letter = combo.split("+")
    b.xdo("keyup", letter)
    b.xdo("keyup", "+".join(mods))


def settled(kl, what):
    """The log once nothing has come for a second (the longest hold-off
    here is 300 ms)."""
    n = len(kl.transitions())
    while True:
        try:
            stays(lambda: len(kl.transitions()) == n, 1.0, what)
            return kl.injected()
        except z.Failure:
            n = len(kl.transitions())


def scenario_held_buttons():
    """A held button follows its slot's HOLD: repeat plays again at the
    hold-off's pace and stops at the release, once plays once, long plays
    its first action at a short press's release and only its long action
    when held past LONG_MS."""
    with z.Bench("layouts.held_buttons") as b:
        app, (kl,), proc = start(b, [
            ("KEY_1", [("KEY", X), ("DELAY", "300"), ("HOLD", "repeat")]),
            ("KEY_2", [("KEY", Y), ("DELAY", "300"), ("HOLD", "once")]),
            ("KEY_4", [("KEY", ZK), ("HOLD", "long"), ("LONG_MS", "800"), ("LONG_KEY", W)]),
        ], [])
        # The hot keys are claimed once a press plays.
        press_until_played(b, kl, "ctrl+alt+shift+b", 2)
        settled(kl, "the first press is over")

        t0 = time.monotonic()
        press_down(b, kl, "ctrl+alt+shift+a")
        wait_for(lambda: downs(kl, X) >= 4, 20, "four plays of X while A is held", seen=kl.injected)
        let_go(b, "ctrl+alt+shift+a")
        held = time.monotonic() - t0
        at_release = downs(kl, X)
        after = settled(kl, "the repeating button is quiet after its release")
        n = sum(1 for d, v, _ in after if d == "down" and v == X)
        log(f"  HOLD=repeat: {at_release} plays in {held:.2f} s held, {n} in all")
        # A play chosen at the last repeat is typed up to 150 ms later, after
        # the release; no more come. The pace is at most one play per
        # 300 ms hold-off, besides the press.
        check(n <= at_release + 1, f"the plays stop at the release ({at_release} then, {n} in all)")
        check(n <= held / 0.3 + 2, f"at most one play per hold-off of 300 ms ({n} in {held:.2f} s)")
        check(after == [(d, X, 0) for _ in range(n) for d in ("down", "up")], f"only X was typed ({after})")

        press_down(b, kl, "ctrl+alt+shift+b")
        wait_for(lambda: downs(kl, Y) >= 1, 10, "Y at the press of a HOLD=once button")
        # The X server repeats the letter after 660 ms, 25 times a second.
        stays(lambda: downs(kl, Y) == 1, 1.5, "HOLD=once plays nothing more while held")
        let_go(b, "ctrl+alt+shift+b")
        check(settled(kl, "the once button is quiet") == [("down", Y, 0), ("up", Y, 0)], "HOLD=once typed one Y")

        # A short press of a HOLD=long button: its first action, at the
        # release, which only the key's state tells.
        kl.focus()
        kl.clear()
        b.key("ctrl+alt+shift+d")
        kl.wait_injected(2, timeout=10)
        got = settled(kl, "the long button is quiet after a short press")
        check(got == [("down", ZK, 0), ("up", ZK, 0)], f"a short press types the first action, Z ({got})")
        log_times = kl.transitions()
        let_go_at = next(t for d, vk, scan, _, t in log_times if d == "up" and vk == 0x44 and scan)
        typed_at = next(t for d, vk, scan, _, t in log_times if d == "down" and vk == ZK and not scan)
        log(f"  from the letter's release to the typed Z: {(typed_at - let_go_at) / 1000:.1f} ms "
            "(the key's state check, then 150 ms to the typed keys)")

        press_down(b, kl, "ctrl+alt+shift+d")
        wait_for(lambda: downs(kl, W) >= 1, 10, "W, the long action, while D is still held")
        check(downs(kl, ZK) == 0, "the first action was not typed")
        # Typed while the chord is held, W comes without the chord's Ctrl,
        # Alt and Shift: they are let go of just before it.
        log_now = kl.transitions()
        at_w = next(i for i, (d, vk, scan, _, _) in enumerate(log_now) if d == "down" and vk == W and scan == 0)
        before_w = {vk for d, vk, _, _, _ in log_now[max(0, at_w - 3):at_w] if d == "up"}
        check(before_w == {0x10, 0x11, 0x12}, f"Shift, Ctrl and Alt come up just before the W ({log_now[at_w - 3:at_w + 2]})")
        let_go(b, "ctrl+alt+shift+d")
        got = settled(kl, "the long button is quiet after its release")
        check(got == [("down", W, 0), ("up", W, 0)], f"a long hold typed the long action alone ({got})")
        check(proc.poll() is None, "the program runs")


scenario_held_buttons.timeout = 180

SCENARIOS = [scenario_programs_and_mode, scenario_held_buttons]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
