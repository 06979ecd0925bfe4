#!/usr/bin/env python3
"""Pairing from the tray menu, on the input-device stand-in, with a
StatusNotifierItem host on a session bus of its own: the program starts on
X11 without a receiver, and once the user has picked "Подключить пульт",
pressed a button and confirmed the name, it reads the receiver at the
device level, with no restart."""

import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "x11"), str(HERE.parent / "standin"), str(HERE)]

import x11desk as x  # noqa: E402
from x11desk import check, stays, wait_for  # noqa: E402
from standin import KEY  # noqa: E402
from test_evdev_device import Bench, around, main  # noqa: E402
from test_x11_tray import click_menu, registered_items, start_tray_host  # noqa: E402


def scenario_pair_from_tray():
    """Подключить пульт in the tray menu: the prompt, a chord from the
    receiver, the question with its name, Yes: the key map holds the
    receiver, its nodes are grabbed, the X11 hot keys are let go of, and
    the remote types through the virtual keyboard."""
    with Bench("evdev.tray", bus=True) as b:
        d = b.desk
        start_tray_host(d)
        b.start([("KEY_2", [("KEY", "116")])], paired=False)
        b.app.started()
        check(not b.s.grabbed("event0"), "unpaired, the receiver is not grabbed")
        item = wait_for(lambda: registered_items(d), 20, "the item to register")[0]
        click_menu(d, item, "Подключить пульт")
        b.said("Нажмите любую кнопку пульта")
        b.s.chord("event0", "A")
        box = wait_for(lambda: d.window("Подключить пульт"), 10, "the question")
        d.screenshot("pair-question")
        d.run(["xdotool", "windowfocus", "--sync", str(box[0]), "key", "Return"], check_rc=False)
        wait_for(lambda: b.s.grabbed("event0") and b.s.grabbed("event1"), 10, "the receiver grabbed")
        check("VENDOR=1d57" in b.app.ini_text(), "the key map holds the receiver")
        b.said("Приёмник пульта подключён: «ZQ Receiver»")
        check(d.probe(x.chord(1)) == "free", "the X11 hot keys are let go of")
        b.kbd = b.keyboard_index()
        b.play("B")
        got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, 4)]
        check(got == around([], KEY["F5"]), f"the remote plays through the virtual keyboard: {got}")
        check(not b.s.grabbed("event2"), "the user's keyboard stays free")
        b.s.wait_until(lambda: b.s.readers("event2") == 0, what="the listener to let go of the user's keyboard")


PROMPT = "Нажмите любую кнопку пульта"
QUESTION = "Подключить пульт"


def scenario_pairing_ends():
    """A pairing from the tray that finds no new receiver, because its
    30 s pass or because the user says No to the device found: while it
    listens, it hears the receiver's consumer control and the user's
    keyboard and grabs nothing; when it ends, it has let go of every node
    it opened, the paired receiver is grabbed again and plays, and a chord
    from it brings no question."""
    def say_no(b):
        b.s.chord("event2", "C")
        box = wait_for(lambda: b.desk.window(QUESTION), 10, "the question about the user's keyboard")
        b.desk.run(["xdotool", "windowfocus", "--sync", str(box[0]), "key", "Escape"], check_rc=False)

    ends = [
        # (how it ends, what the user does, what is said, at the earliest after the prompt)
        ("its 30 s pass", lambda b: None, "За 30 секунд ни одно устройство не прислало кнопку пульта", 25),
        ("No to the question", say_no, "Пульт не подключён.", 0),
    ]
    with Bench("evdev.pairing_ends", bus=True) as b:
        d = b.desk
        start_tray_host(d)
        b.start([("KEY_2", [("KEY", "116")])])
        b.started()
        item = wait_for(lambda: registered_items(d), 20, "the item to register")[0]
        for n, (how, act, said, earliest) in enumerate(ends, 1):
            click_menu(d, item, "Подключить пульт")
            b.said(PROMPT, times=n)
            prompted = time.monotonic()
            b.s.wait_until(lambda: not b.s.grabbed("event0") and not b.s.grabbed("event1"), 10,
                           f"{how}: the receiver let go of while pairing")
            b.s.wait_until(lambda: all(b.s.readers(node) == 1 for node in ("event0", "event1", "event2")), 10,
                           f"{how}: the listener hears the receiver's keyboard, its consumer control and the "
                           f"user's keyboard")
            act(b)
            b.said(said, timeout=earliest + 30)
            waited = time.monotonic() - prompted
            check(waited >= earliest, f"{how}: «{said}» after {waited:.1f} s")
            b.s.wait_until(lambda: b.s.grabbed("event0") and b.s.grabbed("event1"), 10,
                           f"{how}: the receiver grabbed again")
            b.s.wait_until(lambda: b.s.readers("event2") == 0 and b.s.readers("event0") == 1 and
                           b.s.readers("event1") == 1, 10, f"{how}: every node the listener opened closed")
            before = len(b.typed())
            b.play("B")
            got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, before + 4)[before:]]
            check(got == around([], KEY["F5"]), f"{how}: the remote plays again: {got}")
            stays(lambda: not d.window(QUESTION) and b.app.output().count(PROMPT) == n, 1.0,
                  f"{how}: the chord asks nothing")
        check(b.app.proc.poll() is None, "zemro2 runs on")
        check("unique connections" not in b.app.output(), "every connection of the program is made")


scenario_pairing_ends.timeout = 180

SCENARIOS = [scenario_pair_from_tray, scenario_pairing_ends]

if __name__ == "__main__":
    sys.exit(main(SCENARIOS, bus=True))
