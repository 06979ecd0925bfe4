#!/usr/bin/env python3
"""Layouts per program and held buttons on X11: the program in front is the
window manager's active window, named by its WM_CLASS; a held button plays
by its slot's HOLD while the server repeats its chord's key."""

import sys

import x11desk as x
from x11desk import check, log, stays, wait_for


def downs(logger, sym):
    """The presses of `sym` in the log: (state, monotonic µs)."""
    return [(e[2], e[3]) for e in logger.events() if e[0] == "down" and e[1] == sym]


def scenario_programs():
    """Two windows of two programs, each with a layout of its own, and a third
    with none: a button plays the layout of the window that is active when it
    is pressed; a slot that the layout leaves empty plays the everywhere map's;
    a window without a layout gets the everywhere map."""
    with x.Desk("layouts.programs") as d:
        app = x.App(d)
        app.write_ini([
            ("KEY_1", [("KEY", str(ord("X")))]),
            ("KEY_2", [("KEY", str(ord("Y")))]),
            ("LAYOUT_1", [("NAME", "Alpha"), ("PROGRAM", "alpha")]),
            ("LAYOUT_1.KEY_1", [("KEY", str(ord("Q")))]),
            ("LAYOUT_1.KEY_2", []),
            ("LAYOUT_2", [("NAME", "Beta"), ("PROGRAM", "other.exe, Beta")]),
            ("LAYOUT_2.KEY_1", [("KEY", str(ord("W")))]),
        ])
        plain = x.Logger(d)
        alpha = x.Logger(d, "Alpha")
        beta = x.Logger(d, "Beta")
        d.window_manager([w.window for w in (plain, alpha, beta)])
        app.start()
        app.started()
        cases = [
            # (window, chord, the key that it gets, why)
            (alpha, x.chord(0), "q", "Alpha's layout"),
            (alpha, x.chord(1), "y", "Alpha's empty slot falls back to the everywhere map"),
            (beta, x.chord(0), "w", "Beta's layout, by its class"),
            (beta, x.chord(1), "y", "a slot that Beta's layout lacks"),
            (plain, x.chord(0), "x", "no layout for this program"),
            (alpha, x.chord(0), "q", "Alpha's layout again"),
        ]
        for window, chord, key, why in cases:
            window.activate()
            d.play(chord)
            got = window.wait_typed(2, skip=x.CHORD_EVENTS, what=f"{why}: the keys")
            check(got == [("down", key, 0), ("up", key, 0)], f"{why}: {chord} types {key}; got {got}")
        check(app.proc.poll() is None, "zemro2 runs on")


def scenario_held():
    """A held button by its slot's HOLD, on one program start: repeat plays
    at its hold-off's pace while the server repeats the chord's key, and
    stops with the release; once plays once; long plays its first action at
    a short press's release and only its long action when held past
    LONG_MS. Every key arrives without the chord's modifiers."""
    with x.Desk("layouts.held") as d:
        app = x.App(d)
        app.write_ini([
            ("KEY_1", [("DELAY", "300"), ("HOLD", "repeat")]),
            ("KEY_2", [("HOLD", "once")]),
            ("KEY_3", [("HOLD", "long"), ("LONG_MS", "600"), ("LONG_KEY", str(ord("Z")))]),
        ])
        logger = x.Logger(d)
        app.start()
        app.started()

        # HOLD=repeat, held 2 s: the first play at 150 ms, then one at each
        # repeat past the hold-off (the server repeats from 660 ms on).
        (pressed, released), = d.play(x.chord(0), hold=2000)
        x.settled(lambda: len(logger.events()))
        plays = downs(logger, "a")
        times = [round((t - pressed) / 1000) for _, t in plays]
        log(f"  HOLD=repeat held {round((released - pressed) / 1000)} ms: plays at {times} ms")
        held_ms = (released - pressed) / 1000
        check(3 <= len(plays) <= held_ms / 300 + 2, f"plays again while held, at most once per 300 ms: {times}")
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(all(g >= 200 for g in gaps), f"the plays keep to the hold-off's pace: {gaps}")
        check(all(state == 0 for state, _ in plays), "without the chord's modifiers")
        count = len(plays)
        stays(lambda: len(downs(logger, "a")) == count, 1.0, "nothing plays after the release")

        # HOLD=once, held 1.5 s: once.
        logger.clear()
        d.play(x.chord(1), hold=1500)
        wait_for(lambda: downs(logger, "b"), 10, "the play of B")
        stays(lambda: len(downs(logger, "b")) == 1, 0.8, "HOLD=once plays once")

        # HOLD=long: a short press plays C at its release, a long hold Z
        # alone, once, while still held.
        logger.clear()
        (pressed, released), = d.play(x.chord(2), hold=50)
        wait_for(lambda: downs(logger, "c"), 10, "the short press's action")
        stays(lambda: not downs(logger, "z"), 0.8, "a short press plays no long action")
        logger.clear()
        (pressed, released), = d.play(x.chord(2), hold=1500)
        wait_for(lambda: downs(logger, "z"), 10, "the long action")
        stays(lambda: len(downs(logger, "z")) == 1 and not downs(logger, "c"), 0.8,
              "a long hold plays the long action alone, once")
        at = (downs(logger, "z")[0][1] - pressed) / 1000
        log(f"  HOLD=long: the long action {at:.0f} ms after the press")
        check(at >= 600, "the long action waits for LONG_MS")
        check(all(e[2] == 0 for e in logger.events() if e[1] in ("a", "b", "c", "z")),
              "no key carries the chord's modifiers")
        # The grab that followed the held chord ended with its release, with
        # no play after it: a key of the keyboard reaches the window again.
        d.play("x")
        wait_for(lambda: downs(logger, "x"), 10, "a plain key to reach the window after the hold")
        check(app.proc.poll() is None, "zemro2 runs on")


scenario_held.timeout = 90
SCENARIOS = [scenario_programs, scenario_held]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
