#!/usr/bin/env python3
"""Self-test of the input-device stand-in, through libevdev as a backend
uses it: identity by ioctls, events and poll, grabs, unplugging, refusals,
broken records, uinput devices and their events, and that nothing stays
mounted. Exit 77 (skipped) without /dev/fuse or root.

    test_standin.py [BUILD_DIR]            the self-test
    test_standin.py --bench N [BUILD_DIR]  emit -> reader wake-up figures
"""
import ctypes
import ctypes.util
import errno
import fcntl
import os
import select
import signal
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import (BUS_I8042, BUS_USB, CONSUMER_KEYS, EV_KEY, EV_MSC, EV_REP,  # noqa: E402
                     EV_SYN, KEY, MSC_SCAN, SYN_DROPPED, SYN_REPORT, Device, StandIn,
                     StandInError, _mounted)

SKIP = 77

DEVICES = [
    Device("event0", name="ZQ Receiver", vendor=0x1d57, product=0xad02,
           phys="usb-0000:00:14.0-2/input0", by_id="usb-ZQ_Receiver-event-kbd"),
    Device("event1", name="ZQ Receiver Consumer Control", vendor=0x1d57, product=0xad02,
           phys="usb-0000:00:14.0-2/input1", keys=CONSUMER_KEYS),
    Device("event2", name="AT Translated Set 2 keyboard", vendor=0x0001, product=0x0001,
           phys="isa0060/serio0/input0"),
]

# ioctl numbers (linux/input.h, linux/uinput.h) for the calls made without libevdev.
EVIOCGRAB = 0x40044590
EVIOCREVOKE = 0x40044591
UI_SET_EVBIT, UI_SET_KEYBIT = 0x40045564, 0x40045565
UI_DEV_CREATE, UI_DEV_DESTROY = 0x5501, 0x5502
UI_GET_VERSION = 0x8004552d
def UI_GET_SYSNAME(n): return 0x8000552c | (n << 16)  # noqa: E302


class InputEvent(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_long), ("usec", ctypes.c_long), ("type", ctypes.c_uint16),
                ("code", ctypes.c_uint16), ("value", ctypes.c_int32)]

    @property
    def t(self):
        return self.sec + self.usec / 1e6

    def tuple(self):
        return (self.type, self.code, self.value)


LIBEVDEV_READ_FLAG_NORMAL, LIBEVDEV_READ_FLAG_BLOCKING = 2, 8
LIBEVDEV_GRAB, LIBEVDEV_UNGRAB = 3, 4

ev = ctypes.CDLL(ctypes.util.find_library("evdev") or "libevdev.so.2", use_errno=True)
for _name, _res, _args in (
        ("libevdev_new", ctypes.c_void_p, []),
        ("libevdev_new_from_fd", ctypes.c_int, [ctypes.c_int, ctypes.POINTER(ctypes.c_void_p)]),
        ("libevdev_free", None, [ctypes.c_void_p]),
        ("libevdev_get_name", ctypes.c_char_p, [ctypes.c_void_p]),
        ("libevdev_get_phys", ctypes.c_char_p, [ctypes.c_void_p]),
        ("libevdev_get_uniq", ctypes.c_char_p, [ctypes.c_void_p]),
        ("libevdev_get_id_vendor", ctypes.c_int, [ctypes.c_void_p]),
        ("libevdev_get_id_product", ctypes.c_int, [ctypes.c_void_p]),
        ("libevdev_get_id_bustype", ctypes.c_int, [ctypes.c_void_p]),
        ("libevdev_has_event_type", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
        ("libevdev_has_event_code", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
        ("libevdev_get_event_value", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
        ("libevdev_grab", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
        ("libevdev_set_clock_id", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
        ("libevdev_next_event", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(InputEvent)]),
        ("libevdev_set_name", None, [ctypes.c_void_p, ctypes.c_char_p]),
        ("libevdev_set_id_vendor", None, [ctypes.c_void_p, ctypes.c_int]),
        ("libevdev_set_id_product", None, [ctypes.c_void_p, ctypes.c_int]),
        ("libevdev_set_id_bustype", None, [ctypes.c_void_p, ctypes.c_int]),
        ("libevdev_enable_event_type", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint]),
        ("libevdev_enable_event_code", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_void_p]),
        ("libevdev_uinput_create_from_device", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p)]),
        ("libevdev_uinput_write_event", ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_int]),
        ("libevdev_uinput_get_syspath", ctypes.c_char_p, [ctypes.c_void_p]),
        ("libevdev_uinput_destroy", None, [ctypes.c_void_p])):
    getattr(ev, _name).restype = _res
    getattr(ev, _name).argtypes = _args


class Reader:
    """One open event file with libevdev on it, as a backend holds it."""

    def __init__(self, path, flags=os.O_RDONLY | os.O_NONBLOCK):
        self.fd = os.open(path, flags)
        self.dev = ctypes.c_void_p()
        rc = ev.libevdev_new_from_fd(self.fd, ctypes.byref(self.dev))
        if rc != 0:
            os.close(self.fd)
            raise OSError(-rc, "libevdev_new_from_fd: " + os.strerror(-rc))

    def close(self):
        if self.dev:
            ev.libevdev_free(self.dev)
            self.dev = None
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def grab(self, on=True):
        return ev.libevdev_grab(self.dev, LIBEVDEV_GRAB if on else LIBEVDEV_UNGRAB)

    def next(self):
        """(rc, event): rc 0 for an event, -EAGAIN when none is queued."""
        e = InputEvent()
        rc = ev.libevdev_next_event(self.dev, LIBEVDEV_READ_FLAG_NORMAL, ctypes.byref(e))
        return rc, e

    def poll(self, timeout):
        p = select.poll()
        p.register(self.fd, select.POLLIN)
        r = p.poll(int(timeout * 1000))
        return r[0][1] if r else 0

    def frame(self, timeout=2.0):
        """The events up to and including the next SYN_REPORT."""
        out = []
        deadline = time.monotonic() + timeout
        while True:
            rc, e = self.next()
            if rc == -errno.EAGAIN:
                left = deadline - time.monotonic()
                if left <= 0 or not self.poll(left):
                    raise AssertionError("no frame within %.1f s (have %s)" % (timeout, out))
                continue
            if rc < 0:
                raise OSError(-rc, os.strerror(-rc))
            out.append(e)
            if e.type == EV_SYN and e.code == SYN_REPORT:
                return out

    def empty(self):
        return self.next()[0] == -errno.EAGAIN


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def expect_errno(code, fn, *args):
    try:
        fn(*args)
    except OSError as e:
        check(e.errno == code, "%s: errno %s, not %s" % (fn.__name__, e.errno, code))
        return
    raise AssertionError("%s succeeded; expected errno %d" % (fn.__name__, code))


# ---------------- cases ----------------

def case_identity(s):
    """Each device answers its name, ids and phys through libevdev, and the
    folder has the kernel's layout (eventN, by-id link)."""
    table = [("event0", "ZQ Receiver", 0x1d57, 0xad02, BUS_USB, KEY["A"]),
             ("event1", "ZQ Receiver Consumer Control", 0x1d57, 0xad02, BUS_USB, KEY["VOLUMEUP"]),
             ("event2", "AT Translated Set 2 keyboard", 1, 1, BUS_I8042, KEY["A"])]
    for node, name, vendor, product, bus, key in table:
        r = Reader(os.path.join(s.input_dir, node))
        try:
            got = (ev.libevdev_get_name(r.dev).decode(), ev.libevdev_get_id_vendor(r.dev),
                   ev.libevdev_get_id_product(r.dev), ev.libevdev_get_id_bustype(r.dev))
            check(got == (name, vendor, product, bus), "%s identity %s" % (node, got))
            check(ev.libevdev_has_event_code(r.dev, EV_KEY, key), node + " lacks its key")
            check(ev.libevdev_get_uniq(r.dev) is None, node + " has a uniq")
        finally:
            r.close()
    r = Reader(os.path.join(s.input_dir, "event1"))
    check(not ev.libevdev_has_event_code(r.dev, EV_KEY, KEY["A"]), "consumer control has KEY_A")
    r.close()
    link = os.path.join(s.input_dir, "by-id", "usb-ZQ_Receiver-event-kbd")
    check(os.path.realpath(link) == os.path.realpath(os.path.join(s.input_dir, "event0")),
          "by-id link does not lead to event0")
    check(sorted(n for n in os.listdir(s.input_dir) if n.startswith("event")) ==
          ["event0", "event1", "event2"], "folder listing")


def case_events_and_clock(s):
    """Two readers both get a chord's frames, stamped on the one clock;
    poll wakes for them, an idle descriptor polls empty and reads EAGAIN."""
    a, b = Reader(s.input_dir + "/event0"), Reader(s.input_dir + "/event0")
    try:
        check(s.readers("event0") == 2, "readers %d" % s.readers("event0"))
        check(a.poll(0.05) == 0 and a.empty(), "idle reader is not empty")
        t0 = s.now()
        s.chord("event0", "A", hold=0.01)
        t1 = s.now()
        for r in (a, b):
            frames = [r.frame() for _ in range(4)]
            keys = [(e.code, e.value) for f in frames for e in f if e.type == EV_KEY]
            want = [(KEY["LEFTCTRL"], 1), (KEY["LEFTALT"], 1), (KEY["LEFTSHIFT"], 1), (KEY["A"], 1),
                    (KEY["A"], 0), (KEY["LEFTSHIFT"], 0), (KEY["LEFTALT"], 0), (KEY["LEFTCTRL"], 0)]
            check(keys == want, "chord keys %s" % keys)
            scans = [e.value for f in frames for e in f if e.type == EV_MSC and e.code == MSC_SCAN]
            check(0x70004 in scans and 0x700e0 in scans, "MSC_SCAN %s" % [hex(x) for x in scans])
            for f in frames:
                check(all(t0 <= e.t <= t1 + 1e-6 for e in f), "stamp outside [%f, %f]" % (t0, t1))
                check(len({e.t for e in f}) == 1, "one frame, one stamp")
            check(r.empty(), "more than the chord")
        check(ev.libevdev_get_event_value(a.dev, EV_KEY, KEY["A"]) == 0, "KEY_A still down")
        # A reader may ask for another clock, as on the kernel.
        check(ev.libevdev_set_clock_id(b.dev, time.CLOCK_REALTIME) == 0, "EVIOCSCLOCKID")
        w0 = time.time()
        s.emit("event0", [(EV_KEY, KEY["A"], 1)])
        w1 = time.time()
        stamp = b.frame()[0].t
        check(w0 - 1e-6 <= stamp <= w1 + 1e-6, "CLOCK_REALTIME stamp %f outside [%f, %f]" % (stamp, w0, w1))
        check(t0 <= a.frame()[0].t <= s.now(), "the other reader left its clock")
        s.emit("event0", [(EV_KEY, KEY["A"], 0)])
    finally:
        a.close()
        b.close()
    s.wait_until(lambda: s.readers("event0") == 0, what="readers to close")


def case_repeat(s):
    """A held key repeats (value 2) once REP_DELAY has passed, as the input
    core's soft repeat does, and stops when a key is let go."""
    r = Reader(s.input_dir + "/event2")
    try:
        s.emit("event2", [(EV_KEY, KEY["E"], 1)])
        press = r.frame()[-2]
        first = r.frame(timeout=3)[-2]
        check(first.tuple() == (EV_KEY, KEY["E"], 2), "repeat %s" % (first.tuple(),))
        check(first.t - press.t >= 0.245, "repeat after %.3f s" % (first.t - press.t))
        s.emit("event2", [(EV_KEY, KEY["E"], 0)])
        while True:
            last = r.frame()[-2].tuple()
            if last[2] != 2:
                break
        check(last == (EV_KEY, KEY["E"], 0), "release %s" % (last,))
        check(r.poll(0.3) == 0, "repeats after the release")
    finally:
        r.close()


def case_grab(s):
    """A grab hides events from a second reader and is reported; a second
    grab is EBUSY; ungrab, close and kill -9 all end it; set_busy refuses."""
    a, b = Reader(s.input_dir + "/event0"), Reader(s.input_dir + "/event0")
    try:
        check(a.grab() == 0, "grab")
        check(s.grabbed("event0"), "grab not reported")
        check(b.grab() == -errno.EBUSY, "second grab not EBUSY")
        s.emit("event0", [(EV_KEY, KEY["B"], 1)])
        check([e.tuple() for e in a.frame()][-2] == (EV_KEY, KEY["B"], 1), "grabber missed it")
        check(b.empty() and b.poll(0.05) == 0, "second reader saw a grabbed event")
        check(a.grab(False) == 0 and not s.grabbed("event0"), "ungrab")
        s.emit("event0", [(EV_KEY, KEY["B"], 0)])
        check(b.frame()[-2].tuple() == (EV_KEY, KEY["B"], 0), "second reader after ungrab")
        check(a.frame()[-2].tuple() == (EV_KEY, KEY["B"], 0), "first reader after ungrab")
        check(a.grab() == 0, "grab again")
        a.close()
        s.wait_until(lambda: not s.grabbed("event0"), what="grab to end on close")
        s.set_busy("event0", True)
        check(b.grab() == -errno.EBUSY, "busy grab not EBUSY")
        s.set_busy("event0", False)
        check(b.grab() == 0 and b.grab(False) == 0, "grab after busy")
    finally:
        a.close()
        b.close()
    # The kernel closes a killed program's descriptors, and with them its grab.
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(s.input_dir + "/event0", os.O_RDONLY)
            fcntl.ioctl(fd, EVIOCGRAB, 1)
            time.sleep(60)
        finally:
            os._exit(1)
    s.wait_until(lambda: s.grabbed("event0"), what="child's grab")
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    s.wait_until(lambda: not s.grabbed("event0"), what="grab to end on kill -9")


def case_unplug(s):
    """Unplugging wakes a poller with POLLHUP|POLLERR and a blocked read with
    ENODEV; the file goes (inotify sees it) and comes back on plugging, to a
    new descriptor only."""
    libc = ctypes.CDLL(None, use_errno=True)
    ino = libc.inotify_init1(os.O_NONBLOCK)
    libc.inotify_add_watch(ino, s.input_dir.encode(), 0x100 | 0x200)  # IN_CREATE | IN_DELETE
    polled = Reader(s.input_dir + "/event2")
    blocked = os.open(s.input_dir + "/event2", os.O_RDONLY)
    result = {}

    def read_blocked():
        try:
            os.read(blocked, 24 * 8)
            result["read"] = "data"
        except OSError as e:
            result["read"] = e.errno
    t = threading.Thread(target=read_blocked)
    t.start()
    try:
        time.sleep(0.1)  # the read is waiting in the daemon
        s.unplug("event2")
        t.join(5)
        check(result.get("read") == errno.ENODEV, "blocked read got %s" % result.get("read"))
        mask = polled.poll(1)
        check(mask & select.POLLHUP and mask & select.POLLERR, "poll mask %#x" % mask)
        check(polled.next()[0] == -errno.ENODEV, "read after unplug")
        check(not os.path.lexists(s.input_dir + "/event2"), "file still there")
        expect_errno(errno.ENOENT, os.open, os.path.join(s.mount_dir, "event2"), os.O_RDONLY)
        check(s.readers("event2") == 0, "dead descriptors count as readers")
        s.plug("event2")
        fresh = Reader(s.input_dir + "/event2")
        s.emit("event2", [(EV_KEY, KEY["C"], 1)])
        check(fresh.frame()[-2].tuple() == (EV_KEY, KEY["C"], 1), "new descriptor after plug")
        check(polled.next()[0] == -errno.ENODEV, "old descriptor came back to life")
        fresh.close()
        names = []
        for _ in range(2):
            data = os.read(ino, 4096)
            while data:
                _, mask, _, size = struct.unpack_from("iIII", data)
                names.append((mask, data[16:16 + size].rstrip(b"\0").decode()))
                data = data[16 + size:]
            if len(names) >= 2:
                break
            time.sleep(0.05)
        check((0x200, "event2") in names and (0x100, "event2") in names, "inotify %s" % names)
    finally:
        polled.close()
        os.close(blocked)
        os.close(ino)
        s.emit("event2", [(EV_KEY, KEY["C"], 0)])


def case_refusals(s):
    """EACCES on uinput and on a denied event file; EVIOCREVOKE ends a
    descriptor's access."""
    s.deny_uinput(True)
    expect_errno(errno.EACCES, os.open, s.uinput_path, os.O_RDWR)
    check(not os.access(s.uinput_path, os.W_OK), "access() allows a denied uinput")
    s.deny_uinput(False)
    check(os.access(s.uinput_path, os.W_OK), "access() denies uinput")
    os.close(os.open(s.uinput_path, os.O_RDWR))
    s.deny("event1", True)
    expect_errno(errno.EACCES, os.open, s.input_dir + "/event1", os.O_RDONLY)
    s.deny("event1", False)
    r = Reader(s.input_dir + "/event1")
    fcntl.ioctl(r.fd, EVIOCREVOKE, 0)
    check(r.next()[0] == -errno.ENODEV, "read after revoke")
    check(r.poll(0.01) & select.POLLHUP, "poll after revoke")
    r.close()


def case_broken_records(s):
    """Garbage reaches a reader as it was sent, libevdev refuses it, and
    whole records follow; a reader that falls behind gets SYN_DROPPED."""
    r = Reader(s.input_dir + "/event0")
    raw = os.open(s.input_dir + "/event0", os.O_RDONLY | os.O_NONBLOCK)
    try:
        s.garbage("event0", b"\x01\x02\x03")
        check(os.read(raw, 24 * 4) == b"\x01\x02\x03", "garbage bytes")
        check(r.next()[0] < 0 and r.next()[0] == -errno.EAGAIN, "libevdev took garbage")
        expect_errno(errno.EINVAL, os.read, raw, 10)
        s.emit("event0", [(EV_KEY, KEY["D"], 1)])
        check(len(os.read(raw, 30)) == 24, "a short buffer takes one whole record")
        for i in range(700):
            s.emit("event0", [(EV_KEY, KEY["D"], i % 2)])
        first = struct.unpack("llHHi", os.read(raw, 24))[2:]
        check(first == (EV_SYN, SYN_DROPPED, 0), "first after overflow %s" % (first,))
    finally:
        r.close()
        os.close(raw)
        s.emit("event0", [(EV_KEY, KEY["D"], 0)])


def make_uinput(s, name, keys):
    """A virtual keyboard made the way a backend makes one with libevdev."""
    tmpl = ctypes.c_void_p(ev.libevdev_new())
    ev.libevdev_set_name(tmpl, name.encode())
    ev.libevdev_set_id_bustype(tmpl, BUS_USB)
    ev.libevdev_set_id_vendor(tmpl, 0x1234)
    ev.libevdev_set_id_product(tmpl, 0x5678)
    ev.libevdev_enable_event_type(tmpl, EV_KEY)
    for k in keys:
        ev.libevdev_enable_event_code(tmpl, EV_KEY, k, None)
    fd = os.open(s.uinput_path, os.O_RDWR)
    ui = ctypes.c_void_p()
    rc = ev.libevdev_uinput_create_from_device(tmpl, fd, ctypes.byref(ui))
    ev.libevdev_free(tmpl)
    check(rc == 0, "libevdev_uinput_create_from_device: %d" % rc)
    return fd, ui


def case_uinput(s):
    """Each open of uinput is its own device: it appears as an event file
    with its name and ids, its events are recorded on the one clock and
    reach its readers (filtered as the kernel does), and it goes on
    destroy; the older uinput_user_dev write works too."""
    before = len(s.uinput_devices())
    fd1, ui1 = make_uinput(s, "ZEMRO2 virtual keyboard", [KEY["LEFTCTRL"], KEY["V"]])
    fd2, ui2 = make_uinput(s, "second", [KEY["X"]])
    devs = s.uinput_devices()
    check(len(devs) == before + 2, "uinput devices %s" % devs)
    d1 = devs[before]
    check((d1["name"], d1["vendor"], d1["product"], d1["alive"]) ==
          ("ZEMRO2 virtual keyboard", 0x1234, 0x5678, True), "uinput device %s" % d1)
    check(d1["keys"] == sorted([KEY["LEFTCTRL"], KEY["V"]]), "uinput keys %s" % d1["keys"])
    check(ev.libevdev_uinput_get_syspath(ui1) == ("/sys/devices/virtual/input/" + d1["sysname"]).encode(),
          "syspath %s" % ev.libevdev_uinput_get_syspath(ui1))
    node = os.path.join(s.input_dir, d1["node"])
    r = Reader(node)
    check(ev.libevdev_get_name(r.dev) == b"ZEMRO2 virtual keyboard", "virtual device's name")
    t0 = s.now()
    for t, c, v in [(EV_KEY, KEY["LEFTCTRL"], 1), (EV_KEY, KEY["V"], 1), (EV_KEY, KEY["Z"], 1),
                    (EV_SYN, SYN_REPORT, 0), (EV_KEY, KEY["V"], 0), (EV_KEY, KEY["LEFTCTRL"], 0),
                    (EV_SYN, SYN_REPORT, 0)]:
        check(ev.libevdev_uinput_write_event(ui1, t, c, v) == 0, "uinput write")
    t1 = s.now()
    got = s.wait_uinput_events(before, 7)
    check([g[1:] for g in got][:3] == [(EV_KEY, KEY["LEFTCTRL"], 1), (EV_KEY, KEY["V"], 1),
                                      (EV_KEY, KEY["Z"], 1)], "recorded %s" % got)
    check(all(t0 <= g[0] <= t1 for g in got), "uinput stamps outside the clock's window")
    seen = [e.tuple() for e in r.frame()]
    check(seen == [(EV_KEY, KEY["LEFTCTRL"], 1), (EV_KEY, KEY["V"], 1), (EV_SYN, SYN_REPORT, 0)],
          "reader of the virtual device saw %s (KEY_Z was never enabled)" % seen)
    check(len(r.frame()) == 3, "second frame")
    check(s.uinput_events(before + 1) == [], "second device got the first one's events")
    check(fcntl.ioctl(fd2, UI_GET_VERSION, b"\0" * 4) == struct.pack("i", 5), "UI_GET_VERSION")
    name = fcntl.ioctl(fd2, UI_GET_SYSNAME(32), b"\0" * 32).rstrip(b"\0").decode()
    check(name == s.uinput_devices()[before + 1]["sysname"], "UI_GET_SYSNAME %s" % name)
    ev.libevdev_uinput_destroy(ui1)
    os.close(fd1)
    rc = r.next()[0]
    check(rc == -errno.ENODEV and not os.path.lexists(node), "destroyed device: read %d, file %s" % (rc, os.path.lexists(node)))
    r.close()
    check(not s.uinput_devices()[before]["alive"], "destroyed device alive")
    # Closing without UI_DEV_DESTROY removes it too, as the kernel does.
    ev.libevdev_uinput_destroy(ui2)
    os.close(fd2)
    check(not s.uinput_devices()[before + 1]["alive"], "closed device alive")

    fd = os.open(s.uinput_path, os.O_RDWR)
    try:
        fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
        fcntl.ioctl(fd, UI_SET_KEYBIT, KEY["Q"])
        expect_errno(errno.EINVAL, fcntl.ioctl, fd, UI_DEV_CREATE)
        legacy = b"legacy keyboard".ljust(80, b"\0") + struct.pack("4HI", BUS_USB, 1, 2, 3, 0)
        legacy += b"\0" * (4 * 64 * 4)
        check(os.write(fd, legacy) == len(legacy), "uinput_user_dev write")
        fcntl.ioctl(fd, UI_DEV_CREATE)
        d = s.uinput_devices()[-1]
        check((d["name"], d["product"], d["keys"]) == ("legacy keyboard", 2, [KEY["Q"]]), "legacy %s" % d)
        os.write(fd, struct.pack("llHHi", 0, 0, EV_KEY, KEY["Q"], 1))
        check(s.wait_uinput_events(d["index"], 1)[0][1:] == (EV_KEY, KEY["Q"], 1), "legacy event")
        fcntl.ioctl(fd, UI_DEV_DESTROY)
    finally:
        os.close(fd)


CASES = [case_identity, case_events_and_clock, case_repeat, case_grab, case_unplug, case_refusals,
         case_broken_records, case_uinput]


def case_teardown(build):
    """Nothing stays mounted: after a clean exit, and after the daemon was
    killed with a descriptor still open."""
    s = StandIn(DEVICES[:1], build_dir=build)
    s.start()
    mount, tmp = s.mount_dir, s.tmp
    s.close()
    check(not _mounted(mount) and not os.path.exists(tmp), "left behind after close")
    s = StandIn(DEVICES[:1], build_dir=build)
    s.start()
    mount = s.mount_dir
    fd = os.open(s.input_dir + "/event0", os.O_RDONLY)
    s.proc.kill()
    s.proc.wait()
    s.close()
    check(not _mounted(mount), "mount left after the daemon was killed")
    try:
        os.close(fd)
    except OSError:
        pass  # the connection it belonged to is gone


def bench(build, n):
    """Emit -> wake-up of a libevdev reader in another process that sleeps in
    poll(), median and p99 over n events (one key event and its SYN_REPORT
    each, 2 ms apart): from the daemon's stamp and from the emit call."""
    import json
    with StandIn(DEVICES[:1], build_dir=build) as s:
        rfd, wfd = os.pipe()
        pid = os.fork()
        if pid == 0:
            status = 1
            try:
                os.close(rfd)
                r = Reader(s.input_dir + "/event0")
                os.write(wfd, b"r")
                woke, stamps = [], []
                while len(woke) < n:
                    r.poll(10)
                    t = s.now()
                    while True:
                        rc, e = r.next()
                        if rc != 0:
                            break
                        if e.type == EV_SYN:
                            woke.append(t)
                            stamps.append(e.t)
                os.write(wfd, json.dumps([woke, stamps]).encode())
                status = 0
            finally:
                os._exit(status)
        os.close(wfd)
        os.read(rfd, 1)
        s.wait_until(lambda: s.readers("event0") == 1, what="the reader")
        calls = []
        for i in range(n):
            calls.append(s.now())
            s.emit("event0", [(EV_KEY, KEY["A"], 1 - i % 2)])
            time.sleep(0.002)
        data = b""
        while True:
            chunk = os.read(rfd, 1 << 20)
            if not chunk:
                break
            data += chunk
        os.waitpid(pid, 0)
        woke, stamps = json.loads(data)

    def fig(xs):
        xs = sorted(xs)
        return "median %.3f ms, p99 %.3f ms, max %.3f ms" % (
            xs[len(xs) // 2] * 1e3, xs[int(len(xs) * 0.99) - 1] * 1e3, xs[-1] * 1e3)
    print("stand-in: %d events, reader in another process" % n)
    print("  daemon's stamp -> reader awake: " + fig([w - t for w, t in zip(woke, stamps)]))
    print("  emit() called  -> reader awake: " + fig([w - t for w, t in zip(woke, calls)]))


def main():
    args = sys.argv[1:]
    n = 0
    if args[:1] == ["--bench"]:
        n = int(args[1])
        args = args[2:]
    build = args[0] if args else None
    why = StandIn.unavailable(build)
    if why and "not built" in why:
        print("FAIL: " + why)
        return 1
    if why:
        print("SKIP: " + why)
        return SKIP
    shim = os.path.join(StandIn(build_dir=build).build_dir, "standin-shim.so")
    if shim not in os.environ.get("LD_PRELOAD", ""):
        # libevdev's grab and uinput calls need the shim in this process.
        os.environ["LD_PRELOAD"] = shim
        os.execv(sys.executable, [sys.executable] + sys.argv)
    if n:
        bench(build, n)
        return 0
    failed = 0
    with StandIn(DEVICES, build_dir=build) as s:
        for case in CASES:
            try:
                case(s)
                print("PASS " + case.__name__)
            except (AssertionError, OSError, StandInError) as e:
                failed += 1
                print("FAIL %s: %s" % (case.__name__, e))
    try:
        case_teardown(build)
        print("PASS case_teardown")
    except (AssertionError, OSError, StandInError) as e:
        failed += 1
        print("FAIL case_teardown: %s" % e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
