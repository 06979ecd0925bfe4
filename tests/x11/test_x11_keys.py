#!/usr/bin/env python3
"""The remote's buttons on X11: the desktop program zemro2 claims the chords
and types each slot into a logging window through XTEST."""

import sys

import x11desk as x
from x11desk import Failure, check, log, stays, wait_for

SHIFT, LOCK, CTRL, ALT, NUM, SUPER = 0x1, 0x2, 0x4, 0x8, 0x10, 0x40


def press(sym, state=0):
    return [("down", sym, state)]


def release(sym, state=0):
    return [("up", sym, state)]


def scenario_playback():
    """A table of slots, each played by its chord: the logging window sees
    exactly the slot's keys with the slot's modifiers, and nothing of the
    chord; a keysym that the layout lacks comes through a spare key; a
    command is started without a shell, with its quoted arguments, detached
    and reaped; CapsLock and NumLock do not matter."""
    with x.Desk("keys.playback") as d:
        marker = d.program("marker")
        out = d.tmp / "marker.txt"
        exec_line = f"{marker} {out} \"two words\" 'single $HOME' back\\ slash \"dq \\\"x\\\"\" ~"
        slots = [
            # (section, settings, chord, expected key events)
            ("KEY_2", [], x.chord(1), press("b") + release("b")),
            ("KEY_3", [("CTRL", "1"), ("KEY", "112")], x.chord(2),
             press("Control_L") + press("F1", CTRL) + release("F1", CTRL) + release("Control_L", CTRL)),
            ("KEY_4", [("SHIFT", "1"), ("KEY", "0xB3")], x.chord(3),
             press("Shift_L") + press("XF86AudioPlay", SHIFT) + release("XF86AudioPlay", SHIFT)
             + release("Shift_L", SHIFT)),
            ("KEY_5", [("WIN", "1"), ("KEY", "68")], x.chord(4),
             press("Super_L") + press("d", SUPER) + release("d", SUPER) + release("Super_L", SUPER)),
            ("KEY_6", [("CTRL", "1"), ("SHIFT", "1"), ("KEY", "66")], x.chord(5),
             press("Control_L") + press("Shift_L", CTRL) + press("b", CTRL | SHIFT) + release("b", CTRL | SHIFT)
             + release("Shift_L", CTRL | SHIFT) + release("Control_L", CTRL)),
            ("KEY_7", [("KEY", "135")], x.chord(6), press("F24") + release("F24")),
            ("KEY_8", [("CTRL", "1"), ("KEY", "0"), ("EXEC", exec_line)], x.chord(7), []),
        ]
        app = x.App(d)
        app.write_ini([(s, settings) for s, settings, _, _ in slots])
        logger = x.Logger(d)
        app.start()
        app.started()
        key = lambda chord: chord.rsplit("+", 1)[1]  # noqa: E731
        for section, _, chord, expected in slots:
            logger.clear()
            d.play(chord)
            if expected:
                got = logger.wait_typed(len(expected), skip=x.CHORD_EVENTS, what=f"the keys of {section}")
            else:
                wait_for(out.exists, 10, "the command to run")
                stays(lambda: len(logger.events()) <= x.CHORD_EVENTS, 0.5, f"{section} types nothing")
                got = logger.typed(x.CHORD_EVENTS)
            check(got == expected, f"{section} ({chord}) types {expected}; got {got}")
            chord_keys = [e for e in logger.typed() if e[1] == key(chord)]
            check(expected != [] or not chord_keys, "the window sees nothing of the chord's own key")

        facts = out.read_text().splitlines()
        check([f[4:] for f in facts if f.startswith("arg=")] == ["two words", "single $HOME", "back slash",
                                                                  'dq "x"', "~"],
              f"the command's words, unexpanded: {facts}")
        for fact in ("stdin=/dev/null", "fds=0,1,2", "own-session=1", "blocked=0", "handled="):
            check(fact in facts, f"the started command has {fact}")
        wait_for(lambda: not app.zombies(), 10, "the ended command to be reaped")

        # With CapsLock and NumLock on, the chord still counts.
        d.play("Caps_Lock", "Num_Lock")
        logger.clear()
        d.play(x.chord(1))
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == press("b", LOCK | NUM) + release("b", LOCK | NUM), f"B with both locks on types b; got {got}")
        d.play("Caps_Lock", "Num_Lock")
        check(app.proc.poll() is None, "zemro2 runs on")


def scenario_layout_change():
    """A change of layout moves the letters to other keys: the program claims
    its chords again on the new keys, and types on them."""
    with x.Desk("keys.layout") as d:
        app = x.App(d)
        logger = x.Logger(d)
        app.start()
        app.started()
        changed = x.now_us()
        d.run(["setxkbmap", "-layout", "fr"])
        d.grabs_settled(changed)
        # On AZERTY the A is where the Q was.
        check(d.probe("ctrl+alt+shift+a") == "held", "the chord A is claimed on its French key")
        logger.clear()
        d.play("ctrl+alt+shift+a")
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == press("a") + release("a"), f"A types a on the French layout; got {got}")
        check(d.probe("ctrl+alt+shift+q") == "held", "the chord Q is claimed on its French key too")


def scenario_held_chord():
    """A chord that another program holds leaves that one button silent; the
    others work."""
    with x.Desk("keys.held") as d:
        holder = d.grab("ctrl+alt+shift+c")
        app = x.App(d)
        logger = x.Logger(d)
        app.start()
        app.started()
        d.play(x.chord(3))
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == press("d") + release("d"), f"D plays beside the held C; got {got}")
        logger.clear()
        d.play(x.chord(2))
        stays(lambda: len(logger.events()) <= x.CHORD_EVENTS, 1.0, "C types nothing")
        logger.clear()
        d.play(x.chord(31))
        got = logger.wait_typed(2, skip=x.CHORD_EVENTS)
        check(got == press("v") + release("v"), f"the last slot, V, plays; got {got}")
        check(holder.poll() is None and app.proc.poll() is None, "both programs run")


def scenario_holdoff():
    """The hold-off on the real clock: presses during a slot's delay, or
    before its playback, are dropped; a chord still held down at the
    playback has its modifiers let go of around the slot's keys, so that
    they never carry the chord's modifiers, and its key's repeats stay
    with the program."""
    with x.Desk("keys.holdoff") as d:
        app = x.App(d)
        app.write_ini([("KEY_1", [("DELAY", "1000")]), ("KEY_2", [("DELAY", "50"), ("HOLD", "once")])])
        logger = x.Logger(d)
        app.start()
        app.started()

        def playbacks(key):
            return [e for e in logger.events() if e[1] == key and e[0] == "down"]

        def check_playbacks(key, presses, accept):
            """accept(offset_ms) says whether a press is played: True, False,
            or None for one too close to a boundary to judge on a busy
            machine. The presses' real times decide, not the planned ones."""
            t0 = presses[0][0]
            offsets = [(p - t0) / 1000 for p, _ in presses]
            verdicts = [accept(ms) for ms in offsets]
            sure, unsure = verdicts.count(True), verdicts.count(None)
            if unsure:
                log(f"  (presses near a boundary, not judged: {[round(o) for o, v in zip(offsets, verdicts) if v is None]} ms)")
            got = len(playbacks(key))
            check(sure <= got <= sure + unsure, f"{sure} playbacks of {key} from presses at "
                  f"{[round(o) for o in offsets]} ms; got {got}")

        # DELAY 1000: every press within the second after an accepted one is
        # dropped.
        presses = d.play(x.chord(0), "@300", x.chord(0), "@300", x.chord(0), "@700", x.chord(0))
        wait_for(lambda: playbacks("a"), 10, "the first playback")
        stays(lambda: len(playbacks("a")) <= 2, 1.6, "no other playback while the last hold-off runs")
        check_playbacks("a", presses, lambda ms: True if ms == 0 else None if abs(ms - 1000) < 80 else ms > 1000)

        # DELAY 50: the playback timer's 150 ms is the longer gate.
        logger.clear()
        presses = d.play(x.chord(1), "@60", x.chord(1), "@250", x.chord(1))
        stays(lambda: len(playbacks("b")) <= 2, 0.6, "no other playback")
        check_playbacks("b", presses, lambda ms: True if ms == 0 else None if abs(ms - 150) < 40 else ms > 150)

        # A chord held longer than the playback's 150 ms: the keys go at
        # the 150 ms, the chord's modifiers let go of around them. Our b is
        # a press of its own (on a spare key, as the chord's key stays
        # down), typed once (HOLD=once), and the held B, repeating past the
        # server's repeat delay, does not repeat into the window.
        for hold, earliest, latest, what in ((400, 140, 1000, "at the playback's time, not the release's"),
                                             (1500, 140, 1000, "at the playback's time, the chord still down")):
            logger.clear()
            (pressed, _), = d.play(x.chord(1), hold=hold)
            wait_for(lambda: playbacks("b"), 10, "the playback")
            mine = [e for e in logger.events() if e[1] == "b"]
            check(len(playbacks("b")) == 1 and all(e[2] == 0 for e in mine),
                  f"B held {hold} ms types b once, without the chord's modifiers; got {logger.typed()}")
            delay = (playbacks("b")[0][3] - pressed) / 1000
            check(earliest <= delay < latest, f"typed {what}, {delay:.0f} ms after the press")
        check(app.proc.poll() is None, "zemro2 runs on")


scenario_playback.timeout = 90
SCENARIOS = [scenario_playback, scenario_layout_change, scenario_held_chord, scenario_holdoff]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
