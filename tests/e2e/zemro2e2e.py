"""Test bench for driving the real ZEMRO2.exe under Wine in a virtual X server.

A `Bench` is one scenario's world: its own Xvfb display, a clean wineserver
on the run's shared prefix (global atoms and the tray live in the wineserver,
so every scenario starts without them), a temporary folder, and every process
that it starts. Leaving the `with` block ends all of it.

Everything that waits polls its condition with a deadline; nothing sleeps a
fixed time to let the program catch up.

Settings, from the environment (CTest passes them; see e2e.cmake):
  ZEMRO2_WIN_BUILD_DIR   the Windows build folder: ZEMRO2.exe and the helpers
  ZEMRO2_E2E_PREFIX      the Wine prefix of this run (created once)
  ZEMRO2_E2E_ARTIFACTS   where screenshots and logs are kept
  ZEMRO2_E2E_DISPLAYS    range of X display numbers to try, e.g. "50-59"
  ZEMRO2_UPDATE_HOST     the update server host, when not the one in the
                         Windows build's CMakeCache.txt
"""

import contextlib
import http.server
import os
import re
import select
import shutil
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
APP_TITLE = "ZEMRO2"
MAIN_CAPTION = "ZEMRO2 (QX-7T/ЛВ)"
HINT = "ZEMRO2 (QX-7T)\nВерсия программы: 1"
GUARD_TEXT = ("Программа уже запущена или завершена некорректно!\n"
              "Если программа не запущена - завершите сеанс пользователя и повторите снова.")
# The tray menu's items, in the order the menu lists them.
MENU_RESTORE = "Восстановить"
MENU_SETUP = "Настроить кнопки…"
MENU_UPDATE = "Обновить"
MENU_EXIT = "Выход"
MENU_ITEM_HEIGHT = 17   # Wine's menu item with the default font, in pixels
MENU_BORDER = 3


class Failure(AssertionError):
    pass


_T0 = time.monotonic()


def log(msg):
    print(f"{time.monotonic() - _T0:7.2f} {msg}", flush=True)


def check(cond, what):
    """Records one checked fact; raises Failure when it does not hold."""
    if not cond:
        raise Failure(what)
    log(f"  ok: {what}")


def wait_for(cond, timeout, what, interval=0.05, seen=None):
    """Polls cond() until it returns a true value, which is returned.
    Raises Failure after `timeout` seconds; its message ends with what
    seen() says of the state then, when it is given."""
    deadline = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}" + (f"; saw {seen()}" if seen else ""))
        time.sleep(interval)


def stays(cond, duration, what, interval=0.05):
    """Checks that cond() holds during the whole of `duration` seconds: the
    observation window of a "nothing else happens" check."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not cond():
            raise Failure(f"{what} no longer held")
        time.sleep(interval)
    log(f"  ok: {what} (for {duration:g} s)")


def win_path(path):
    """The Windows name of a Unix path under Wine (drive Z: is the root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def win_build_dir(explicit=None):
    d = explicit or os.environ.get("ZEMRO2_WIN_BUILD_DIR")
    if not d:
        raise Failure("set ZEMRO2_WIN_BUILD_DIR (or --winbuild) to the Windows build folder")
    return Path(d).resolve()


def default_prefix():
    return Path(os.environ.get("ZEMRO2_E2E_PREFIX")
                or Path(tempfile.gettempdir()) / f"zemro2-e2e-prefix-{os.getuid()}")


def wine_environment(prefix):
    """The environment of scripts/wine-env.sh, with our prefix."""
    env = dict(os.environ)
    env["WINEPREFIX"] = str(prefix)
    out = subprocess.run(["bash", "-c", '. "$0" && env -0', str(ROOT / "scripts/wine-env.sh")],
                         env=env, check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)


def ensure_prefix(prefix, user=None):
    """Creates the prefix once; does nothing when it is ready. Wine names
    the Windows user, and so the profile folder, after $USER."""
    env = dict(os.environ, USER=user) if user else None
    subprocess.run([str(ROOT / "scripts/wine-prefix.sh"), str(prefix)], check=True, env=env)


def code_page(env, winbuild):
    if not (winbuild / "acp.exe").exists():
        raise Failure(f"{winbuild / 'acp.exe'} is missing: build the Windows helpers")
    out = subprocess.run(["wine", str(winbuild / "acp.exe")], env=env, capture_output=True,
                         timeout=60).stdout.decode(errors="replace").strip()
    return out


def require_code_page_1251(env, winbuild):
    cp = code_page(env, winbuild)
    if cp != "1251":
        raise Failure(
            f"Wine's ANSI code page is {cp!r}, not 1251: the program's Russian texts would "
            "turn into '?'. Generate the glibc locale (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8, "
            "as scripts/setup.sh does) and run under LANG=ru_RU.UTF-8.")
    log("  ok: Wine's ANSI code page is 1251")


def kill_wineserver(env):
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


DESIGN_DPI = 96


def prefix_dpi(prefix):
    """The system DPI that the prefix's programs start with: LogPixels of
    the user's Control Panel\\Desktop key as the registry file holds it,
    96 when it is not set."""
    reg = Path(prefix) / "user.reg"
    text = reg.read_text(errors="replace") if reg.exists() else ""
    m = re.search(r"^\[Control Panel\\\\Desktop\][^\n]*\n((?:(?!\[).*\n)*)", text, re.M)
    value = re.search(r'^"LogPixels"=dword:([0-9a-fA-F]+)', m[1], re.M) if m else None
    return int(value[1], 16) if value else DESIGN_DPI


def set_prefix_dpi(env, dpi):
    """Sets the prefix's system DPI. Wine reads it when the wineserver and
    its desktop start, so the wineserver is ended afterwards, which also
    writes the registry to disk."""
    quiet = {k: v for k, v in env.items() if k != "DISPLAY"}
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", str(dpi), "/f"], env=quiet, capture_output=True, check=True,
                   timeout=120)
    kill_wineserver(quiet)
    got = prefix_dpi(quiet["WINEPREFIX"])
    if got != dpi:
        raise Failure(f"the prefix's LogPixels is {got} after setting {dpi}")


def _display_range():
    first, _, last = os.environ.get("ZEMRO2_E2E_DISPLAYS", "50-99").partition("-")
    return int(first), int(last or first)


def start_xvfb(logfile, timeout=15, extra=(), screen="1024x768"):
    """Starts Xvfb on the first free display of the range, with a screen of
    `screen` pixels and `extra` options. Xvfb reports the display on
    -displayfd once it accepts connections."""
    first, last = _display_range()
    for n in range(first, last + 1):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        rfd, wfd = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", f":{n}", "-screen", "0", f"{screen}x24", "-nolisten", "tcp",
             "-displayfd", str(wfd), *extra],
            pass_fds=(wfd,), stdin=subprocess.DEVNULL, stdout=logfile, stderr=logfile)
        os.close(wfd)
        got = b""
        deadline = time.monotonic() + timeout
        try:
            while b"\n" not in got and time.monotonic() < deadline:
                ready, _, _ = select.select([rfd], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    break
                chunk = os.read(rfd, 64)
                if not chunk:
                    break   # Xvfb ended: the display was taken after all
                got += chunk
        finally:
            os.close(rfd)
        if got.strip() == str(n).encode():
            return proc, n
        proc.kill()
        proc.wait()
    raise Failure(f"no free X display in :{first}-:{last}")


class Win:
    """One record of wintext.exe: a window, a child window or a tooltip tool."""

    def __init__(self, kind, fields):
        self.kind = kind
        self.hwnd = int(fields[0], 16)
        self.children = []
        self.tools = []
        if kind == "T":
            self.index = int(fields[1])
            self.owner = int(fields[2], 16)
            self.text = _unescape(fields[3])
            return
        if kind == "W":
            self.pid = int(fields[1])
            self.parent = 0
        else:
            self.pid = None
            self.parent = int(fields[1], 16)
        self.visible = fields[2] == "1"
        self.rect = tuple(int(v) for v in fields[3].split(","))
        self.style = int(fields[4], 16)
        self.exstyle = int(fields[5], 16)
        self.cls = _unescape(fields[6])
        self.text = _unescape(fields[7])
        area = tuple(int(v) for v in fields[8].split(",")) if len(fields) > 8 else None
        if kind == "W":
            self.client = area   # the client area on the screen
        else:
            self.place = area    # the rectangle in the parent's client area

    def center(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2

    def __repr__(self):
        return f"<{self.kind} {self.hwnd:x} {getattr(self, 'cls', '')!r} {self.text!r}>"


class MenuItem:
    """One item of a popup menu, as menutext.exe read it in the menu's own
    process: `units` is its text as UTF-16 code units, `text` the same for
    people."""

    def __init__(self, fields):
        self.index = int(fields[0])
        self.id = int(fields[1])
        self.state = int(fields[2], 16)   # MFS_*
        self.type = int(fields[3], 16)    # MFT_*
        self.units = [int(fields[4][i:i + 4], 16) for i in range(0, len(fields[4]), 4)]
        self.text = _unescape(fields[5])

    def __repr__(self):
        return f"<item {self.index} id={self.id} state={self.state:x} {self.text!r}>"


def _unescape(s):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), s)


def ini_bytes(sections):
    """An INI file in code page 1251 with CR LF line ends, from a list of
    (section, [(key, value) or a raw line]) pairs."""
    lines = []
    for name, items in sections:
        if name is not None:
            lines.append(f"[{name}]")
        for item in items:
            lines.append(item if isinstance(item, str) else f"{item[0]}={item[1]}")
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


# zemro2-keymap --preset: each layout's name, and a slot with the key that it
# gives there (by the button's label, for the label layouts).
PRESETS = [("media-player", 21, 175), ("presentation", 19, 34), ("zq-labels", 1, 173),
           ("qx7-labels", 18, 93), ("defaults", 21, 76)]
# A key map as a user keeps it: a comment, a key and a section of their own,
# a number in hex.
USER_KEY_MAP = ini_bytes([(None, ["; my remote"]),
                          ("KEY_1", [("COMMENT", "QX-7/T : POWER ON; ZQ : PWR"), ("KEY", "0x41"), "MINE=keep me"]),
                          ("Other", ["foo = bar"]),
                          ("KEY_22", [("COMMENT", "QX-7/T : VOL >; ZQ : VOL >"), ("KEY", 76)])])
# A preset also gives each button its rule for a held button (HOLD).
_VALUE_LINE = re.compile(r"^(CTRL|ALT|SHIFT|WIN|KEY|EXEC|DELAY|HOLD)=")


def preset_problems(name, slot, key, before, after, tsv):
    """What is wrong after `--preset name` turned the file `before` (bytes,
    or None for a fresh folder) into `after`, with `tsv` the tool's --tsv
    listing of it: the slot must type `key`, and every line that is not a
    value of a button must stay, in its order."""
    problems = []
    fields = [line.split("\t") for line in tsv.replace("\r", "").splitlines()]
    typed = [f[4] for f in fields if f and f[0] == str(slot)]
    if typed != [str(key)]:
        problems.append(f"{name}: slot {slot} types {typed}, not {key}")
    old = (before or b"").decode("cp1251").splitlines()
    new = (after or b"").decode("cp1251").splitlines()
    kept = [line for line in old if not _VALUE_LINE.match(line)]
    if [line for line in new if line in kept] != kept:
        problems.append(f"{name}: lines other than values changed: {kept} in {new}")
    added = [line for line in new if line not in old and not _VALUE_LINE.match(line) and not line.startswith("[")]
    if added:
        problems.append(f"{name}: lines added that are not values: {added}")
    return problems


def preset_runs(run, tmp, path=str):
    """Runs `--preset` for each layout on a fresh folder and on the user's
    file, under `tmp`; `run(*args)` runs the tool and gives (exit code,
    standard output, standard error), `path` names a folder for it. Returns
    what is wrong, and checks an unknown name too."""
    problems = []
    for name, slot, key in PRESETS:
        for before in (None, USER_KEY_MAP):
            folder = tmp / f"{name}-{'user' if before else 'fresh'}"
            folder.mkdir()
            ini = folder / "ZEMRO2.ini"
            if before:
                ini.write_bytes(before)
            code, _, err = run("--preset", name, path(folder))
            if code != 0:
                problems.append(f"{name}: exit {code}: {err}")
                continue
            after = ini.read_bytes() if ini.exists() else None
            problems += preset_problems(name, slot, key, before, after, run("--tsv", path(folder))[1])
    code, out, err = run("--preset", "nope", path(tmp))
    if not (code == 2 and all(n in err for n, _, _ in PRESETS) and out == ""):
        problems.append(f"an unknown name ends with {code}, not 2 with the names: {err!r}")
    return problems


class App:
    """ZEMRO2.exe in its own folder."""

    def __init__(self, bench, folder):
        self.bench = bench
        self.folder = Path(folder)
        self.exe = self.folder / "ZEMRO2.exe"
        self.ini = self.folder / "ZEMRO2.ini"

    def start(self, *args):
        return self.bench.wine(self.exe, *args, cwd=self.folder)

    def pids(self):
        return self.bench.pids_of(self.exe)

    def ini_text(self):
        return self.ini.read_bytes().decode("cp1251") if self.ini.exists() else None

    def ini_complete(self):
        """True once start-up has written the whole key map back."""
        text = self.ini_text()
        return bool(text) and re.search(r"\[KEY_32\][^\[]*BREAK=-{64}", text) is not None

    def snapshot(self):
        """Names, sizes, modification times and bytes of the folder's files."""
        return {p.name: (p.stat().st_size, p.stat().st_mtime_ns, p.read_bytes())
                for p in sorted(self.folder.iterdir()) if p.is_file()}


def ask_to_end(procs):
    """Asks each process that still runs to end, the last started first,
    and gives each a while to do so."""
    for p in reversed(procs):
        if p.poll() is None:
            with contextlib.suppress(Exception):
                p.terminate()
                p.wait(timeout=5)


def end_processes(procs):
    """Kills what still runs of `procs` and reaps them all."""
    for p in procs:
        if p.poll() is None:
            with contextlib.suppress(Exception):
                p.kill()
        with contextlib.suppress(Exception):
            p.wait(timeout=10)


class World:
    """The frame of one scenario's world: a temporary folder, a fresh folder
    of artifacts with the processes' log, the processes started and an
    Xvfb. A subclass fills in _start and calls _end from close."""

    procs = ()
    xvfb = None
    tmp = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _folders(self, prefix, artifacts_variable, default_artifacts):
        self.tmp = Path(tempfile.mkdtemp(prefix=f"{prefix}-{self.name}-"))
        art = os.environ.get(artifacts_variable)
        self.artifacts = Path(art) / self.name if art else Path(default_artifacts) / self.name
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.logfile = open(self.artifacts / "processes.log", "ab")

    def _end_own_processes(self):
        end_processes(self.procs)

    def _end(self):
        """Ends the processes, then Xvfb, and removes the folder."""
        self._end_own_processes()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        with contextlib.suppress(Exception):
            self.logfile.close()
        # Folders made read-only by a scenario must be writable to be removed.
        for d, _, _ in os.walk(self.tmp):
            with contextlib.suppress(OSError):
                os.chmod(d, 0o755)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None


class Bench(World):
    def __init__(self, name, winbuild=None, prefix=None, user=None, dpi=DESIGN_DPI, screen="1024x768"):
        self.name = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        self.dpi = dpi
        self.screen = screen
        self.winbuild = win_build_dir(winbuild)
        self.prefix = Path(prefix) if prefix else default_prefix()
        self.user = user
        self.procs = []
        self.xvfb = None
        self.tmp = None

    # -- life cycle ------------------------------------------------------

    def _open_folders(self):
        self._folders("zemro2-e2e", "ZEMRO2_E2E_ARTIFACTS", "e2e-artifacts")

    def _start(self):
        self._open_folders()
        if not (self.prefix / ".zemro2-prefix-ready").exists():
            ensure_prefix(self.prefix, self.user)
        self.env = wine_environment(self.prefix)
        if self.user:
            self.env["USER"] = self.user   # Wine's profile folder follows $USER on every run
        # A wineserver left from anything before holds atoms, hot keys and a
        # tray bound to another display: start from none.
        kill_wineserver(self.env)
        # A scenario that set another DPI and did not get to set it back
        # leaves it in the registry.
        if prefix_dpi(self.prefix) != self.dpi:
            set_prefix_dpi(self.env, self.dpi)
        self.xvfb, self.display = start_xvfb(self.logfile, screen=self.screen)
        self.env["DISPLAY"] = f":{self.display}"
        log(f"[{self.name}] display :{self.display}, folder {self.tmp}")
        require_code_page_1251(self.env, self.winbuild)

    def close(self):
        if self.tmp is None:
            return
        env = getattr(self, "env", None)
        if env:
            with contextlib.suppress(Exception):
                kill_wineserver(env)
            if self.dpi != DESIGN_DPI:
                with contextlib.suppress(Exception):
                    set_prefix_dpi(env, DESIGN_DPI)
        self._end()

    def set_dpi(self, dpi):
        """Ends every program of the scenario and sets the system DPI that
        the next ones start with; the X display stays."""
        kill_wineserver(self.env)
        set_prefix_dpi(self.env, dpi)
        self.dpi = dpi

    # -- processes ---------------------------------------------------------

    def helper(self, name):
        path = self.winbuild / name
        if not path.exists():
            raise Failure(f"{path} is missing: build the Windows helpers")
        return path

    def wine(self, exe, *args, cwd=None):
        proc = subprocess.Popen(["wine", str(exe), *[str(a) for a in args]], env=self.env,
                                cwd=str(cwd or self.tmp), stdin=subprocess.DEVNULL,
                                stdout=self.logfile, stderr=self.logfile)
        self.procs.append(proc)
        return proc

    def run_wine(self, exe, *args, timeout=60):
        return subprocess.run(["wine", str(exe), *[str(a) for a in args]], env=self.env,
                              cwd=str(self.tmp), capture_output=True, timeout=timeout).stdout

    def pids_of(self, exe):
        """Linux pids of the Wine processes running `exe`, however started:
        from Linux its path is argv[0], from Windows its Windows name."""
        unix = str(Path(exe).resolve())
        windows = win_path(exe).lower()
        found = []
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                argv0 = Path(f"/proc/{d}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if argv0 == unix or argv0.strip('"').lower() == windows:
                found.append(int(d))
        return found

    def new_app(self, folder_name="app", exe=None):
        folder = self.tmp / folder_name
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(exe or self.winbuild / "ZEMRO2.exe", folder / "ZEMRO2.exe")
        return App(self, folder)

    # -- windows -----------------------------------------------------------

    def windows(self):
        """Every top-level window with its children and tooltip tools: one
        reading of the session. The session always has windows (Wine's
        desktop and tray), so a reading without any is one in which the
        helper did not run; it is taken again, and never passes for a
        session, or a tray, without windows."""
        # A reading that hangs (Wine held up on a loaded machine) is taken
        # again too.
        why = "no reading"
        for _ in range(3):
            try:
                r = subprocess.run(["wine", str(self.helper("wintext.exe"))], env=self.env, cwd=str(self.tmp),
                                   capture_output=True, timeout=60)
            except subprocess.TimeoutExpired:
                why = "it hung for 60 s"
                log("  wintext.exe hung for 60 s; reading again")
                continue
            tops = self._read_windows(r.stdout.decode("utf-8", errors="replace"))
            if r.returncode == 0 and tops:
                return tops
            why = f"exit code {r.returncode}: {r.stderr.decode(errors='replace').strip()[-300:]}"
        raise Failure(f"wintext.exe read no windows ({why})")

    @staticmethod
    def _read_windows(out):
        tops = []
        for line in out.splitlines():
            fields = line.split("\t")
            kind, rest = fields[0], fields[1:]
            if kind not in ("W", "C", "T") or len(rest) < (4 if kind == "T" else 8):
                continue
            rec = Win(kind, rest)
            # Children and tools follow the top-level window they belong to.
            if kind == "W":
                tops.append(rec)
            elif tops:
                (tops[-1].children if kind == "C" else tops[-1].tools).append(rec)
        return tops

    def x_windows(self, name_regex, visible=True):
        cmd = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name_regex]
        out = subprocess.run(cmd, env=self.env, capture_output=True, timeout=30).stdout
        return [int(w) for w in out.split()]

    def wait_x_window(self, name_regex, timeout=20):
        return wait_for(lambda: self.x_windows(name_regex), timeout,
                        f"a window named /{name_regex}/")[0]

    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True,
                       capture_output=True, timeout=30)

    def focus(self, xid):
        self.xdo("windowfocus", "--sync", xid)

    def key(self, *keys, delay_ms=None):
        self.xdo("key", *(["--delay", delay_ms] if delay_ms is not None else []), *keys)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdo("click", button)

    def move(self, x, y):
        # "mousemove --sync" waits for a motion event, and there is none when
        # the pointer is already there (it then stalls for about 15 s).
        out = subprocess.run(["xdotool", "getmouselocation"], env=self.env, capture_output=True,
                             text=True, timeout=30).stdout
        if re.match(rf"x:{x} y:{y} ", out):
            return
        self.xdo("mousemove", "--sync", x, y)

    def pixel(self, png, x, y):
        """The (r, g, b) of one pixel of a screenshot."""
        out = subprocess.run(["convert", str(png), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                             capture_output=True, check=True, timeout=60).stdout.decode()
        m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
        return tuple(int(v) for v in m.groups())

    def screenshot(self, name, quiet=False):
        path = self.artifacts / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                       capture_output=True, timeout=60)
        if not quiet:
            log(f"  screenshot {path}")
        return path

    # -- the program's windows and tray ---------------------------------------

    def message_boxes(self, caption):
        """Visible dialogs with this caption, each with the texts of its
        static controls joined, as (window, text) pairs."""
        boxes = []
        for w in self.windows():
            if w.visible and w.cls == "#32770" and w.text == caption:
                texts = [c.text for c in w.children if c.cls.lower() == "static" and c.text]
                boxes.append((w, "\n".join(texts)))
        return boxes

    def dismiss_boxes(self, caption):
        """Clicks the first button of the top-most visible box with this
        caption (boxes of several processes stack on one spot). A key press
        would not do: without a window manager a box that comes up behind
        another Wine window is not the foreground window and gets no keys.
        Returns the number of such boxes seen."""
        boxes = [w for w in self.windows() if w.visible and w.cls == "#32770" and w.text == caption]
        if boxes:
            buttons = [c for c in boxes[0].children if c.cls.lower() == "button" and c.visible]
            if buttons:
                self.click(*buttons[0].center())
        return len(boxes)

    def tray_icon(self, hint=HINT, wins=None):
        """The tray icon whose tooltip is `hint`, as its window record, or
        None; in the reading `wins` when given."""
        wins = self.windows() if wins is None else wins
        owners = {t.owner for w in wins for t in w.tools if t.text == hint}
        for w in wins:
            for c in w.children:
                if c.hwnd in owners and c.visible:
                    return c
        return None

    def tray_icons(self, wins=None):
        return [c for w in (self.windows() if wins is None else wins) if w.cls == "__winex11_standalone_tray"
                for c in w.children if c.visible]

    def popup_menus(self):
        return [w for w in self.windows() if w.visible and w.cls == "#32768"]

    def open_tray_menu(self, hint=HINT, timeout=10):
        icon = wait_for(lambda: self.tray_icon(hint), timeout, "the tray icon")
        x, y = icon.center()
        self.click(x, y, button=3)
        return wait_for(lambda: (self.popup_menus() or [None])[0], timeout, "the tray menu")

    def menu_items(self, menu):
        """The items of a shown popup menu as the program's process holds
        them, read by menutext.exe: a list of MenuItem."""
        r = subprocess.run(["wine", str(self.helper("menutext.exe")), f"{menu.hwnd:x}"], env=self.env,
                           cwd=str(self.tmp), capture_output=True, timeout=60)
        if r.returncode != 0:
            raise Failure(f"menutext.exe could not read the menu (exit code {r.returncode}): "
                          f"{r.stderr.decode(errors='replace').strip()[-300:]}")
        lines = [line.split("\t") for line in r.stdout.decode("utf-8").splitlines()]
        items = [MenuItem(f[1:]) for f in lines if f[0] == "I" and len(f) == 7]
        count = [int(f[2]) for f in lines if f[0] == "M"]
        if count != [len(items)]:
            raise Failure(f"menutext.exe gave {len(items)} items of {count}: {r.stdout!r}")
        return items

    @staticmethod
    def menu_item_count(menu):
        return round((menu.rect[3] - 2 * MENU_BORDER) / MENU_ITEM_HEIGHT)

    def click_menu_item(self, menu, index):
        x, y, w, _ = menu.rect
        self.click(x + w // 2, y + MENU_BORDER + index * MENU_ITEM_HEIGHT + MENU_ITEM_HEIGHT // 2)

    def main_window(self):
        for w in self.windows():
            if w.text == MAIN_CAPTION and w.cls != "#32770":
                return w
        return None


class AttachedBench(Bench):
    """The bench on an X display and a Wine prefix that something else
    started and owns (the README's run command): it starts no X server and
    ends no wineserver, only the helpers that it starts itself."""

    def __init__(self, name, display, prefix, winbuild=None):
        super().__init__(name, winbuild, prefix)
        self.display = display

    def _start(self):
        self._open_folders()
        self.env = wine_environment(self.prefix)
        self.env["DISPLAY"] = f":{self.display}"
        log(f"[{self.name}] attached to display :{self.display}, prefix {self.prefix}")

    def close(self):
        if self.tmp is None:
            return
        self._end_own_processes()
        with contextlib.suppress(Exception):
            self.logfile.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None


class KeyLogger:
    """keylogger.exe with its window focused; reads the transitions it saw."""

    LINE = re.compile(r"(down|up) vk=0x([0-9a-f]+) scan=0x([0-9a-f]+) sys=(\d) t=(-?\d+)")

    def __init__(self, bench, title="zemro2-keylogger", exe=None, at=()):
        """exe: a copy of keylogger.exe under another name, for a program
        of its own; at: (x, y) of its window."""
        self.bench = bench
        self.title = title
        self.path = bench.tmp / f"{title}.log"
        # The first program after a fresh wineserver now and then comes up
        # very late under load; a second start settles it.
        for attempt in (1, 2):
            proc = bench.wine(exe or bench.helper("keylogger.exe"), win_path(self.path), title, *at)
            try:
                self.xid = bench.wait_x_window(f"^{re.escape(title)}$", timeout=30)
                break
            except Failure:
                state = "running" if proc.poll() is None else f"ended with {proc.returncode}"
                log(f"  the key logger's window did not come up ({state}); attempt {attempt}")
                if attempt == 2:
                    raise
                proc.kill()
                proc.wait()
        self.focus()

    def focus(self):
        """X focus alone does not make a Wine window the foreground window
        once another Wine window (a message box, the tray) has been active:
        a click into it does, as for a user."""
        self.bench.focus(self.xid)
        out = subprocess.run(["xdotool", "getwindowgeometry", str(self.xid)], env=self.bench.env,
                             capture_output=True, text=True, timeout=30).stdout
        m = re.search(r"Position: (\d+),(\d+)", out)
        g = re.search(r"Geometry: (\d+)x(\d+)", out)
        x, y, w, h = int(m[1]), int(m[2]), int(g[1]), int(g[2])
        self.bench.click(x + w // 2, y + h // 2)

    def clear(self):
        self.path.write_bytes(b"")

    def transitions(self):
        """(direction, vk, scan, sys, t_us) tuples, in order."""
        try:
            text = self.path.read_text()
        except FileNotFoundError:
            return []
        return [(m[1], int(m[2], 16), int(m[3], 16), int(m[4]), int(m[5]))
                for m in self.LINE.finditer(text)]

    def injected(self):
        """The transitions that did not come from the X keyboard: the X server
        gives every key a scan code, the program's playback sends 0 for the
        main key (and the set-1 codes for the modifiers, see split())."""
        return [(d, vk, scan) for d, vk, scan, _, _ in self.transitions() if scan == 0]

    def wait_injected(self, count, timeout=5):
        return wait_for(lambda: len(self.injected()) >= count, timeout,
                        f"{count} injected transitions in the key logger")


def split_hotkey_transitions(transitions, hotkey_vk):
    """Splits a key log into the transitions that xdotool produced for a hot
    key chord and what came after them. xdotool presses Ctrl, Alt and Shift,
    the letter (taken by the hot key, so the window sees no press of it),
    then releases them; the focused window sees each modifier go down and up
    and the letter go up. The xdotool part ends with the last release of that
    set; everything after it is the program's playback."""
    held = set()
    seen_letter_up = False
    for i, (d, vk, scan, _, _) in enumerate(transitions):
        if vk == hotkey_vk and d == "up" and scan != 0:
            seen_letter_up = True
        elif vk in (0x10, 0x11, 0x12):
            if d == "down":
                held.add(vk)
            else:
                held.discard(vk)
        if seen_letter_up and not held:
            return transitions[:i + 1], transitions[i + 1:]
    return transitions, []


class LoopbackServer:
    """A small HTTP server on host:port of the loopback that answers from a
    table path -> (status, body bytes), records each request's raw head, and
    stops by itself after `lifetime` seconds at the latest. A route may also
    be a callable, which gets the request handler and writes the whole
    answer itself (handler.wfile); it should end once
    handler.server.stopping is set."""

    def __init__(self, host, routes, port=80, lifetime=120, bind_timeout=60):
        self.routes = dict(routes)
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                outer.requests.append((self.requestline, dict(self.headers.items())))
                route = outer.routes.get(self.path, (404, b"<html>Not found</html>"))
                if callable(route):
                    route(self)
                    return
                status, body = route
                self.send_response(status)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            allow_reuse_address = True
            daemon_threads = True
            stopping = False

        # Port 80 is one per machine: wait a while if someone else holds it.
        def bind():
            try:
                return Server((host, port), Handler)
            except OSError:
                return None
        self.server = wait_for(bind, bind_timeout, f"a free {host}:{port} to serve on", interval=0.5)
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1},
                                       daemon=True)
        self.thread.start()
        self.timer = threading.Timer(lifetime, self.close)
        self.timer.daemon = True
        self.timer.start()

    def close(self):
        self.timer.cancel()
        if self.server is not None:
            self.server.stopping = True
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def test_key():
    """The throwaway private key that the test builds trust: private.pem in
    ZEMRO2_TEST_KEYS, which scripts/test.sh makes."""
    keys = os.environ.get("ZEMRO2_TEST_KEYS")
    private = Path(keys) / "private.pem" if keys else None
    if not private or not private.exists():
        raise Skip("ZEMRO2_TEST_KEYS does not hold the test key (scripts/test.sh makes it)")
    return private


def publish(exe, version, notes, folder, private=None):
    """Signs `exe` as `version` with the publisher's tool and the test key;
    returns the signed file's bytes and its version document's bytes."""
    folder = Path(folder)
    folder.mkdir(parents=True)
    (folder / "notes.txt").write_text("\n".join(notes) + "\n", encoding="utf-8")
    run = subprocess.run([sys.executable, str(ROOT / "tools/publish"), "--key", str(private or test_key()),
                          "--exe", str(exe), "--version", str(version), "--notes", str(folder / "notes.txt"),
                          "--out", str(folder / "release")], capture_output=True, text=True, timeout=60)
    check(run.returncode == 0, f"tools/publish signed {Path(exe).name} as version {version} {run.stderr.strip()}")
    return (folder / "release/ZEMRO2.exe").read_bytes(), (folder / "release/version").read_bytes()


class Answer:
    """A route of LoopbackServer that writes `head`, then the pieces of
    `body` (any iterable of bytes, endless too), `pause` seconds apart,
    until the client hangs up. It records when the request came, how many
    body bytes went out and when the client went away."""

    def __init__(self, head, body, pause=0.0):
        self.head, self.body, self.pause = head, body, pause
        self.asked = self.hung_up = None
        self.sent = 0
        self.finished = False

    def __call__(self, handler):
        self.asked = time.monotonic()
        try:
            handler.wfile.write(self.head)
            for piece in self.body:
                if handler.server.stopping:
                    return
                handler.wfile.write(piece)
                self.sent += len(piece)
                if self.pause:
                    time.sleep(self.pause)
            self.finished = True
        except OSError:   # a broken pipe or a reset: the client went away
            self.hung_up = time.monotonic()


def build_setting(name, winbuild=None):
    """A setting of the Windows build, from its CMake cache; None when the
    cache does not have it."""
    cache = win_build_dir(winbuild) / "CMakeCache.txt"
    m = re.search(rf"^{name}:\w+=(.*)$", cache.read_text(), re.M) if cache.exists() else None
    return m[1].strip() if m else None


def update_host(winbuild=None):
    """The update server host that ZEMRO2.exe was built with, from the
    Windows build's CMake cache (or ZEMRO2_UPDATE_HOST), when it is a
    loopback address that a test can serve; else None."""
    host = os.environ.get("ZEMRO2_UPDATE_HOST") or build_setting("ZEMRO2_UPDATE_HOST", winbuild) or ""
    try:
        is_loopback = socket.inet_aton(host)[0] == 127
    except OSError:
        is_loopback = False
    return host if is_loopback else None


def throwaway_certificate(folder, password="throwaway pass", subject="ZEMRO2 throwaway"):
    """A self-signed code-signing certificate made on this machine, in the
    name of `subject`: the PFX, a file with its password, and the
    certificate in PEM for `osslsigncode verify -CAfile`. None when
    osslsigncode is missing."""
    if not shutil.which("osslsigncode"):
        return None
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    pfx, password_file, cert = folder / "test.pfx", folder / "password", folder / "test.pem"
    password_file.write_text(password + "\n")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", str(folder / "key.pem"),
                    "-out", str(cert), "-days", "2", "-nodes", "-subj", f"/CN={subject}"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(folder / "key.pem"), "-in", str(cert),
                    "-out", str(pfx), "-passout", "stdin"], input=password.encode(), check=True,
                   capture_output=True)
    (folder / "key.pem").unlink()
    return pfx, password_file, cert


def authenticode_verifies_bytes(path, data, cert):
    """Writes `data` to `path` and checks its Authenticode signature."""
    Path(path).write_bytes(data)
    return authenticode_verifies(path, cert)


def authenticode_verifies(path, cert):
    run = subprocess.run(["osslsigncode", "verify", "-in", str(path), "-CAfile", str(cert)],
                         capture_output=True, text=True)
    return run.returncode == 0 and "Signature verification: ok" in run.stdout


SKIP = 77   # CTest's SKIP_RETURN_CODE for the e2e tests


# ---------------------------------------------------------------------------
# What several scenario files check the same way.

WHITE = (254, 254, 254)
VERSION_PATH = "/products/ZEMRO-2/version"
BALLOON_TEXT = "Доступна новая версия программы!"
TTS_BALLOON = 0x40
WS_VISIBLE = 0x10000000


def near(rgb, want, tol=12):
    return all(abs(a - b) <= tol for a, b in zip(rgb, want))


def wait_started(b, app, timeout=30):
    """The start-up has run to its end: the key map is written back and the
    tray icon carries its hint."""
    wait_for(app.ini_complete, timeout, "ZEMRO2.ini written back with all 32 slots")
    return wait_for(b.tray_icon, timeout, "the tray icon with the program's hint")


def status_edits(b):
    """The status window's edits as (text, shown) by their places: INHK and
    PRHK side by side at the top, EXEC below them, and LAYOUT, the layout
    that played, below that (made only when the key map has layouts)."""
    main = b.main_window()
    edits = sorted((c for c in main.children if c.cls.lower() == "edit"),
                   key=lambda c: (c.rect[1], c.rect[0]))
    check(len(edits) in (3, 4), f"the window has three status edits, or four with layouts ({len(edits)})")
    return {name: (e.text, bool(e.style & WS_VISIBLE))
            for name, e in zip(("INHK", "PRHK", "EXEC", "LAYOUT"), edits)}


def exit_by_menu(b, proc):
    menu = b.open_tray_menu()
    b.click_menu_item(menu, b.menu_item_count(menu) - 1)
    wait_for(lambda: proc.poll() is not None, 20, "the program to end after Выход")


def press_until_played(b, kl, combo, injected, timeout=20):
    """Presses the chord until the program plays it, and returns the key
    log of the press that was played. A press is dropped, leaving no trace,
    before the hot keys are claimed and while a hold-off runs; so each try
    starts from an empty log."""
    deadline = time.monotonic() + timeout
    while True:
        kl.focus()
        kl.clear()
        b.key(combo)
        try:
            kl.wait_injected(injected, timeout=1.5)
            # A moment's look for anything that should not be there.
            n = len(kl.transitions())
            stays(lambda: len(kl.transitions()) == n, 0.5, f"nothing after the playback of {combo}")
            return kl.transitions()
        except Failure:
            if time.monotonic() > deadline:
                raise Failure(f"{combo} was never played within {timeout} s")


def host_or_skip():
    host = update_host()
    if not host:
        raise Skip("ZEMRO2.exe was not built with a loopback ZEMRO2_UPDATE_HOST")
    return host


def balloons(b, wins=None):
    return [t.text for w in (b.windows() if wins is None else wins)
            if w.visible and w.cls == "tooltips_class32" and w.style & TTS_BALLOON for t in w.tools]


def offered_menu(b, timeout, shot_prefix):
    """Waits for the balloon that offers the update, then opens the tray
    menu, which must list Обновить; returns the open menu."""
    got = wait_for(lambda: balloons(b), timeout, "the balloon of the version check")
    check(got == [BALLOON_TEXT], f"the balloon says {BALLOON_TEXT!r} ({got})")
    # Its title, "ZEMRO2 - Информация", is only seen on the screenshot:
    # Wine's tooltips do not give it back (TTM_GETTITLE).
    b.screenshot(f"{shot_prefix}balloon")
    # The menu opens over the balloon, which stays its 15 s.
    menu = b.open_tray_menu()
    check(b.menu_item_count(menu) == 4, "the tray menu has four items: Обновить is offered")
    b.screenshot(f"{shot_prefix}menu-with-update")
    return menu


class Skip(Exception):
    pass


# Shared by the update scenarios.

EXE_PATH = "/products/ZEMRO-2/ZEMRO2.exe"

CONFIRM_CAPTION = "Загрузка обновления :"

NOTES = ["Версия 2: новые команды пульта.",
         "Исправлена работа клавиши WIN.",
         "Ёлка, щётка, «кавычки» — всё в 1251."]

DONE_MESSAGE = ("Загрузка обновления завершена. Программа будет перезапущена.\n"
                "Старая версия программы будет сохранена как ZEMRO2_V1.exe")

FAILED_BALLOON = "Ошибка загрузки новой версии программы!"

HINT_V2 = "ZEMRO2 (QX-7T)\nВерсия программы: 2"

TRAILER_SIZE = 88   # the signature trailer at the end of a signed file

YES, NO = "Да", "Нет"

def release_inputs():
    """Version 2's unsigned build and the test key that signs it."""
    v2 = os.environ.get("ZEMRO2_WIN_V2_BUILD_DIR")
    keys = os.environ.get("ZEMRO2_TEST_KEYS")
    if not v2 or not keys:
        raise Skip("ZEMRO2_WIN_V2_BUILD_DIR and ZEMRO2_TEST_KEYS are not set "
                     "(scripts/test.sh builds version 2 and makes the test key)")
    unsigned, private = Path(v2) / "ZEMRO2.exe", Path(keys) / "private.pem"
    for path in (unsigned, private):
        if not path.exists():
            raise Skip(f"{path} is missing (scripts/test.sh makes it)")
    return unsigned, private

class Release:
    """Version 2 signed with the test key by the publisher's tool, and with
    Authenticode by a throwaway certificate when osslsigncode is there: the
    two files that the server serves."""

    def __init__(self, folder, unsigned, private):
        folder.mkdir(parents=True)
        notes = folder / "notes.txt"
        notes.write_text("\n".join(NOTES) + "\n", encoding="utf-8")
        out = folder / "release"
        self.certificate = throwaway_certificate(folder / "cert")
        authenticode = []
        if self.certificate:
            authenticode = ["--pfx", str(self.certificate[0]), "--pfx-password-file", str(self.certificate[1])]
        run = subprocess.run([sys.executable, str(ROOT / "tools/publish"), "--key", str(private),
                              "--exe", str(unsigned), "--version", "2", "--notes", str(notes),
                              "--out", str(out)] + authenticode, capture_output=True, text=True, timeout=60)
        check(run.returncode == 0, f"tools/publish signed version 2 {run.stderr.strip()}")
        self.unsigned = unsigned.read_bytes()
        self.exe = (out / "ZEMRO2.exe").read_bytes()
        self.document = (out / "version").read_bytes()
        if self.certificate:
            check(authenticode_verifies(out / "ZEMRO2.exe", self.certificate[2]),
                  "osslsigncode verify passes on the served file")
        else:
            log("  (osslsigncode is missing: the served file carries the update signature only)")

    def tampered(self):
        """The signed file with one byte of its image changed, and the 4
        bytes after the next 4 changed so that the CRC line of the genuine
        version document still fits."""
        at = (len(self.exe) - TRAILER_SIZE) // 2
        bad = bytearray(self.exe)
        bad[at] ^= 0x01
        return forge_crc(bad, at + 8, zlib.crc32(self.exe) & 0xFFFFFFFF)

    def crc_line(self):
        return doc_text(self.document).split(b"\r\n")[2].decode()


def pick_update(b):
    """Version 1 runs; waits for the offer, takes a screenshot of the balloon,
    opens the tray menu with the mouse and picks Обновить. Returns the box
    that asks, as (window, text)."""
    menu = offered_menu(b, 30, "update-")
    b.click_menu_item(menu, 2)
    box = wait_for(lambda: b.message_boxes(CONFIRM_CAPTION), 20, f"the box {CONFIRM_CAPTION!r}")
    check(len(box) == 1, "one confirmation box")
    return box[0]

def answer(b, box, word):
    """Clicks the box's button whose caption, without its accelerator mark,
    is `word`."""
    buttons = [c for c in box.children if c.cls.lower() == "button" and c.visible
               and c.text.replace("&", "") == word]
    check(len(buttons) == 1, f"the box has a button {word!r} "
                             f"({[c.text for c in box.children if c.cls.lower() == 'button']})")
    b.click(*buttons[0].center())

def menu_items(b, hint=HINT):
    menu = b.open_tray_menu(hint)
    n = b.menu_item_count(menu)
    b.key("Escape")
    wait_for(lambda: not b.popup_menus(), 10, "the menu to close")
    return n

_signed_docs = {}


def version_doc(version, notes=("Версия 2: новые команды пульта.", "Исправлена работа клавиши WIN.")):
    """A version document offering `version`, signed with the test key by
    the publisher's tool. The file it names is the marker helper, so that
    a download checked against it always fails; the scenarios that install
    a release use Release."""
    key = (version, tuple(notes))
    if key not in _signed_docs:
        folder = Path(tempfile.mkdtemp(prefix="zemro2-doc-"))
        try:
            _, doc = publish(win_build_dir() / "marker.exe", version, list(notes), folder / "publish")
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        _signed_docs[key] = doc
    return _signed_docs[key]


def doc_text(document):
    """The part of a version document that the program reads as lines: up
    to the NUL that ends it; the seal follows."""
    return document.split(b"\0", 1)[0]


def forge_crc(data, at, target):
    """`data` with the 4 bytes at `at` replaced so that its CRC-32 is
    `target`: what anyone can do to a file without a key. The CRC is linear
    in the bytes, so the 32 bits at `at` are solved for by elimination over
    GF(2)."""
    data = bytearray(data)
    data[at:at + 4] = bytes(4)
    base = zlib.crc32(data) & 0xFFFFFFFF
    tail = len(data) - at - 4
    zero = zlib.crc32(bytes(4 + tail)) & 0xFFFFFFFF
    # Each bit of the 4 bytes flips these bits of the CRC.
    rows = []
    for bit in range(32):
        probe = bytearray(4 + tail)
        probe[bit // 8] = 1 << (bit % 8)
        rows.append(((zlib.crc32(probe) & 0xFFFFFFFF) ^ zero, 1 << bit))
    want, chosen = base ^ target, 0
    pivots = []
    for effect, bits in rows:
        for p_effect, p_bits in pivots:
            if effect ^ p_effect < effect:
                effect, bits = effect ^ p_effect, bits ^ p_bits
        if effect:
            pivots.append((effect, bits))
            pivots.sort(reverse=True)
    for p_effect, p_bits in pivots:
        if want ^ p_effect < want:
            want, chosen = want ^ p_effect, chosen ^ p_bits
    if want:
        raise Failure("the CRC cannot be forged at that place")
    data[at:at + 4] = chosen.to_bytes(4, "little")
    assert zlib.crc32(data) & 0xFFFFFFFF == target
    return bytes(data)


def run_scenarios(scenarios, argv=None):
    """Command line of a scenario file: no argument runs every scenario,
    names run those, --list prints the names. Exit code 0, 1, or 77 when
    every scenario that ran was skipped."""
    argv = sys.argv[1:] if argv is None else argv
    names = [f.__name__.removeprefix("scenario_") for f in scenarios]
    if argv[:1] == ["--list"]:
        print(";".join(f"{n}={getattr(f, 'timeout', 120)}" for n, f in zip(names, scenarios)))
        return 0
    chosen = argv or names
    failed, skipped = [], []
    for name in chosen:
        if name not in names:
            log(f"unknown scenario {name}; known: {', '.join(names)}")
            return 2
        fn = scenarios[names.index(name)]
        summary = " ".join((fn.__doc__ or "").split("\n\n")[0].split())
        log(f"== {name}: {summary}")
        t0 = time.monotonic()
        try:
            fn()
            log(f"PASS {name} ({time.monotonic() - t0:.1f} s)")
        except Skip as e:
            log(f"SKIP {name}: {e}")
            skipped.append(name)
        except Exception as e:  # noqa: BLE001 - report every kind of failure
            traceback.print_exc()
            log(f"FAIL {name}: {e}")
            failed.append(name)
    if failed:
        return 1
    return SKIP if skipped and len(skipped) == len(chosen) else 0


def _setup(argv):
    """The run's fixture: the prefix, made once, and the code page check."""
    winbuild = win_build_dir(argv[0] if argv else None)
    missing = [n for n in ("ZEMRO2.exe", "acp.exe", "keylogger.exe", "marker.exe", "holdkey.exe",
                           "emptywin.exe", "wintext.exe", "menutext.exe", "menuhook.dll", "dpichange.exe",
                           "trayctl.exe")
               if not (winbuild / n).exists()]
    if missing:
        raise Failure(f"missing in {winbuild}: {', '.join(missing)}")
    prefix = default_prefix()
    t0 = time.monotonic()
    ensure_prefix(prefix)
    log(f"prefix {prefix} ready after {time.monotonic() - t0:.1f} s")
    env = wine_environment(prefix)
    env.pop("DISPLAY", None)
    kill_wineserver(env)
    try:
        require_code_page_1251(env, winbuild)
    finally:
        kill_wineserver(env)


if __name__ == "__main__":
    if sys.argv[1:2] == ["setup"]:
        try:
            _setup(sys.argv[2:])
        except Failure as e:
            log(f"FAIL setup: {e}")
            sys.exit(1)
        sys.exit(0)
    print(__doc__)
