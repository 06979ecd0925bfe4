"""The README's run command as a new user meets it: a fresh clone of the
repository, `scripts/run.sh --wine` with no X display, and then the program in the
tray of the virtual display that the command made, its key map written, and
a remote button that types.

The clone is of the committed state (HEAD): changes not yet committed are
not in it."""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for  # noqa: E402


def end_group(proc):
    """Ends the run command and everything it started in its own process
    group (its Xvfb and Wine), and nothing else."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=10)
            return
        except subprocess.TimeoutExpired:
            pass


class RunCommand:
    """The README's run command in a fresh clone of the committed state,
    started in a process group of its own with its output kept."""

    def __init__(self, tmp, env, *args):
        self.clone = tmp / "ZEMRO2"
        subprocess.run(["git", "clone", "--quiet", str(z.ROOT), str(self.clone)], check=True, timeout=120)
        self.out_path = tmp / "run.out"
        self.t0 = time.monotonic()
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen(["scripts/run.sh", *args], cwd=self.clone, env=env,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                         start_new_session=True)

    def display(self):
        """The virtual display's number once the command has said it."""
        m = re.search(r"virtual display :(\d+)", self.out_path.read_text(errors="replace"))
        if self.proc.poll() is not None:
            raise z.Failure(f"run.sh ended with {self.proc.returncode}:\n"
                            + self.out_path.read_text(errors="replace")[-3000:])
        return int(m[1]) if m else None

    def wait_up(self, app, what):
        """Waits for the build, the display and the key map the start-up
        writes; returns the display's number."""
        number = wait_for(self.display, 900, "run.sh to build and start a virtual display", interval=0.5)
        wait_for(lambda: self.display() and app.ini_complete(), 300, what, interval=0.5)
        z.log(f"  up after {time.monotonic() - self.t0:.0f} s on :{number}")
        return number

    def end(self):
        end_group(self.proc)


def scenario_fresh_clone():
    """A fresh clone's scripts/run.sh --wine brings the program up on a virtual
    display of its own: tray icon, build/run/ZEMRO2.ini, a remote button
    that types."""
    if shutil.which("git") is None or not (z.ROOT / ".git").exists():
        raise z.Skip("not a git checkout")
    tmp = Path(tempfile.mkdtemp(prefix="zemro2-run-command-"))
    prefix = z.default_prefix()
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # The run's own prefix, so that the user's is left alone; the run
    # command creates it when missing, as it would the user's.
    env["WINEPREFIX"] = str(prefix)
    wine_env = z.wine_environment(prefix)
    run = None
    try:
        z.kill_wineserver(wine_env)  # none of an earlier scenario may linger
        run = RunCommand(tmp, env, "--wine")
        app = z.App(None, run.clone / "build" / "run")
        number = run.wait_up(app, "build/run/ZEMRO2.ini written")

        with z.AttachedBench("run_command.fresh_clone", number, prefix) as b:
            wait_for(b.tray_icon, 60, "the tray icon with the program's hint")
            check(len(b.tray_icons()) == 1, "exactly one tray icon")
            b.screenshot("tray")
            kl = z.KeyLogger(b)
            deadline = time.monotonic() + 30
            while True:
                kl.focus()
                kl.clear()
                b.key("ctrl+alt+shift+a")
                try:
                    kl.wait_injected(2, timeout=2)
                    break
                except z.Failure:
                    if time.monotonic() > deadline:
                        raise z.Failure("Ctrl+Alt+Shift+A never typed A")
            check(kl.injected()[:2] == [("down", 0x41, 0), ("up", 0x41, 0)],
                  f"the remote's A typed A ({kl.injected()})")
            check(run.proc.poll() is None, "the program still runs")
    finally:
        if run is not None:
            run.end()
        z.kill_wineserver(wine_env)
        shutil.rmtree(tmp, ignore_errors=True)


scenario_fresh_clone.timeout = 1500


def tray_icon_windows(env):
    """Windows named zemro2 of tray icon size (Qt's XEmbed icon inside
    trayer's panel)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                          timeout=30).stdout
    return [m for m in re.finditer(r'"zemro2": \([^)]*\)\s+(\d+)x(\d+)\+', tree)
            if 16 <= int(m[1]) <= 64 and 16 <= int(m[2]) <= 64]


def scenario_fresh_clone_native():
    """A fresh clone's scripts/run.sh builds the Linux program and brings it
    up on a virtual display of its own: its icon in a tray, the key map in
    the user's config folder, a remote button that types."""
    if shutil.which("git") is None or not (z.ROOT / ".git").exists():
        raise z.Skip("not a git checkout")
    xkeys = Path(os.environ.get("ZEMRO2_NATIVE_BUILD_DIR", "")) / "xkeys"
    if not xkeys.exists():
        raise z.Skip("no native build with the desktop program's test tools")
    tmp = Path(tempfile.mkdtemp(prefix="zemro2-run-command-native-"))
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # The user's own settings and lock stay untouched.
    env["XDG_CONFIG_HOME"] = str(tmp / "config")
    env["XDG_RUNTIME_DIR"] = str(tmp / "runtime")
    (tmp / "runtime").mkdir(mode=0o700)
    run = logger = None
    try:
        run = RunCommand(tmp, env)
        app = z.App(None, tmp / "config" / "zemro2")
        number = run.wait_up(app, "~/.config/zemro2/ZEMRO2.ini written")
        xenv = dict(env, DISPLAY=f":{number}")
        wait_for(lambda: tray_icon_windows(xenv), 60, "the program's icon in the tray")

        log_path = tmp / "keys.log"
        logger = subprocess.Popen([str(xkeys), "log", str(log_path), "zemro2-run-command-logger"], env=xenv,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: log_path.exists() and "ready" in log_path.read_text(), 20, "the key logger's focus")
        deadline = time.monotonic() + 30
        typed = re.compile(r"^down sym=a ", re.M)
        while not typed.search(log_path.read_text()):
            if time.monotonic() > deadline:
                raise z.Failure("Ctrl+Alt+Shift+A never typed a:\n" + log_path.read_text()[-2000:])
            subprocess.run(["xdotool", "key", "ctrl+alt+shift+a"], env=xenv, timeout=30)
            with contextlib.suppress(z.Failure):
                wait_for(lambda: typed.search(log_path.read_text()), 2, "a typed")
        z.log("  ok: the remote's A typed a into the focused window")
        check(run.proc.poll() is None, "the program still runs")
    finally:
        if logger is not None:
            logger.kill()
            logger.wait()
        if run is not None:
            run.end()
        shutil.rmtree(tmp, ignore_errors=True)


scenario_fresh_clone_native.timeout = 1500

SCENARIOS = [scenario_fresh_clone, scenario_fresh_clone_native]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
