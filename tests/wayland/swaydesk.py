"""Test bench for the desktop program zemro2 on Wayland: a headless sway.

A `Session` is one compositor with what a desktop around the program has:
sway (wlroots' headless back end, pixman, one 1280 x 800 output, no
XWayland), a session bus of its own on which nothing starts by activation,
the notification daemon dunst, a virtual keyboard (one `wtype -` that lives
as long as the session, so that the seat never loses its keyboard and
clients see no keyboard come and go), and on request the panel waybar with
its tray. sway refuses to run as root, so the session and everything in it
run as an unprivileged user of their own (USER, made once with useradd -M)
through runuser; the bench itself stays root, which the input-device
stand-in needs.

The scenarios of one file share one session (`shared_session()`): starting
one costs a second or two. Each scenario has a `Desk` on it: a home of its
own for the program, its own folder of artifacts, and its processes, which
end with it. Leaving a scenario leaves no window and no tray item behind
(`Desk.close` checks), so the next one finds the session as it was.

What sway cannot see: the stand-in's uinput keyboard (it is no kernel
device), so what the program types is read in the stand-in's record.

For a scenario that records a key which the compositor binds itself, the
session's config binds BOUND_KEY (Super+F9) to a command that appends a line
to `Session.bound_log`: `Session.bound_runs()` counts them.

Settings, from the environment (CTest passes them; see wayland.cmake):
  ZEMRO2_NATIVE_BUILD_DIR    the native build folder: zemro2, the stand-in
  ZEMRO2_WAYLAND_ARTIFACTS   where logs and screenshots are kept
  ZEMRO2_WAYLAND_USER        the session's user (default zemro2wl)
"""

import atexit
import contextlib
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "x11"), str(HERE.parent / "standin"), str(HERE.parent / "evdev")]

import test_evdev_device as _evdev  # noqa: E402
import x11desk as x  # noqa: E402
import zemro2e2e as z  # noqa: E402
from standin import StandIn  # noqa: E402
from test_x11_tray import WATCHER, registered_items  # noqa: E402
from x11desk import Failure, check, log, stays, wait_for  # noqa: E402,F401

USER = os.environ.get("ZEMRO2_WAYLAND_USER", "zemro2wl")
PROGRAMS = ["sway", "swaymsg", "grim", "waybar", "wtype", "dunst", "dunstctl", "dbus-run-session", "runuser",
            "gdbus", "useradd", "convert", "identify"]
WIDTH, HEIGHT = 1280, 800
BAR_HEIGHT = 24
APP_ID = "zemro2"  # the program's Wayland app_id, from its desktop file name
BOUND_KEY = ("logo", "F9")  # wtype's names of the key that sway binds (Mod4+F9)
NOTIFICATIONS = "org.freedesktop.Notifications"

SWAY_CONFIG = """\
output HEADLESS-1 resolution {width}x{height}
xwayland disable
exec dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
exec env > {runtime}/session.env.part && mv {runtime}/session.env.part {runtime}/session.env
# A key the compositor keeps for itself, as desktops bind Super combinations.
bindsym Mod4+F9 exec echo Mod4+F9 >> {bound_log}
"""

# A session bus like the standard one, but with no service directories: a
# service that nobody started is not started on demand (at-spi, a second
# notification daemon), so nothing outlives the session.
BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={runtime}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

BAR_CONFIG = {"layer": "top", "position": "top", "height": BAR_HEIGHT, "modules-left": [], "modules-center": [],
              "modules-right": ["tray"], "tray": {"icon-size": 16, "spacing": 4}}

# Each notification on its own (a second one with the same text is not
# folded into the first), below the panel; one without a timeout of its own
# stays until the bench closes it.
DUNST_CONFIG = """\
[global]
    font = DejaVu Sans 9
    origin = top-right
    offset = 10x{offset}
    width = 360
    stack_duplicates = false
    show_indicators = false
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
"""


class Picture:
    """A screenshot's pixels, through ImageMagick's raw RGB."""

    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True, text=True,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                                   check=True).stdout
        if len(self.data) != self.width * self.height * 3:
            raise Failure(f"{path}: {len(self.data)} bytes of RGB for {self.width} x {self.height}")

    def pixel(self, px, py):
        i = (py * self.width + px) * 3
        return tuple(self.data[i:i + 3])

    def region(self, left, top, width, height):
        """The (r, g, b) of every pixel of a rectangle, clipped to the picture."""
        return [self.pixel(px, py) for py in range(max(0, top), min(self.height, top + height))
                for px in range(max(0, left), min(self.width, left + width))]


def missing_programs():
    return [p for p in PROGRAMS if not shutil.which(p)]


def unavailable():
    """Why the bench cannot run here, or None (then the file exits 77)."""
    missing = missing_programs()
    if missing:
        return "missing " + ", ".join(missing)
    return StandIn.unavailable(os.environ.get("ZEMRO2_NATIVE_BUILD_DIR"))


def ensure_user():
    """The session's user, made the first time: no home folder, no login."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        r = subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                            "-c", "ZEMRO2 Wayland test bench", USER], capture_output=True, text=True)
        # Another bench may have made it meanwhile (9: the name is taken).
        if r.returncode not in (0, 9):
            raise Failure(f"useradd {USER} ended with {r.returncode}: {r.stderr.strip()}")
        return pwd.getpwnam(USER)


def artifacts_root():
    art = os.environ.get("ZEMRO2_WAYLAND_ARTIFACTS")
    return Path(art) if art else Path("wayland-artifacts")


def children(pid):
    """The direct children of a process."""
    out = []
    with contextlib.suppress(OSError):
        for task in Path(f"/proc/{pid}/task").iterdir():
            with contextlib.suppress(OSError):
                out += [int(c) for c in (task / "children").read_text().split()]
    return out


class UserProcess(subprocess.Popen):
    """A process started as the session's user through runuser. Signals go
    to the process that runuser started (runuser then reaps it, closes its
    PAM session and ends with its status), not to runuser, which would end
    and leave its child to init."""

    def send_signal(self, sig):
        if self.poll() is not None:
            return
        target = children(self.pid)
        with contextlib.suppress(ProcessLookupError):
            os.kill(target[0] if target else self.pid, sig)


class Session(z.World):
    """sway, its bus, dunst, a virtual keyboard and, on request, waybar;
    entered and left as a scenario's world, with a close of its own."""

    def __init__(self, name):
        self.name = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        self.procs = []
        self.bar = None
        self.tmp = None
        self.runtime = None

    # -- start and end -----------------------------------------------------

    def _start(self):
        user = ensure_user()
        self.uid, self.gid = user.pw_uid, user.pw_gid
        self.build = x.build_dir()
        self.artifacts = artifacts_root() / f"{self.name}.session"
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True)
        # The user reaches its files through this folder: 755, owned by root.
        self.tmp = Path(tempfile.mkdtemp(prefix=f"zemro2-wayland-{self.name}-"))
        self.tmp.chmod(0o755)
        self.runtime = self.tmp / "run"
        self.home = self.tmp / "home"
        for d in (self.runtime, self.home):
            d.mkdir(mode=0o700)
            os.chown(d, self.uid, self.gid)
        self.bound_log = self.runtime / "bound-keys"
        files = {"sway.config": SWAY_CONFIG.format(width=WIDTH, height=HEIGHT, runtime=self.runtime,
                                                   bound_log=self.bound_log),
                 "bus.conf": BUS_CONFIG.format(runtime=self.runtime),
                 "bar.json": json.dumps(BAR_CONFIG),
                 "dunstrc": DUNST_CONFIG.format(offset=BAR_HEIGHT + 10)}
        for name, text in files.items():
            (self.tmp / name).write_text(text)
            (self.tmp / name).chmod(0o644)

        base = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.runtime),
                "LANG": "C.UTF-8", "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway",
                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                # GTK (waybar) would look for the accessibility bus.
                "NO_AT_BRIDGE": "1"}
        t0 = time.monotonic()
        self.sway = self._spawn(["dbus-run-session", f"--config-file={self.tmp / 'bus.conf'}", "--",
                                 "sway", "-c", self.tmp / "sway.config"], self.artifacts / "sway.log", base)
        env_file = self.runtime / "session.env"
        wait_for(lambda: env_file.exists() or self.sway.poll() is not None, 20, "sway to start")
        if self.sway.poll() is not None:
            raise Failure(f"sway ended with {self.sway.returncode}; see {self.artifacts / 'sway.log'}")
        learned = dict(line.split("=", 1) for line in env_file.read_text().splitlines() if "=" in line)
        keep = ("WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "DBUS_SESSION_BUS_ADDRESS")
        self.env = {**base, **{k: learned[k] for k in keep if k in learned}}
        check(all(k in self.env for k in keep), "sway's session has a display, its socket and a bus")
        wait_for(lambda: any(o.get("name") == "HEADLESS-1" for o in self.swaymsg("-t", "get_outputs")), 10,
                 "sway's output")

        self.dunst = self.spawn(["dunst", "-conf", self.tmp / "dunstrc", "-print"], "dunst")
        wait_for(lambda: x.bus_name_taken(self, NOTIFICATIONS), 20, "dunst on the bus")
        # The seat's keyboard for the whole session; keys go in with wtype -k.
        self.keyboard = self.spawn(["wtype", "-"], "keyboard", stdin=subprocess.PIPE)
        wait_for(lambda: self.seat_has_keyboard(), 10, "the virtual keyboard on the seat")
        log(f"[{self.name}] sway {self.env['WAYLAND_DISPLAY']} as {USER}, up after {time.monotonic() - t0:.1f} s, "
            f"folder {self.tmp}")

    def seat_has_keyboard(self):
        return any(i.get("type") == "keyboard" for i in self.swaymsg("-t", "get_inputs"))

    def close(self):
        """Ends waybar, dunst and the keyboard, then sway; the session bus
        goes with dbus-run-session. A process of the session that is still
        there after that (one that sway started, with its runtime folder)
        is ended by its id."""
        if self.tmp is None:
            return
        keyboard = getattr(self, "keyboard", None)
        if keyboard is not None and keyboard.stdin:
            with contextlib.suppress(OSError):
                keyboard.stdin.close()
        for p in reversed(self.procs):
            if p.poll() is None:
                with contextlib.suppress(Exception):
                    p.terminate()
        for p in self.procs:
            with contextlib.suppress(Exception):
                p.wait(timeout=5)
        sway = getattr(self, "sway", None)
        if sway is not None and sway.poll() is None:
            with contextlib.suppress(Exception):
                self.swaymsg("exit", check_rc=False)
            try:
                sway.wait(timeout=10)
            except subprocess.TimeoutExpired:
                sway.terminate()
        with contextlib.suppress(Failure):
            wait_for(lambda: not self.session_pids(), 5, "the session's processes to end")
        for pid in self.session_pids():
            log(f"[{self.name}] ending {pid}, left over from the session")
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for p in self.procs + ([sway] if sway is not None else []):
            if p.poll() is None:
                p.kill()
            with contextlib.suppress(Exception):
                p.wait(timeout=5)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None

    def session_pids(self):
        """The processes of this session: the user's, with its runtime folder
        in their environment."""
        if self.runtime is None:
            return []
        mark = f"XDG_RUNTIME_DIR={self.runtime}".encode()
        found = []
        for proc in Path("/proc").glob("[0-9]*"):
            with contextlib.suppress(OSError):
                if proc.stat().st_uid == self.uid and mark in proc.joinpath("environ").read_bytes().split(b"\0"):
                    found.append(int(proc.name))
        return found

    # -- processes as the session's user ---------------------------------

    def _argv(self, argv, env):
        """runuser with exactly `env` (a variable set to None is left out)."""
        return ["runuser", "-u", USER, "--", "env", "-i", *[f"{k}={v}" for k, v in env.items() if v is not None],
                *[str(a) for a in argv]]

    def _spawn(self, argv, logfile, env, **kw):
        out = open(logfile, "ab")
        p = UserProcess(self._argv(argv, env), stdin=kw.pop("stdin", subprocess.DEVNULL),
                        stdout=kw.pop("stdout", out), stderr=out, cwd=self.tmp, **kw)
        out.close()
        return p

    def spawn(self, argv, name, env=None, folder=None, **kw):
        """Starts a process of the session as its user; its output goes to
        NAME.out in `folder` (the session's artifacts by default)."""
        p = self._spawn(argv, (folder or self.artifacts) / f"{name}.out", {**self.env, **(env or {})}, **kw)
        self.procs.append(p)
        return p

    def run(self, argv, timeout=30, env=None, check_rc=True):
        r = subprocess.run(self._argv(argv, {**self.env, **(env or {})}), capture_output=True, text=True,
                           timeout=timeout, cwd=self.tmp)
        if check_rc and r.returncode != 0:
            raise Failure(f"{argv[0]} ended with {r.returncode}: {r.stderr.strip()}")
        return r

    def program(self, name):
        path = self.build / name
        if not path.exists():
            raise Failure(f"{path} is missing: build the native folder with the desktop program")
        return str(path)

    # -- the compositor ----------------------------------------------------

    def swaymsg(self, *args, check_rc=True):
        r = self.run(["swaymsg", "-r", *args], check_rc=check_rc)
        return json.loads(r.stdout) if r.stdout.strip() else None

    def windows(self):
        """Every window sway manages, as a dict: name, app_id, pid, visible,
        focused, floating, scratchpad (in sway's scratchpad), workspace and
        rect (x, y, width, height, frame included)."""
        found = []

        def walk(node, workspace, floating):
            if node["type"] == "workspace":
                workspace = node["name"]
            if node["type"] in ("con", "floating_con") and not node["nodes"] and not node["floating_nodes"]:
                r = node["rect"]
                found.append({"name": node.get("name"), "app_id": node.get("app_id"), "pid": node.get("pid"),
                              "visible": bool(node.get("visible")), "focused": node.get("focused"),
                              "floating": floating or node["type"] == "floating_con",
                              "scratchpad": workspace == "__i3_scratch", "workspace": workspace,
                              "rect": (r["x"], r["y"], r["width"], r["height"])})
            for child in node.get("nodes", []):
                walk(child, workspace, False)
            for child in node.get("floating_nodes", []):
                walk(child, workspace, True)

        walk(self.swaymsg("-t", "get_tree"), None, False)
        return found

    def window(self, name, app_id=APP_ID):
        """The window of that title (and app_id) that shows on the screen,
        or None."""
        for w in self.windows():
            if w["name"] == name and (app_id is None or w["app_id"] == app_id) and w["visible"] \
                    and not w["scratchpad"]:
                return w
        return None

    def focus(self, title, app_id=APP_ID):
        """Gives a window the keyboard focus, as a click on it would (and
        raises it, when it floats); waits until sway reports it focused."""
        self.swaymsg(f'[app_id="{app_id}" title="^{re.escape(title)}$"] focus')
        return wait_for(lambda: (lambda v: v if v and v["focused"] else None)(self.window(title, app_id)), 10,
                        f"{title} to have the focus")

    def screenshot(self, path):
        """The whole output as PNG, through grim; grim runs as the session's
        user and writes to its standard output."""
        r = subprocess.run(self._argv(["grim", "-"], self.env), capture_output=True, timeout=30, cwd=self.tmp)
        if r.returncode != 0 or not r.stdout.startswith(b"\x89PNG"):
            raise Failure(f"grim ended with {r.returncode}: {r.stderr.decode(errors='replace').strip()}")
        Path(path).write_bytes(r.stdout)
        log(f"  screenshot {path}")
        return Path(path)

    def key(self, *names, mods=()):
        """Presses and lets go of keys (xkb keysym names) in the focused
        window, with wtype's modifiers (shift, ctrl, alt, logo) held."""
        argv = ["wtype"]
        for m in mods:
            argv += ["-M", m]
        for n in names:
            argv += ["-k", n]
        for m in reversed(mods):
            argv += ["-m", m]
        self.run(argv)

    def bound_runs(self):
        """How often sway has run the command bound to BOUND_KEY."""
        return len(self.bound_log.read_text().splitlines()) if self.bound_log.exists() else 0

    # -- the panel and its tray ------------------------------------------

    def start_bar(self):
        """waybar with a tray: its StatusNotifierWatcher and host on the bus."""
        check(self.bar is None or self.bar.poll() is not None, "no panel runs yet")
        self.bar = self.spawn(["waybar", "-c", self.tmp / "bar.json"], "waybar")
        wait_for(self.host_registered, 20, "waybar's tray host")
        return self.bar

    def stop_bar(self):
        if self.bar is not None and self.bar.poll() is None:
            self.bar.terminate()
            self.bar.wait(timeout=10)
        self.bar = None
        wait_for(lambda: not x.bus_name_taken(self, WATCHER), 10, "the tray's watcher to leave the bus")

    def host_registered(self):
        return x.bus_name_taken(self, WATCHER) and "true" in x.dbus_property(
            self, WATCHER, "/StatusNotifierWatcher", WATCHER, "IsStatusNotifierHostRegistered")

    def items(self):
        """The items that the watcher lists, as service/path."""
        return registered_items(self) if x.bus_name_taken(self, WATCHER) else []

    # -- notifications -------------------------------------------------

    NOTE = re.compile(r"^\{\n\tappname: '(.*?)'\n\tsummary: '(.*?)'\n\tbody: '(.*?)'\n\ticon: .*?^\tid: (\d+)$",
                      re.M | re.S)

    def notifications(self):
        """Every notification that dunst was given, in order, as (id,
        appname, summary, body), from what dunst prints of each (-print). A
        notification that replaces an earlier one (the same id) is listed
        again: dunst's history would keep only the last."""
        text = (self.artifacts / "dunst.out").read_text(errors="replace")
        return [(int(m[4]), m[1], m[2], m[3]) for m in self.NOTE.finditer(text)]

_shared = {}


def shared_session(name):
    """The file's session, made at the first call and ended when the file's
    process ends."""
    if name not in _shared:
        session = Session(name).__enter__()
        _shared[name] = session
        atexit.register(session.close)
    return _shared[name]


class Desk:
    """One scenario on a session: a home of its own for the program (owned
    by the session's user), its artifacts, and its processes. Offers what
    x11desk.App and the tray helpers of test_x11_tray use of an X desk."""

    def __init__(self, session, name):
        self.session = session
        self.name = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        self.procs = []
        self.tmp = None

    def __enter__(self):
        s = self.session
        self.build = s.build
        self.artifacts = artifacts_root() / self.name
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True)
        self.tmp = Path(tempfile.mkdtemp(prefix=f"{self.name}-", dir=s.tmp))
        self.tmp.chmod(0o755)
        self.home = self.tmp / "home"
        self.config = self.home / ".config"
        self.config.mkdir(parents=True)
        self.env = {**s.env, "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.config)}
        self.mark = len(s.notifications())
        log(f"[{self.name}] on {s.name}, folder {self.tmp}")
        return self

    def __exit__(self, kind, *exc):
        if kind is not None and self.tmp is not None:
            # What the screen showed when the scenario failed.
            with contextlib.suppress(Exception):
                self.screenshot("failure")
        self.close()
        return False

    def close(self):
        if self.tmp is None:
            return
        z.ask_to_end(self.procs)
        z.end_processes(self.procs)
        # The next scenario finds the session as this one found it.
        with contextlib.suppress(Exception):
            wait_for(lambda: not [w for w in self.session.windows() if w["app_id"] == APP_ID], 10,
                     "the program's windows to go")
            wait_for(lambda: not self.session.items(), 10, "the program's tray item to go")
            self.session.run(["dunstctl", "close-all"])
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None

    # -- what x11desk.App and the tray helpers use ---------------------

    def _give_home(self):
        """What the bench wrote into the home (the key map) becomes the
        user's, so that the program can rewrite it."""
        for d, _, files in os.walk(self.home):
            os.chown(d, self.session.uid, self.session.gid)
            for f in files:
                os.chown(os.path.join(d, f), self.session.uid, self.session.gid)

    def spawn(self, argv, name, env=None, **kw):
        self._give_home()
        p = self.session.spawn(argv, name, env={**self.env, **(env or {})}, folder=self.artifacts, **kw)
        self.procs.append(p)
        return p

    def run(self, argv, timeout=30, env=None, check_rc=True):
        self._give_home()
        return self.session.run(argv, timeout=timeout, env={**self.env, **(env or {})}, check_rc=check_rc)

    def program(self, name):
        return self.session.program(name)

    # -- the screen --------------------------------------------------------

    def screenshot(self, name, showing=()):
        """NAME.png in the artifacts. With `showing` (window titles), taken
        once sway has settled each of these windows (the same place before
        and after the picture) and the picture shows it drawn: a window
        that sway has just mapped may not be on the screen yet."""
        path = self.artifacts / f"{name}.png"
        if not showing:
            return self.session.screenshot(path)

        def taken():
            before = [self.window(title) for title in showing]
            if not all(before):
                return None
            self.session.screenshot(path)
            after = [self.window(title) for title in showing]
            if [v["rect"] for v in before] != [v and v["rect"] for v in after]:
                return None
            picture = Picture(path)
            ground = picture.pixel(1, picture.height - 2)  # the desktop's own colour, in a corner
            for v in after:
                pixels = picture.region(*v["rect"])
                if sum(1 for p in pixels if p == ground) > len(pixels) // 20:
                    return None
            return path
        return wait_for(taken, 10, f"{', '.join(showing)} drawn on the screen")

    def window(self, name, app_id=APP_ID):
        return self.session.window(name, app_id)

    def notes_since(self):
        """The notifications of this scenario: (id, appname, summary, body)."""
        return self.session.notifications()[self.mark:]


def run(scenarios):
    """The command line of a scenario file: skipped (77) where the bench
    cannot run."""
    if "--list" not in sys.argv:
        why = unavailable()
        if why:
            print(f"skipped: {why}")
            return z.SKIP
    return z.run_scenarios(scenarios)


class Bench(_evdev.Bench):
    """The evdev bench of test_evdev_device on a sway session: the
    stand-in with the two-node receiver and the user's keyboard, and the
    program with its key map, as the session's user. The stand-in's folder
    is opened to that user (755); its files answer anyone."""

    def __init__(self, session, name, devices=(*_evdev.RECEIVER, _evdev.KEYBOARD)):
        super().__init__(name, devices)
        self.session = session
        self.extra_env = {}  # for the program, besides the stand-in's

    def env(self, **more):
        return super().env(**{**self.extra_env, **more})

    def __enter__(self):
        self.desk = Desk(self.session, self.name).__enter__()
        try:
            self.s = StandIn(self.devices, build_dir=str(self.desk.build)).__enter__()
            os.chmod(self.s.tmp, 0o755)
        except BaseException:
            self.desk.__exit__(None, None, None)
            raise
        self.app = x.App(self.desk)
        self.layout = self.desk.tmp / "keyboard"
        self.layout.write_text(_evdev.US)
        self.layout.chmod(0o644)
        return self

    def __exit__(self, *exc):
        try:
            self.desk.__exit__(*exc)
        finally:
            self.s.__exit__(*exc)
        return False
