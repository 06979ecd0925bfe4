#!/usr/bin/env python3
"""Pairing from the tray menu, on the input-device stand-in, with a
StatusNotifierItem host on a session bus of its own: the program starts on
X11 without a receiver, and once the user has picked "Подключить пульт",
pressed a button and confirmed the name, it reads the receiver at the
device level, with no restart."""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "x11"), str(HERE.parent / "standin"), str(HERE)]

import x11desk as x  # noqa: E402
from x11desk import check, wait_for  # noqa: E402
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


SCENARIOS = [scenario_pair_from_tray]

if __name__ == "__main__":
    sys.exit(main(SCENARIOS, bus=True))
