"""The kernel's input devices for tests: receivers, keyboards and uinput.

StandIn mounts the evdev-standin daemon (a FUSE file system) in a temporary
folder and drives it: it plugs devices in and out, sends their events, and
reports what a program did with them (grabs, readers, the virtual devices it
made through uinput and the events it typed into them). Every timestamp is
on CLOCK_MONOTONIC, the clock of StandIn.now().

    with StandIn([Device("event0", name="ZQ Receiver", vendor=0x1d57,
                         product=0xad02, by_id="usb-ZQ_Receiver-event-kbd")],
                 build_dir=build) as s:
        program = subprocess.Popen([...], env={**os.environ, **s.env()})
        s.chord("event0", "A")
        typed = s.wait_uinput_events(0, 4, timeout=5)

Mounting needs /dev/fuse and root; StandIn.unavailable() says why not.
"""
import atexit
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from typing import List, Optional, Sequence, Tuple

EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC, EV_SW = 0x00, 0x01, 0x02, 0x03, 0x04, 0x05
EV_LED, EV_SND, EV_REP = 0x11, 0x12, 0x14
SYN_REPORT, SYN_DROPPED = 0, 3
MSC_SCAN = 4
LED_NUML, LED_CAPSL, LED_SCROLLL = 0, 1, 2
BUS_USB, BUS_I8042 = 0x03, 0x11

# Key codes by name, without the KEY_ prefix: KEY["LEFTCTRL"] == 29.
KEY = {}
for _row, _first in (("QWERTYUIOP", 16), ("ASDFGHJKL", 30), ("ZXCVBNM", 44)):
    for _i, _ch in enumerate(_row):
        KEY[_ch] = _first + _i
for _i, _ch in enumerate("1234567890"):
    KEY[_ch] = 2 + _i
for _i in range(10):
    KEY["F%d" % (_i + 1)] = 59 + _i
KEY.update(ESC=1, MINUS=12, EQUAL=13, BACKSPACE=14, TAB=15, LEFTBRACE=26,
           RIGHTBRACE=27, ENTER=28, LEFTCTRL=29, SEMICOLON=39, APOSTROPHE=40,
           GRAVE=41, LEFTSHIFT=42, BACKSLASH=43, COMMA=51, DOT=52, SLASH=53,
           RIGHTSHIFT=54, KPASTERISK=55, LEFTALT=56, SPACE=57, CAPSLOCK=58,
           NUMLOCK=69, SCROLLLOCK=70, F11=87, F12=88, RIGHTCTRL=97, SYSRQ=99,
           RIGHTALT=100, HOME=102, UP=103, PAGEUP=104, LEFT=105, RIGHT=106,
           END=107, DOWN=108, PAGEDOWN=109, INSERT=110, DELETE=111, MUTE=113,
           VOLUMEDOWN=114, VOLUMEUP=115, PAUSE=119, LEFTMETA=125, RIGHTMETA=126,
           COMPOSE=127, CALC=140, MAIL=155, BACK=158, FORWARD=159,
           NEXTSONG=163, PLAYPAUSE=164, PREVIOUSSONG=165, STOPCD=166,
           HOMEPAGE=172, SEARCH=217)

# What a plain keyboard reports: every key code below the buttons.
KEYBOARD_KEYS = list(range(1, 0x100))
# What a receiver's "Consumer Control" interface typically reports.
CONSUMER_KEYS = [KEY[k] for k in ("MUTE", "VOLUMEDOWN", "VOLUMEUP", "CALC", "MAIL",
                                  "BACK", "FORWARD", "NEXTSONG", "PLAYPAUSE",
                                  "PREVIOUSSONG", "STOPCD", "HOMEPAGE", "SEARCH")]

# USB HID usages (page 7) of the keys a chord uses, for MSC_SCAN.
_HID_USAGE = {KEY[ch]: 0x04 + i for i, ch in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ")}
_HID_USAGE.update({KEY[ch]: 0x1e + i for i, ch in enumerate("1234567890")})
_HID_USAGE.update({KEY["LEFTCTRL"]: 0xe0, KEY["LEFTSHIFT"]: 0xe1, KEY["LEFTALT"]: 0xe2,
                   KEY["LEFTMETA"]: 0xe3, KEY["RIGHTCTRL"]: 0xe4, KEY["RIGHTSHIFT"]: 0xe5,
                   KEY["RIGHTALT"]: 0xe6, KEY["RIGHTMETA"]: 0xe7})

CHORD_MODIFIERS = ("LEFTCTRL", "LEFTALT", "LEFTSHIFT")


def key_code(key) -> int:
    """A code from 30, "A", "KEY_A" or "LEFTCTRL"."""
    if isinstance(key, int):
        return key
    name = key.upper()
    if name.startswith("KEY_"):
        name = name[4:]
    return KEY[name]


@dataclass
class Device:
    """One event device. bustype None: i8042 for an "isa..." phys, else USB.
    keys None: a full keyboard, with its LEDs, MSC_SCAN and auto-repeat."""
    node: str
    name: str = "Keyboard"
    vendor: int = 0
    product: int = 0
    version: int = 0x0111
    phys: str = ""
    by_id: str = ""
    uniq: str = ""
    bustype: Optional[int] = None
    keys: Optional[Sequence[int]] = None
    leds: Optional[Sequence[int]] = None
    msc_scan: bool = True
    repeat: bool = True
    plugged: bool = True

    def command(self) -> str:
        bus = self.bustype
        if bus is None:
            bus = BUS_I8042 if self.phys.startswith("isa") else BUS_USB
        keys = KEYBOARD_KEYS if self.keys is None else list(self.keys)
        leds = ([LED_NUML, LED_CAPSL, LED_SCROLLL] if self.keys is None else []) \
            if self.leds is None else list(self.leds)
        words = ["add", self.node, "bus=%d" % bus, "vendor=%d" % self.vendor,
                 "product=%d" % self.product, "version=%d" % self.version,
                 "plugged=%d" % int(self.plugged), "rep=%d" % int(self.repeat)]
        for field in ("name", "phys", "uniq", "by_id"):
            value = getattr(self, field)
            if value:
                words.append("%s=%s" % (field, value.encode().hex()))
        if keys:
            words.append("keys=" + ",".join(map(str, keys)))
        if leds:
            words.append("leds=" + ",".join(map(str, leds)))
        if self.msc_scan:
            words.append("msc=%d" % MSC_SCAN)
        return " ".join(words)


class StandInError(RuntimeError):
    pass


def _default_build_dir() -> str:
    return os.environ.get("ZEMRO2_NATIVE_BUILD_DIR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "native")


def _mounted(path: str) -> bool:
    try:
        with open("/proc/self/mountinfo") as f:
            return any(line.split()[4] == path for line in f)
    except OSError:
        return False


class StandIn:
    """The daemon, mounted in a temporary folder, as a context manager."""

    def __init__(self, devices: Sequence[Device] = (), build_dir: Optional[str] = None):
        self.build_dir = os.path.abspath(build_dir or _default_build_dir())
        self.daemon = os.path.join(self.build_dir, "evdev-standin")
        self.shim = os.path.join(self.build_dir, "standin-shim.so")
        self.devices = list(devices)
        self.proc = None
        self.tmp = None
        self._buf = b""
        self._lock = threading.Lock()

    @staticmethod
    def unavailable(build_dir: Optional[str] = None) -> Optional[str]:
        """Why the stand-in cannot run here, or None."""
        if os.geteuid() != 0:
            return "mounting the stand-in needs root"
        if not os.path.exists("/dev/fuse"):
            return "no /dev/fuse"
        build = os.path.abspath(build_dir or _default_build_dir())
        for name in ("evdev-standin", "standin-shim.so"):
            if not os.path.exists(os.path.join(build, name)):
                return "%s is not built in %s" % (name, build)
        return None

    # ---- life cycle ----

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        why = self.unavailable(self.build_dir)
        if why:
            raise StandInError(why)
        self.tmp = tempfile.mkdtemp(prefix="zemro2-standin-")
        self.mount_dir = os.path.join(self.tmp, "dev")
        self.input_dir = os.path.join(self.tmp, "input")
        self.uinput_path = os.path.join(self.mount_dir, "uinput")
        os.mkdir(self.mount_dir)
        os.mkdir(self.input_dir)
        env = dict(os.environ)
        env.pop("LD_PRELOAD", None)
        atexit.register(self.close)
        # stdin is the daemon's lifeline: when this process ends, however
        # it ends, the daemon reads end-of-file, unmounts and exits.
        self.proc = subprocess.Popen([self.daemon, self.mount_dir, self.input_dir],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        try:
            self._answer(timeout=10)
            for d in self.devices:
                self._cmd(d.command())
        except Exception:
            self.close()
            raise

    def close(self):
        """Stops the daemon and unmounts; safe to call again."""
        proc, self.proc = self.proc, None
        if proc is not None:
            try:
                proc.stdin.write(b"quit\n")
                proc.stdin.flush()
                proc.stdin.close()
            except OSError:
                pass
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            proc.stdout.close()
        if self.tmp is None:
            return
        if _mounted(self.mount_dir):
            for cmd in (["fusermount3", "-u", "-z", self.mount_dir], ["umount", "-l", self.mount_dir]):
                subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if not _mounted(self.mount_dir):
                    break
        if not _mounted(self.mount_dir):
            shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None

    # ---- the channel to the daemon ----

    def _answer(self, timeout: float = 10.0) -> dict:
        import json
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise StandInError("the stand-in daemon did not answer")
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise StandInError("the stand-in daemon exited (%s)" % self.proc.poll())
            self._buf += chunk
        line, self._buf = self._buf.split(b"\n", 1)
        reply = json.loads(line.decode("utf-8", "replace"))
        if not reply.get("ok"):
            raise StandInError(reply.get("error", "failed"))
        return reply

    def _cmd(self, line: str) -> dict:
        if self.proc is None:
            raise StandInError("the stand-in is not running")
        with self._lock:
            self.proc.stdin.write(line.encode() + b"\n")
            self.proc.stdin.flush()
            return self._answer()

    # ---- what a test uses ----

    def env(self) -> dict:
        """The settings that point the program at the stand-in."""
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {"ZEMRO2_INPUT_DIR": self.input_dir,
                "ZEMRO2_UINPUT_PATH": self.uinput_path,
                "LD_PRELOAD": self.shim,
                # A sanitizer build would refuse to start with the shim first.
                "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}

    @staticmethod
    def now() -> float:
        return time.clock_gettime(time.CLOCK_MONOTONIC)

    def emit(self, node: str, events: Sequence[Tuple[int, int, int]], syn: bool = True):
        """Sends events as the device's driver would; SYN_REPORT ends the frame."""
        words = ["emit", node, "1" if syn else "0"]
        words += ["%d:%d:%d" % (int(t), int(c), int(v)) for t, c, v in events]
        self._cmd(" ".join(words))

    def _key_events(self, code: int, value: int) -> List[Tuple[int, int, int]]:
        usage = _HID_USAGE.get(code)
        scan = [(EV_MSC, MSC_SCAN, 0x70000 | usage)] if usage is not None else []
        return scan + [(EV_KEY, code, value)]

    def chord(self, node: str, key, hold: float = 0.05, modifiers=CHORD_MODIFIERS):
        """Ctrl+Alt+Shift+key as a receiver sends it: the modifiers in one
        report, the key in the next, each key with its USB MSC_SCAN; held
        for `hold` seconds (past 250 ms the key auto-repeats, as the
        kernel's soft repeat does for a device with EV_REP); then the key
        let go, then the modifiers in the opposite order."""
        code = key_code(key)
        mods = [key_code(m) for m in modifiers]
        down = [e for m in mods for e in self._key_events(m, 1)]
        if down:
            self.emit(node, down)
        self.emit(node, self._key_events(code, 1))
        time.sleep(hold)
        self.emit(node, self._key_events(code, 0))
        up = [e for m in reversed(mods) for e in self._key_events(m, 0)]
        if up:
            self.emit(node, up)

    def grabbed(self, node: str) -> bool:
        return bool(self._cmd("grabbed " + node)["grabbed"])

    def readers(self, node: str) -> int:
        return int(self._cmd("readers " + node)["readers"])

    def unplug(self, node: str):
        self._cmd("unplug " + node)

    def plug(self, node: str):
        self._cmd("plug " + node)

    def set_busy(self, node: str, busy: bool = True):
        """While set, EVIOCGRAB answers EBUSY, as if another program held it."""
        self._cmd("busy %s %d" % (node, int(busy)))

    def deny(self, node: str, denied: bool = True):
        """While set, opening the event file answers EACCES."""
        self._cmd("deny %s %d" % (node, int(denied)))

    def deny_uinput(self, denied: bool = True):
        self._cmd("deny_uinput %d" % int(denied))

    def garbage(self, node: str, data: bytes):
        """Bytes that are no whole input_event, to the device's readers."""
        self._cmd("garbage %s %s" % (node, data.hex()))

    def uinput_devices(self) -> List[dict]:
        """Every device made through uinput, in order of UI_DEV_CREATE:
        index, alive, name, phys, node, sysname, bustype, vendor, product,
        version, types, keys."""
        return self._cmd("uinput_devices")["devices"]

    def uinput_events(self, i: int = 0) -> List[Tuple[float, int, int, int]]:
        """What the program wrote to uinput device i: (t, type, code, value),
        t on the clock of now(), taken when the write arrived."""
        return [tuple(e) for e in self._cmd("uinput_events %d" % i)["events"]]

    def wait_uinput_events(self, i: int, count: int, timeout: float = 5.0):
        """Waits until uinput device i has at least `count` events; returns
        them all, or raises after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                events = self.uinput_events(i)
            except StandInError:
                events = []
            if len(events) >= count:
                return events
            if time.monotonic() > deadline:
                raise StandInError("uinput device %d has %d of %d events" % (i, len(events), count))
            time.sleep(0.005)

    def wait_until(self, predicate, timeout: float = 5.0, what: str = "condition"):
        """Polls predicate() until it is true (a release arrives at the
        daemon a moment after close() returns)."""
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise StandInError("timed out waiting for " + what)
            time.sleep(0.005)
