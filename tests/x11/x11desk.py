"""Test bench for the desktop program zemro2 on a virtual X server, no Wine.

A `Desk` is one scenario's world: an Xvfb display of its own, started with
-noreset (without it the server resets its keymap whenever its last client
leaves), a temporary home with the XDG folders, and every process that it
starts. Leaving the `with` block ends all of it.

Everything that waits polls its condition with a deadline; nothing sleeps a
fixed time to let the program catch up.

Settings, from the environment (CTest passes them; see x11.cmake):
  ZEMRO2_NATIVE_BUILD_DIR   the native build folder: zemro2, xkeys, marker
  ZEMRO2_X11_ARTIFACTS      where logs and screenshots are kept
  ZEMRO2_E2E_DISPLAYS       range of X display numbers to try, e.g. "180-199"
"""

import contextlib
import os
import re
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import zemro2e2e as z  # noqa: E402

from zemro2e2e import Failure, check, log, stays, wait_for  # noqa: E402,F401

CAPTION = "ZEMRO2 (QX-7T/ЛВ)"
HINT = "ZEMRO2 (QX-7T)\nВерсия программы: 1"
# The hot key of each slot: slots 0-4 A-E, 5-13 1-9, 14 F, 15 0, 16-31 G-V.
SLOT_KEYS = "ABCDE123456789F0GHIJKLMNOPQRSTUV"


def chord(slot):
    return "ctrl+alt+shift+" + SLOT_KEYS[slot].lower()


def now_us():
    return time.monotonic_ns() // 1000


def build_dir():
    d = os.environ.get("ZEMRO2_NATIVE_BUILD_DIR")
    if not d:
        raise Failure("set ZEMRO2_NATIVE_BUILD_DIR to the native build folder (with zemro2 and xkeys)")
    return Path(d).resolve()


class Desk(z.World):
    """Xvfb, a home of its own and the processes of one scenario."""

    def __init__(self, name, bus=False, screen=None):
        self.name = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        self.bus = bus
        self.screen = screen  # "WIDTHxHEIGHT" instead of Xvfb's default
        self.build = build_dir()
        self.procs = []

    def _start(self):
        self._folders("zemro2-x11", "ZEMRO2_X11_ARTIFACTS", "x11-artifacts")
        self.home = self.tmp / "home"
        self.config = self.home / ".config"
        self.runtime = self.tmp / "run"
        for d in (self.home, self.runtime):
            d.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "LC_ALL",
                            "QT_SCALE_FACTOR", "SESSION_MANAGER")}
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.config), XDG_RUNTIME_DIR=str(self.runtime),
                   LANG="C.UTF-8", QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        if self.bus:
            if not env.get("DBUS_SESSION_BUS_ADDRESS"):
                raise Failure("this scenario needs its own session bus: run it under dbus-run-session")
        else:
            # No bus at all, and none started on demand for the display.
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.tmp}/no-bus"
        self.env = env
        self.xvfb, self.display = z.start_xvfb(self.logfile, extra=["-noreset"], screen=self.screen or "1024x768")
        self.env["DISPLAY"] = f":{self.display}"
        log(f"[{self.name}] display :{self.display}, folder {self.tmp}")
        self._watch_requests()

    def _watch_requests(self):
        """Every client's key grabs and window maps, as the server takes
        them: whether a program has claimed its keys is seen here, without a
        test grab of our own, which could take a key from under it."""
        self.requests = []  # (kind, monotonic µs)
        rec = self.spawn([self.program("xkeys"), "record"], "record", stdout=subprocess.PIPE, text=True, bufsize=1)
        check(rec.stdout.readline().strip() == "ready", "the RECORD extension watches the requests")

        def read():
            for line in rec.stdout:
                f = line.split()
                if len(f) == 3 and f[2].startswith("us="):
                    self.requests.append((f[0], int(f[2][3:])))
        threading.Thread(target=read, daemon=True).start()

    def grabs_settled(self, since_us, quiet_ms=300, timeout=30):
        """Waits for key grabs after `since_us` (monotonic µs) and then
        `quiet_ms` without any."""
        def settled():
            grabs = [t for kind, t in self.requests if kind == "grab" and t > since_us]
            return grabs and now_us() - grabs[-1] > quiet_ms * 1000
        wait_for(settled, timeout, "a program's key grabs", interval=0.02)

    def close(self):
        if self.tmp is None:
            return
        # Asked to end first: the program takes its grabs and lock along.
        z.ask_to_end(self.procs)
        self._end()

    # -- processes -------------------------------------------------------

    def program(self, name):
        path = self.build / name
        if not path.exists():
            raise Failure(f"{path} is missing: build the native folder with the desktop program")
        return str(path)

    def spawn(self, argv, name, env=None, **kw):
        """Starts a process of the scenario; its output goes to the
        artifacts as NAME.out."""
        out = open(self.artifacts / f"{name}.out", "ab")
        p = subprocess.Popen([str(a) for a in argv], env={**self.env, **(env or {})}, stdin=subprocess.DEVNULL,
                             stdout=kw.pop("stdout", out), stderr=out, **kw)
        out.close()
        self.procs.append(p)
        return p

    def run(self, argv, timeout=30, env=None, check_rc=True):
        r = subprocess.run([str(a) for a in argv], env={**self.env, **(env or {})}, capture_output=True,
                           text=True, timeout=timeout)
        if check_rc and r.returncode != 0:
            raise Failure(f"{argv[0]} ended with {r.returncode}: {r.stderr.strip()}")
        return r

    def play(self, *chords, hold=None):
        """Presses chords through XTEST; returns (pressed, released) for each
        chord: the monotonic times of its key's press and of its last
        release, in microseconds."""
        argv = [self.program("xkeys"), "play"] + (["--hold", str(hold)] if hold else []) + list(chords)
        out = self.run(argv, timeout=60).stdout
        pressed = [int(m[1]) for m in re.finditer(r"^pressed \S+ us=(\d+)", out, re.M)]
        released = [int(m[1]) for m in re.finditer(r"^released \S+ us=(\d+)", out, re.M)]
        return list(zip(pressed, released))

    def probe(self, chord_name):
        return self.run([self.program("xkeys"), "probe", chord_name]).stdout.strip()

    def window_manager(self, windows):
        """Openbox, which keeps the root's _NET_ACTIVE_WINDOW and
        _NET_CLIENT_LIST; waits until it manages the `windows` (ids) that
        are there. Started after them: a window mapped while openbox starts
        can be left unmanaged, and unmapped."""
        self.spawn(["openbox", "--sm-disable"], "openbox")

        def managed():
            out = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check_rc=False).stdout
            return all(hex(w) in out for w in windows)
        wait_for(managed, 20, "the window manager to manage the windows")

    def grab(self, chord_name):
        """Another program that holds the chord as its hot key."""
        p = self.spawn([self.program("xkeys"), "grab", chord_name], "holder", stdout=subprocess.PIPE)
        line = p.stdout.readline().decode().strip()
        check(line == "grabbed", f"another client holds {chord_name}")
        return p

    # -- the screen ------------------------------------------------------

    def screenshot(self, name):
        path = self.artifacts / f"{name}.png"
        self.run(["import", "-window", "root", path])
        return path

    def pixel(self, shot, x, y):
        """(r, g, b) of one pixel of a screenshot."""
        out = self.run(["convert", shot, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"]).stdout
        m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
        return tuple(int(v) for v in m.groups())

    def windows(self):
        """(id, name, width, height, x, y) of every named window."""
        out = self.run(["xwininfo", "-root", "-tree"]).stdout
        rows = []
        for m in re.finditer(r"^\s+(0x[0-9a-f]+) \"(.*)\":.*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$",
                             out, re.M):
            rows.append((int(m[1], 16), m[2], int(m[3]), int(m[4]), int(m[5]), int(m[6])))
        return rows

    def window(self, name):
        """The viewable window of that name, or None."""
        for row in self.windows():
            if row[1] == name and self.viewable(row[0]):
                return row
        return None

    def viewable(self, wid):
        out = self.run(["xwininfo", "-id", hex(wid)], check_rc=False).stdout
        return "IsViewable" in out

    def prop(self, wid, name):
        return self.run(["xprop", "-id", hex(wid), name]).stdout


def dbus_call(desk, service, path, method, *args):
    """gdbus call on the session bus; its printed answer."""
    return desk.run(["gdbus", "call", "--session", "-d", service, "-o", path, "-m", method, "--", *args]).stdout


def dbus_property(desk, service, path, interface, name):
    return dbus_call(desk, service, path, "org.freedesktop.DBus.Properties.Get", interface, name)


def bus_name_taken(desk, name):
    return "true" in dbus_call(desk, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.NameHasOwner", name)


class App:
    """zemro2 with its key map in the desk's configuration folder."""

    def __init__(self, desk):
        self.desk = desk
        self.folder = desk.config / "zemro2"
        self.ini = self.folder / "ZEMRO2.ini"
        self.proc = None
        self.out = None

    def write_ini(self, sections):
        self.folder.mkdir(parents=True, exist_ok=True)
        self.ini.write_bytes(z.ini_bytes(sections))

    def ini_text(self):
        return self.ini.read_bytes().decode("cp1251") if self.ini.exists() else None

    def ini_complete(self):
        text = self.ini_text()
        return bool(text) and re.search(r"\[KEY_32\][^\[]*BREAK=-{64}", text) is not None

    def start(self, *args, env=None, name="zemro2", program=None):
        self.out = self.desk.artifacts / f"{name}.out"
        self.out.unlink(missing_ok=True)
        self.started_us = now_us()
        self.proc = self.desk.spawn([program or self.desk.program("zemro2"), *args], name, env=env)
        return self.proc

    def started(self, last_chord=chord(31), timeout=30):
        """Waits until start-up has rewritten the key map and claimed its
        hot keys, the last slot's among them."""
        wait_for(self.ini_complete, timeout, "the key map to be written")
        self.desk.grabs_settled(self.started_us, timeout=timeout)
        check(self.desk.probe(last_chord) == "held", f"zemro2 claims {last_chord}")
        check(self.proc.poll() is None, "zemro2 runs")

    def output(self):
        return self.out.read_text(errors="replace") if self.out and self.out.exists() else ""

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=10)

    def zombies(self):
        """Children of the program that ended and were not reaped."""
        found = []
        for stat in Path("/proc").glob("[0-9]*/stat"):
            with contextlib.suppress(OSError):
                fields = stat.read_text().rsplit(")", 1)[1].split()
                if fields[0] == "Z" and int(fields[1]) == self.proc.pid:
                    found.append(int(stat.parent.name))
        return found


class Logger:
    """A window with the keyboard focus that logs every key event."""

    LINE = re.compile(r"^(down|up) sym=(\S+) code=(\d+) state=0x([0-9a-f]+) t=\d+ us=(\d+)$", re.M)

    def __init__(self, desk, wm_class=None):
        """With `wm_class`, the window has that WM_CLASS and logs to a file
        of its own."""
        self.desk = desk
        self.path = desk.tmp / (f"keys-{wm_class}.log" if wm_class else "keys.log")
        desk.spawn([desk.program("xkeys"), "log", self.path, f"zemro2-test-{wm_class or 'logger'}",
                    *([wm_class] if wm_class else [])], f"logger-{wm_class}" if wm_class else "logger")
        wait_for(lambda: self.path.exists() and "ready" in self.path.read_text(), 20, "the key logger's focus")
        self.window = int(re.search(r"ready window=(0x[0-9a-f]+)", self.path.read_text())[1], 16)

    def clear(self):
        self.path.write_bytes(b"")

    def focus(self):
        """Clears the log and gives the logging window the keyboard focus
        again (after another window had it)."""
        self.clear()
        self.desk.run(["xdotool", "windowfocus", "--sync", str(self.window)])

    def activate(self):
        """Clears the log and asks the window manager to make the window the
        active one, as a click on it would."""
        self.clear()
        self.desk.run(["xdotool", "windowactivate", "--sync", str(self.window)])

    def wait_ungrab(self, timeout=10):
        """Waits until another client that held the whole keyboard while
        this window had the focus lets go of it."""
        wait_for(lambda: "focus-in mode=ungrab" in self.path.read_text(), timeout, "the keyboard to be let go of")

    def events(self):
        """(direction, keysym name, state, monotonic µs) in order."""
        return [(m[1], m[2], int(m[4], 16), int(m[5])) for m in self.LINE.finditer(self.path.read_text())]

    def typed(self, skip=0):
        """(direction, keysym name, state) in order, without the first
        `skip` events."""
        return [e[:3] for e in self.events()][skip:]

    def wait_typed(self, count, skip=0, timeout=10, what="the typed keys"):
        wait_for(lambda: len(self.events()) >= skip + count, timeout, what)
        return self.typed(skip)


def settled(count, quiet=0.5, timeout=10, what="the typing to end"):
    """Waits until count() has not changed for `quiet` seconds: the last
    play of a held button comes 150 ms after the repeat that made it."""
    last = [None, 0.0]

    def quiet_now():
        n, now = count(), time.monotonic()
        if n != last[0]:
            last[:] = [n, now]
        return now - last[1] >= quiet
    wait_for(quiet_now, timeout, what)


# The key map editor, as the keyboard reaches it. The Tab key goes through
# its controls in this order; the fields of a row are passed over while no
# row is selected.
EDITOR = "ZEMRO2 - Настройка кнопок"
# The time and keys of a long press are hidden unless the row has one, and
# "Изменить…" (between the tabs and "Для программы…") unless a layout's
# tab is on show.
EDITOR_TABS = ["pages", "add_layout", "table", "comment", "record", "ctrl", "alt", "shift", "win", "key", "command",
               "browse", "test", "delay", "hold", "switch", "preset", "apply", "save", "cancel"]
ROW_FIELDS = EDITOR_TABS[3:16]


def editor_in_front(desk, timeout=20):
    """Waits until the editor shows and has the keyboard focus; its window."""
    win = wait_for(lambda: desk.window(EDITOR), timeout, "the key map editor")
    wait_for(lambda: desk.run(["xdotool", "getwindowfocus"]).stdout.strip() == str(win[0]), 10,
             "the editor to have the focus")
    return win


def keys(desk, *names):
    """Key presses through XTEST, into the window that has the focus."""
    desk.run(["xdotool", "key", "--delay", "60", *names])


def tabs(start, to, row=True):
    """The Tab presses from one control of the editor to another."""
    order = [c for c in EDITOR_TABS if row or c not in ROW_FIELDS]
    return ["Tab"] * (order.index(to) - order.index(start))


def section(text, name):
    """The lines of one section of a key map."""
    m = re.search(rf"^\[{name}\]\r?\n(.*?)(?=^\[|\Z)", text, re.M | re.S)
    return m[1].splitlines() if m else None


# What a window sees of one remote button: the chord's modifiers go down
# and up (its key is the program's), long before the playback.
CHORD_EVENTS = 6


def run(scenarios, bus=False):
    """The command line of a scenario file (see zemro2e2e.run_scenarios). A
    file whose scenarios need a session bus runs itself under
    dbus-run-session when there is none."""
    if bus and "--list" not in sys.argv and not os.environ.get("ZEMRO2_X11_OWN_BUS"):
        os.environ["ZEMRO2_X11_OWN_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    return z.run_scenarios(scenarios)
