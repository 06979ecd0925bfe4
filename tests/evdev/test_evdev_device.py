#!/usr/bin/env python3
"""The remote at the device level, on the input-device stand-in: the real
zemro2 reads and grabs the paired receiver's event nodes and types through
its uinput keyboard. Each scenario has a stand-in of its own with a
two-node receiver and the user's own keyboard, and an X display for Qt."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "x11"), str(HERE.parent / "standin")]

import x11desk as x  # noqa: E402
from x11desk import Failure, check, log, stays, wait_for  # noqa: E402
from standin import CONSUMER_KEYS, EV_KEY, EV_SYN, KEY, Device, StandIn  # noqa: E402

RECEIVER = [Device("event0", name="ZQ Receiver", vendor=0x1d57, product=0xad02,
                   phys="usb-0000:00:14.0-2/input0", by_id="usb-ZQ_Receiver-event-kbd"),
            Device("event1", name="ZQ Receiver Consumer Control", vendor=0x1d57, product=0xad02,
                   phys="usb-0000:00:14.0-2/input1", keys=CONSUMER_KEYS)]
KEYBOARD = Device("event2", name="AT Translated Set 2 keyboard", vendor=0x0001, product=0x0001,
                  phys="isa0060/serio0/input0")
PAIRED = ("LINUX_RECEIVER", [("NAME", "ZQ Receiver"), ("VENDOR", "1d57"), ("PRODUCT", "ad02"),
                             ("PHYS", "usb-0000:00:14.0-2/input0"), ("BY_ID", "usb-ZQ_Receiver-event-kbd")])
US = "XKBMODEL=pc105\nXKBLAYOUT=us\n"

# Texts that the program prints on stderr as it shows them.
GONE = "Приёмник пульта отключён"
BACK = "Приёмник пульта снова подключён"
BUSY = "Приёмник пульта захвачен другой программой"
GARBAGE = "Приёмник пульта прислал повреждённые данные"
UINPUT_NOTICE = "дайте ему доступ к /dev/uinput"
PAIR_NOTICE = "подключите приёмник пульта: пункт «Подключить пульт»"
DEVICE_LEVEL = "is read at the device level"


def press(code):
    return [(EV_KEY, code, 1), (EV_SYN, 0, 0)]


def release(code):
    return [(EV_KEY, code, 0), (EV_SYN, 0, 0)]


def around(mods, code):
    """What a slot types: the modifiers down in order, the key, and the
    modifiers up in reverse, each event in a report of its own."""
    out = [e for m in mods for e in press(m)] + press(code) + release(code)
    return out + [e for m in reversed(mods) for e in release(m)]


class Bench:
    """A desk (Xvfb, home), a stand-in and the program with its key map."""

    def __init__(self, name, devices=(*RECEIVER, KEYBOARD), bus=False):
        self.name, self.devices, self.bus = name, list(devices), bus

    def __enter__(self):
        self.desk = x.Desk(self.name, bus=self.bus).__enter__()
        try:
            self.s = StandIn(self.devices, build_dir=str(self.desk.build)).__enter__()
        except BaseException:
            self.desk.__exit__(None, None, None)
            raise
        self.app = x.App(self.desk)
        self.layout = self.desk.tmp / "keyboard"
        self.layout.write_text(US)
        return self

    def __exit__(self, *exc):
        try:
            self.desk.close()
        finally:
            self.s.__exit__(*exc)
            self.desk.__exit__(*exc)

    def env(self, **more):
        return {**self.s.env(), "ZEMRO2_KEYBOARD_CONFIG": str(self.layout), **more}

    def start(self, slots=(), paired=True, name="zemro2"):
        self.app.write_ini(([PAIRED] if paired else []) + list(slots))
        self.app.start(env=self.env(), name=name)
        return self.app.proc

    def started(self):
        """Start-up has written the key map and taken the receiver."""
        wait_for(self.app.ini_complete, 30, "the key map to be written")
        wait_for(lambda: self.s.grabbed("event0") and self.s.grabbed("event1"), 10, "the receiver's nodes grabbed")
        wait_for(lambda: DEVICE_LEVEL in self.app.output(), 10, "the word on the device level")
        self.kbd = self.keyboard_index()

    def keyboard_index(self):
        """The program's live uinput keyboard."""
        found = []
        wait_for(lambda: found.extend(d["index"] for d in self.s.uinput_devices()
                                      if d["alive"] and d["name"] == "ZEMRO2 virtual keyboard") or found,
                 10, "the virtual keyboard")
        return found[-1]

    def typed(self):
        return [e[1:] for e in self.s.uinput_events(self.kbd)]

    def play(self, key, hold=0.05, node="event0"):
        """A remote button; the monotonic time of its key's press."""
        pressed = self.s.now()
        self.s.chord(node, key, hold=hold)
        return pressed

    def settled(self):
        """Waits until nothing more is typed."""
        x.settled(lambda: len(self.typed()))

    def said(self, text, timeout=10, times=1):
        """Waits until the program has said `text` `times` times."""
        wait_for(lambda: self.app.output().count(text) >= times, timeout, f"the message «{text}» ({times})")


def scenario_pairing():
    """zemro2 --pair takes the device that sends the chord within the
    window, once the user confirms its name; a plain key or a chord that
    is declined pairs nothing. Started, the program grabs both of the
    receiver's nodes and never the user's keyboard, whose chords it leaves
    to the desktop."""
    with Bench("evdev.pairing") as b:
        def pair(actions, answer):
            p = subprocess.Popen([b.desk.program("zemro2"), "--pair"], env={**b.desk.env, **b.env()},
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            check("Нажмите любую кнопку пульта" in p.stdout.readline(), "the prompt comes first")
            actions()
            question = ""
            while "[д/Н]" not in question:
                ch = p.stdout.read(1)
                if not ch:
                    break
                question += ch
            out, err = p.communicate(answer + "\n", timeout=20)
            return p.returncode, question, out + err

        # The user's keyboard types a plain key and a Ctrl+Alt chord first:
        # neither counts. The receiver's chord does.
        rc, question, _ = pair(lambda: (b.s.emit("event2", [(EV_KEY, KEY["A"], 1)]),
                                        b.s.emit("event2", [(EV_KEY, KEY["A"], 0)]),
                                        b.s.chord("event2", "B", modifiers=("LEFTCTRL", "LEFTALT")),
                                        b.s.chord("event0", "A")), "д")
        check(rc == 0 and "«ZQ Receiver» (1d57:ad02, usb-0000:00:14.0-2/input0)" in question,
              f"the receiver is named and taken: rc {rc}, {question!r}")
        text = b.app.ini_text()
        for line in ("[LINUX_RECEIVER]", "NAME=ZQ Receiver", "VENDOR=1d57", "PRODUCT=ad02",
                     "PHYS=usb-0000:00:14.0-2/input0", "BY_ID=usb-ZQ_Receiver-event-kbd"):
            check(line in text, f"the key map holds {line}")
        check(not any(b.s.grabbed(n) for n in ("event0", "event1", "event2")), "pairing grabs nothing")

        # A chord from the user's keyboard, declined: the key map stays.
        before = b.app.ini.read_bytes()
        rc, question, _ = pair(lambda: b.s.chord("event2", "C"), "н")
        check(rc == 1 and "AT Translated Set 2 keyboard" in question, f"the keyboard's name is asked about: {question!r}")
        check(b.app.ini.read_bytes() == before, "declined, the key map is unchanged")

        # No keyboard at all: said at once.
        empty = b.desk.tmp / "no-input"
        empty.mkdir()
        r = subprocess.run([b.desk.program("zemro2"), "--pair"], env={**b.desk.env, **b.env(ZEMRO2_INPUT_DIR=str(empty))},
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        check(r.returncode == 1 and "Не найдено ни одной клавиатуры" in r.stderr, f"no keyboard, no wait: {r.stderr!r}")

        # The program with the paired receiver.
        b.app.start(env=b.env())
        b.started()
        check(not b.s.grabbed("event2") and b.s.readers("event2") == 0, "the user's keyboard is neither grabbed nor held open")
        check("VENDOR=1d57" in b.app.ini_text() and b.app.ini_complete(), "the start's rewrite keeps the receiver")
        b.s.chord("event2", "A")
        stays(lambda: not b.typed(), 0.5, "a chord of the user's own keyboard plays nothing")
        b.play("A")
        got = b.s.wait_uinput_events(b.kbd, 4)
        check([e[1:] for e in got] == around([], KEY["A"]), f"the receiver's chord plays its slot: {got}")
        check(not b.s.grabbed("event2"), "the user's keyboard is still free")


def scenario_playback():
    """A table of slots, each played by its chord: exactly the slot's events
    on the uinput keyboard, modifiers around the key as on Windows, never
    before the 150 ms of the playback timer; a button held down plays
    without waiting for its release; an unmapped chord plays nothing."""
    slots = [
        # (section, settings, chord key, expected events)
        ("KEY_2", [], "B", around([], KEY["B"])),
        ("KEY_3", [("CTRL", "1"), ("SHIFT", "1"), ("KEY", "116")], "C",
         around([KEY["LEFTCTRL"], KEY["LEFTSHIFT"]], KEY["F5"])),
        ("KEY_4", [("KEY", "0xB3")], "D", around([], KEY["PLAYPAUSE"])),
        ("KEY_5", [("WIN", "1"), ("KEY", "68")], "E", around([KEY["LEFTMETA"]], KEY["D"])),
        ("KEY_6", [("CTRL", "1"), ("ALT", "1"), ("SHIFT", "1"), ("WIN", "1"), ("KEY", "0xAF")], "1",
         around([KEY["LEFTCTRL"], KEY["LEFTSHIFT"], KEY["LEFTALT"], KEY["LEFTMETA"]], KEY["VOLUMEUP"])),
        ("KEY_7", [("KEY", "0x22")], "2", around([], KEY["PAGEDOWN"])),
    ]
    with Bench("evdev.playback") as b:
        b.start([(s, settings) for s, settings, _, _ in slots] + [("KEY_8", [("KEY", "0")])])
        b.started()
        delays = []
        for section, _, key, expected in slots:
            before = len(b.typed())
            pressed = b.play(key)
            got = b.s.wait_uinput_events(b.kbd, before + len(expected))
            typed = [e[1:] for e in got[before:]]
            check(typed == expected, f"{section} (chord {key}) types {expected}; got {typed}")
            delays.append((got[before][0] - pressed) * 1000)
            stays(lambda: len(b.typed()) == before + len(expected), 0.2, f"{section} types nothing more")
        log(f"  chord to first key: {[round(d, 1) for d in delays]} ms")
        check(all(d >= 149 for d in delays), f"no slot is typed before its 150 ms: {delays}")
        check(all(d < 1000 for d in delays), f"every slot is typed within the second: {delays}")

        # Held for 600 ms, the button auto-repeats on the receiver: it plays
        # first at its 150 ms, while still held (what its repeats play is
        # scenario_hold's).
        before = len(b.typed())
        pressed = b.play("B", hold=0.6)
        got = b.s.uinput_events(b.kbd)[before:]
        first = around([], KEY["B"])
        check([e[1:] for e in got[:len(first)]] == first, f"a held button plays its slot: {got}")
        check(got and got[0][0] - pressed < 0.55, "it is typed while the button is still down")
        b.settled()

        # Chords that no slot takes: a slot without key or command, and a
        # letter beyond the 32 buttons.
        before = len(b.typed())
        b.play("3")  # KEY_8
        b.play("W")
        stays(lambda: len(b.typed()) == before, 0.6, "an unmapped chord plays nothing")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_holdoff():
    """The hold-off on the real clock: presses during a slot's delay are
    dropped, presses after it play."""
    with Bench("evdev.holdoff") as b:
        b.start([("KEY_1", [("DELAY", "1000")])])
        b.started()
        presses = []
        for at in (0, 0.3, 0.7, 1.3):
            while presses and b.s.now() - presses[0] < at:
                time.sleep(0.005)
            presses.append(b.play("A", hold=0.02))
        time.sleep(1.0)
        played = [e for e in b.typed() if e == (EV_KEY, KEY["A"], 1)]
        offsets = [(p - presses[0]) * 1000 for p in presses]
        # 0 plays, 300 and 700 fall in its second, 1300 plays; a press within
        # 80 ms of the boundary is not judged on a busy machine.
        sure = sum(1 for o in offsets if o == 0 or o > 1080)
        unsure = sum(1 for o in offsets if abs(o - 1000) <= 80)
        check(sure <= len(played) <= sure + unsure, f"{sure} playbacks from presses at "
              f"{[round(o) for o in offsets]} ms; got {len(played)}")


def scenario_hold():
    """A held button by its slot's HOLD, with the kernel's repeats (from 250
    ms on, every 33 ms), on one program start: repeat plays at its
    hold-off's pace while held and stops with the release; once plays once;
    long plays its first action at a short press's release and only its
    long action when held past LONG_MS."""
    with Bench("evdev.hold") as b:
        b.start([("KEY_1", [("DELAY", "300"), ("HOLD", "repeat")]), ("KEY_2", [("HOLD", "once")]),
                 ("KEY_3", [("HOLD", "long"), ("LONG_MS", "600"), ("LONG_KEY", str(ord("Z")))])])
        b.started()

        def hold(key, seconds):
            """Holds the button; the presses typed for it, by key, as ms
            after its press."""
            before = len(b.typed())
            pressed = b.play(key, hold=seconds)
            b.settled()
            plays = {}
            for t, *event in b.s.uinput_events(b.kbd)[before:]:
                if event[0] == EV_KEY and event[2] == 1:
                    plays.setdefault(event[1], []).append(round((t - pressed) * 1000))
            return plays

        plays = hold("A", 2.0).get(KEY["A"], [])
        gaps = [b2 - a for a, b2 in zip(plays, plays[1:])]
        log(f"  HOLD=repeat held 2000 ms: plays at {plays} ms")
        check(3 <= len(plays) <= 2000 / 300 + 2, f"plays again while held, at most once per 300 ms: {plays}")
        check(all(g >= 200 for g in gaps), f"the plays keep to the hold-off's pace: {gaps}")
        check(plays[-1] < 2000 + 1000, f"the plays stop with the release: {plays}")

        once = hold("B", 1.5)
        check(list(once) == [KEY["B"]] and len(once[KEY["B"]]) == 1, f"HOLD=once plays once: {once}")

        for seconds, want, what in ((0.05, "C", "a short press plays the first action at its release"),
                                    (1.5, "Z", "a long hold plays the long action alone, once")):
            got = hold("C", seconds)
            check(set(got) == {KEY[want]} and len(got[KEY[want]]) == 1, f"{what}: {got}")
            if want == "Z":
                log(f"  HOLD=long: the long action {got[KEY['Z']][0]} ms after the press")
                check(got[KEY["Z"]][0] >= 600, "the long action waits for LONG_MS")
            else:
                check(got[KEY["C"]][0] >= 50, "the first action waits for the release")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_replug():
    """A receiver not plugged in at start, beside a keyboard that the user
    may not read (as every keyboard is), is waited for at the device level.
    Unplugged while in use, it is missed with a message and the program
    runs on; plugged back in, it is grabbed again and plays, with no
    restart; plugged in without access (its rule gone), that is said."""
    with Bench("evdev.replug") as b:
        b.s.unplug("event0")
        b.s.unplug("event1")
        b.s.deny("event2", True)
        b.start()
        b.said(DEVICE_LEVEL)
        b.s.plug("event0")
        b.s.plug("event1")
        b.started()
        b.s.unplug("event0")
        b.s.unplug("event1")
        b.said(GONE)
        check(b.app.proc.poll() is None, "zemro2 runs on without the receiver")
        b.s.plug("event0")
        b.s.plug("event1")
        wait_for(lambda: b.s.grabbed("event0") and b.s.grabbed("event1"), 10, "the receiver grabbed again")
        b.said(BACK)
        b.play("A")
        got = b.s.wait_uinput_events(b.kbd, 4)
        check([e[1:] for e in got] == around([], KEY["A"]), f"the returned receiver plays: {got}")
        check(not b.s.grabbed("event2"), "the user's keyboard stays free")
        b.s.unplug("event0")
        b.s.unplug("event1")
        b.s.deny("event0", True)
        b.s.deny("event1", True)
        b.s.plug("event0")
        b.s.plug("event1")
        b.said("Нет доступа к приёмнику пульта")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_faults():
    """A receiver that another program holds (EBUSY), a /dev/uinput that is
    denied, a receiver that the user may not read, and garbage from the
    receiver: each is said, the program runs on, and nothing of the user's
    is grabbed."""
    with Bench("evdev.faults") as b:
        # EBUSY: said; once the other program lets go and the receiver
        # comes again, it is taken.
        b.s.set_busy("event0", True)
        b.start(name="busy")
        b.said(BUSY)
        check(b.app.proc.poll() is None and not b.s.grabbed("event2"), "zemro2 runs on, the keyboard free")
        b.s.set_busy("event0", False)
        b.s.unplug("event0")
        b.s.plug("event0")
        wait_for(lambda: b.s.grabbed("event0"), 10, "the receiver taken once free")
        b.kbd = b.keyboard_index()
        b.play("A")
        check([e[1:] for e in b.s.wait_uinput_events(b.kbd, 4)] == around([], KEY["A"]), "then it plays")

        # Garbage: a read that is no whole event is skipped and said; the
        # next chord plays.
        before = len(b.typed())
        b.s.garbage("event0", b"\x01\x02\x03")
        b.said(GARBAGE)
        b.play("A")
        got = b.s.wait_uinput_events(b.kbd, before + 4)[before:]
        check([e[1:] for e in got] == around([], KEY["A"]), f"after garbage the chord plays: {got}")
        b.app.stop()
        b.s.wait_until(lambda: not b.s.grabbed("event0"), what="the grab to end")

        # /dev/uinput denied: the X11 keys of this X session, and the notice.
        b.s.deny_uinput(True)
        b.start(name="uinput-denied")
        b.said(UINPUT_NOTICE)
        stays(lambda: b.app.proc.poll() is None and not any(b.s.grabbed(n) for n in ("event0", "event1", "event2")),
              0.5, "zemro2 runs on X11 and grabs nothing")
        b.app.stop()
        b.s.deny_uinput(False)

        # The receiver's nodes denied (no udev rule for the user): the
        # notice to pair, which writes the rule.
        b.s.deny("event0", True)
        b.s.deny("event1", True)
        b.start(name="receiver-denied")
        b.said(PAIR_NOTICE)
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_layouts():
    """Letters go where the user's layout has them, from a configuration in
    each of the formats that the desktops and the system keep; the fixed
    keys do not move."""
    cases = [
        ("fr, /etc/default/keyboard", 'XKBMODEL="pc105"\nXKBLAYOUT="fr"\nXKBVARIANT=""\n',
         {"A": "Q", "Q": "A", "M": "SEMICOLON", "1": "1"}),
        ("de, kxkbrc", "[Layout]\nLayoutList=de\nUse=true\nVariantList=nodeadkeys\n", {"Z": "Y", "Y": "Z"}),
        ("ru and us, GNOME", "[('xkb', 'ru'), ('xkb', 'us')]\n", {"A": "A", "Z": "Z"}),
        ("fr, localectl", "   System Locale: LANG=fr_FR.UTF-8\n      X11 Layout: fr\n       X11 Model: pc105\n",
         {"W": "Z"}),
    ]
    slot_of = {"A": "KEY_1", "Q": "KEY_6", "M": "KEY_7", "1": "KEY_8", "Z": "KEY_9", "Y": "KEY_10", "W": "KEY_11"}
    chord_of = {"KEY_1": "A", "KEY_6": "1", "KEY_7": "2", "KEY_8": "3", "KEY_9": "4", "KEY_10": "5", "KEY_11": "6"}
    with Bench("evdev.layouts") as b:
        for n, (what, config, letters) in enumerate(cases):
            b.layout.write_text(config)
            slots = [(slot_of[ch], [("KEY", str(ord(ch)))]) for ch in letters]
            # The F5 slot is there too: fixed keys stay where they are.
            b.start(slots + [("KEY_2", [("KEY", "116")])], name=f"layout{n}")
            b.started()
            for ch, key in list(letters.items()) + [("F5", "F5")]:
                before = len(b.typed())
                b.play(chord_of[slot_of[ch]] if ch != "F5" else "B")
                got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, before + 4)[before:]]
                check(got == around([], KEY[key]), f"{what}: {ch} types the key {key}; got {got}")
            b.app.stop()
            b.s.wait_until(lambda: not b.s.grabbed("event0"), what="the grab to end")


def scenario_release():
    """The grab goes with the program: on an ordinary exit, and after
    kill -9, when the kernel closes its descriptors."""
    with Bench("evdev.release") as b:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            b.start(name=f"release-{sig.name}")
            b.started()
            if sig == signal.SIGTERM:
                # A second start is turned away by the first one's guard,
                # without meeting its grab, and takes no device: the
                # desktop sees no keyboard come and go.
                second = b.desk.spawn([b.desk.program("zemro2")], "second", env=b.env())
                out = b.desk.artifacts / "second.out"
                wait_for(lambda: "Программа уже запущена" in out.read_text(), 20, "the second start's refusal")
                check(BUSY not in out.read_text(), "the second start does not try the receiver")
                check(DEVICE_LEVEL not in out.read_text(), "the second start says nothing of the device level")
                made = [d for d in b.s.uinput_devices() if d["name"] == "ZEMRO2 virtual keyboard"]
                check(len(made) == 1, f"the second start makes no virtual keyboard: {made}")
                second.kill()
                second.wait(timeout=10)
                check(b.s.grabbed("event0"), "the first one keeps the receiver")
            b.app.proc.send_signal(sig)
            b.app.proc.wait(timeout=10)
            b.s.wait_until(lambda: not any(b.s.grabbed(n) for n in ("event0", "event1")), 5,
                           f"the receiver free after {sig.name}")
            check(all(b.s.readers(n) == 0 for n in ("event0", "event1", "event2")),
                  f"no descriptor is left after {sig.name}")


def scenario_dropped():
    """Events lost while the program could not read (the kernel's queue ran
    over, SYN_DROPPED): nothing plays from the lost stretch, the keys held
    are taken from the device, and the next button plays."""
    with Bench("evdev.dropped") as b:
        b.start([("KEY_2", [("KEY", "116")])])
        b.started()
        b.app.proc.send_signal(signal.SIGSTOP)
        try:
            # The receiver's modifiers go down, then more than its queue holds.
            b.s.emit("event0", [(EV_KEY, KEY[m], 1) for m in ("LEFTCTRL", "LEFTALT", "LEFTSHIFT")])
            toggles = [(EV_KEY, KEY["F1"], v) for _ in range(700) for v in (1, 0)]
            b.s.emit("event0", toggles)
        finally:
            b.app.proc.send_signal(signal.SIGCONT)
        stays(lambda: not b.typed(), 0.5, "nothing plays from the lost stretch")
        # The modifiers are still down on the device: B alone makes the chord.
        b.s.emit("event0", [(EV_KEY, KEY["B"], 1)])
        b.s.emit("event0", [(EV_KEY, KEY["B"], 0)])
        got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, 4)]
        check(got == around([], KEY["F5"]), f"the next button plays with the modifiers held: {got}")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_console():
    """On a text console (no X display, no Wayland) the paired receiver
    still works, with no window; unpaired, the program says how to pair
    and ends."""
    with Bench("evdev.console") as b:
        env = {k: v for k, v in {**b.desk.env, **b.env()}.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        b.app.write_ini([])
        r = subprocess.run([b.desk.program("zemro2")], env=env, capture_output=True, text=True, timeout=30)
        check(r.returncode == 1 and "zemro2 --pair" in r.stderr, f"unpaired, it says how to pair: {r.stderr!r}")
        b.app.write_ini([PAIRED])
        out = open(b.desk.artifacts / "console.out", "wb")
        p = subprocess.Popen([b.desk.program("zemro2")], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        b.desk.procs.append(p)
        wait_for(lambda: b.s.grabbed("event0"), 10, "the receiver grabbed")
        b.kbd = b.keyboard_index()
        b.play("A")
        got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, 4)]
        check(got == around([], KEY["A"]), f"the remote types on the console: {got}")

        # The key map editor where no window shows: said, ended with a
        # failure, and the running copy still types.
        setups = [
            ("on the text console", env),
            ("with Qt offscreen", {**b.desk.env, **b.env(), "QT_QPA_PLATFORM": "offscreen"}),
        ]
        for where, setup_env in setups:
            r = subprocess.run([b.desk.program("zemro2"), "--setup"], env=setup_env, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=30)
            check(r.returncode == 1 and "the key map editor needs a desktop session" in r.stderr,
                  f"--setup {where} says why not: {r.returncode}, {r.stderr!r}")
            before = len(b.typed())
            b.play("A")
            got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, before + 4)[before:]]
            check(got == around([], KEY["A"]), f"after --setup {where} the running copy types: {got}")
        check(p.poll() is None, "the running copy runs on")
        p.terminate()
        p.wait(timeout=10)


SCENARIOS = [scenario_pairing, scenario_console, scenario_dropped, scenario_playback, scenario_holdoff, scenario_hold,
             scenario_replug, scenario_faults,
             scenario_layouts, scenario_release]

def main(scenarios, bus=False):
    """The command line of a scenario file on the stand-in: skipped (77)
    where the stand-in cannot be mounted."""
    if "--list" not in sys.argv:
        why = StandIn.unavailable(os.environ.get("ZEMRO2_NATIVE_BUILD_DIR"))
        if why:
            print(f"skipped: {why}")
            return 77
    return x.run(scenarios, bus=bus)


if __name__ == "__main__":
    sys.exit(main(SCENARIOS))
