"""zemro2-keymap.exe's command line under Wine: the same conventions as
the Linux tool's, from the same code."""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, press_until_played  # noqa: E402

# The exit code, the stream that speaks first and its first line ({} is the
# build's version); the other stream stays empty.
COMMAND_LINES = [
    ("--help", 0, "out", "Usage: zemro2-keymap [OPTION]... PATH"),
    ("--version", 0, "out", "zemro2-keymap {}"),
    ("--bogus", 2, "err", "zemro2-keymap: unknown option --bogus"),
    ("", 2, "err", "zemro2-keymap: no PATH given"),
]


def scenario_command_line():
    """--help and --version answer on standard output with 0; a wrong
    option or a missing PATH is named on standard error, followed by the
    usage, with 2."""
    with z.Bench("keymap_tool.command_line") as b:
        cache = (b.winbuild / "CMakeCache.txt").read_text()
        version = next(line.split("=", 1)[1] for line in cache.splitlines()
                       if line.startswith("ZEMRO2_PROGRAM_VERSION:"))
        failures = []
        for args, code, stream, first in COMMAND_LINES:
            r = subprocess.run(["wine", str(b.helper("zemro2-keymap.exe")), *args.split()], env=b.env,
                               cwd=str(b.tmp), capture_output=True, text=True, timeout=120)
            out, err = r.stdout.replace("\r", ""), r.stderr.replace("\r", "")
            spoken, silent = (out, err) if stream == "out" else (err, out)
            lines = spoken.split("\n")
            got = (r.returncode, lines[0], silent)
            want = (code, first.format(version), "")
            if got != want:
                failures.append(f"[{args}]: {got} instead of {want}")
            elif code == 2 and not lines[1].startswith("Usage: zemro2-keymap "):
                failures.append(f"[{args}]: no usage after the complaint: {spoken!r}")
        check(not failures, "every command line answers as it should:\n  " + "\n  ".join(failures))


def scenario_presets():
    """--preset writes each ready-made layout, on a fresh folder and on a
    user's file with comments, changing only the values of buttons; an
    unknown name ends with 2 and lists the names; a program started on the
    folder plays the layout."""
    with z.Bench("keymap_tool.presets") as b:
        tool = b.helper("zemro2-keymap.exe")

        def run(*args):
            r = subprocess.run(["wine", str(tool), *[str(a) for a in args]], env=b.env, cwd=str(b.tmp),
                               capture_output=True, timeout=120)
            return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")

        problems = z.preset_runs(run, b.tmp, z.win_path)
        check(not problems, "each layout, fresh and on the user's file, and an unknown name:\n  " +
              "\n  ".join(problems))

        app = b.new_app()
        app.ini.write_bytes(z.USER_KEY_MAP)
        check(run("--preset", "presentation", z.win_path(app.folder))[0] == 0, "the layout written")
        kl = z.KeyLogger(b)
        proc = app.start()
        z.wait_started(b, app)
        press_until_played(b, kl, "ctrl+alt+shift+j", 2)
        check(kl.injected() == [("down", 0x22, 0), ("up", 0x22, 0)],
              f"KEY_20 turns the page: Page Down ({kl.injected()})")
        check(proc.poll() is None, "the program runs")


scenario_command_line.timeout = 240
scenario_presets.timeout = 600
SCENARIOS = [scenario_command_line, scenario_presets]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
