#!/usr/bin/env python3
"""The Debian package of the desktop program: built with CPack from the
build folder, checked by lintian, installed with dpkg into a throwaway
root, started from there, and removed again. And the command lines of both
programs, as a user types them without a desktop."""

import os
import re
import subprocess
import sys
from pathlib import Path

import x11desk as x
from x11desk import Failure, check, wait_for

FILES = ["/usr/bin/zemro2", "/usr/bin/zemro2-keymap", "/usr/share/applications/zemro2.desktop",
         "/usr/share/applications/zemro2-setup.desktop",
         "/etc/xdg/autostart/zemro2.desktop", "/usr/share/doc/zemro2/copyright",
         "/usr/share/doc/zemro2/changelog.gz", "/usr/share/doc/zemro2/README.md.gz",
         "/usr/share/man/man1/zemro2.1.gz", "/usr/share/man/man1/zemro2-keymap.1.gz",
         "/usr/libexec/zemro2/zemro2-pair-helper", "/usr/lib/udev/rules.d/60-zemro2-uinput.rules"] + \
        [f"/usr/share/icons/hicolor/{n}x{n}/apps/zemro2.png" for n in (16, 32, 48, 64, 128, 256)] + \
        [f"/usr/share/gnome-shell/extensions/{uuid}/{f}" for uuid in ("zemro2-front@zemro2.org",
                                                                       "zemro2-front-esm@zemro2.org")
         for f in ("metadata.json", "extension.js")]


def program_version(build):
    cache = (build / "CMakeCache.txt").read_text()
    return re.search(r"^ZEMRO2_PROGRAM_VERSION:\w+=(.*)$", cache, re.M).group(1)


def without_display(env):
    return {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}


def render_man(page):
    """The page as man shows it, and what groff and man warned about it."""
    r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", str(page)],
                       capture_output=True, text=True, timeout=60,
                       env={**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "", "MANWIDTH": "80"})
    text = subprocess.run(["man", "-l", str(page)], capture_output=True, text=True, timeout=60,
                          env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80", "MANPAGER": "cat"}).stdout
    return r.returncode, r.stderr.strip(), text


def desktop_entry(path):
    return dict(line.split("=", 1) for line in path.read_text(encoding="utf-8").splitlines() if "=" in line)


def scenario_deb():
    """The package holds the program, the key map tool, a launcher, an
    autostart entry that is on, the icons, GNOME Shell's two extensions,
    the changelog and the manual pages; lintian finds no error and no
    warning in it; its dependencies are met by this system; installed, its manual pages render without a
    warning and its program starts and claims the remote's keys; purged,
    nothing of it is left."""
    with x.Desk("package.deb") as d:
        out = d.tmp / "package"
        r = subprocess.run(["cpack", "-G", "DEB", "-B", str(out)], cwd=d.build, capture_output=True, text=True,
                           timeout=300)
        debs = sorted(out.glob("zemro2_*.deb"))
        if r.returncode != 0 or len(debs) != 1:
            raise Failure(f"cpack made no package: {r.stdout[-2000:]} {r.stderr[-2000:]}")
        deb = debs[0]
        # Every error and warning of Debian's package checker; an override in
        # the package says why a tag does not apply.
        lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", str(deb)],
                              capture_output=True, text=True, timeout=600)
        tags = [line for line in lint.stdout.splitlines() if re.match(r"[EW]: ", line)]
        check(lint.returncode == 0 and not tags, f"lintian finds no error and no warning: {lint.stdout}{lint.stderr}")
        check(f"zemro2 ({program_version(d.build)})" in
              subprocess.run(f"dpkg-deb --fsys-tarfile {deb} | tar -xOf - ./usr/share/doc/zemro2/changelog.gz | zcat",
                             shell=True, capture_output=True, text=True).stdout,
              "the changelog names the build's version")
        listing = d.run(["dpkg-deb", "-c", deb]).stdout
        listed = set(re.findall(r"\s\.(/\S+)$", listing, re.M))
        check(all(f in listed for f in FILES), f"the package holds {len(FILES)} files: {sorted(listed)}")
        info = d.run(["dpkg-deb", "-I", deb]).stdout
        check(re.search(r"^ Depends: .*libqt6widgets6.*libxtst6", info, re.M) is not None,
              "the dependencies come from the program's libraries")
        for package, what in (("qt6-wayland", "Qt's Wayland plugin"), ("libevdev2", "libevdev"),
                              ("qt6-translations-l10n", "Qt's translations, for its dialogs in Russian")):
            check(re.search(rf"^ Depends: .*\b{package}\b", info, re.M), f"{what} ({package}) is a dependency")
        check("/etc/xdg/autostart/zemro2.desktop" in d.run(["dpkg-deb", "-I", deb, "conffiles"]).stdout,
              "the autostart entry is a configuration file")
        # Against this system's package database, without installing.
        check(d.run(["dpkg", "--dry-run", "-i", deb], check_rc=False).returncode == 0,
              "dpkg would install it here: every dependency is met")

        root = d.tmp / "root"
        for sub in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            (root / sub).mkdir(parents=True)
        (root / "var/lib/dpkg/status").touch()
        dpkg = ["dpkg", f"--root={root}", "--log=/dev/null"]
        # The throwaway root has no package database of its own, so the
        # libraries the package depends on are not known there.
        d.run(dpkg + ["--force-depends", "-i", deb])
        check(all((root / f.lstrip("/")).is_file() for f in FILES), "dpkg installed every file")
        launcher = desktop_entry(root / "usr/share/applications/zemro2.desktop")
        check(launcher["Exec"] == "zemro2" and launcher["Icon"] == "zemro2", "the launcher starts zemro2")
        setup = desktop_entry(root / "usr/share/applications/zemro2-setup.desktop")
        check(setup["Exec"] == "zemro2 --setup" and setup["Name"] == "Настроить кнопки ZEMRO2",
              "the second launcher opens the key map editor")
        autostart = desktop_entry(root / "etc/xdg/autostart/zemro2.desktop")
        check(autostart["Exec"] == "zemro2" and autostart.get("Hidden", "false") == "false"
              and autostart.get("X-GNOME-Autostart-enabled") == "true", "the autostart entry is on")
        check(os.access(root / "usr/bin/zemro2", os.X_OK), "the program is executable")

        # The manual pages as installed: rendered without a warning, and each
        # tells of every option that its program's usage lists.
        for name in ("zemro2", "zemro2-keymap"):
            rc, warnings, text = render_man(root / f"usr/share/man/man1/{name}.1.gz")
            check(rc == 0 and not warnings, f"man renders {name}(1) without a warning: {warnings}")
            check(text.startswith(f"{name.upper()}(1)"), f"{name}(1) has its title: {text[:80]!r}")
            usage = d.run([root / "usr/bin" / name, "--help"], env=without_display(d.env)).stdout
            options = re.findall(r"^  (?:-\w, )?(--[\w-]+)", usage, re.M)
            check(len(options) >= 2 and all(o in text for o in options),
                  f"{name}(1) describes the options of its usage: {options}")

        app = x.App(d)
        app.start(program=root / "usr/bin/zemro2", name="installed")
        app.started()
        keymap = d.run([root / "usr/bin/zemro2-keymap", "--tsv", app.folder]).stdout
        check(len(keymap.strip().splitlines()) >= 32, "the key map tool reads the program's key map")
        app.stop()

        d.run(dpkg + ["--purge", "zemro2"])
        left = [p for p in root.rglob("*") if p.is_file() and "var/lib/dpkg" not in str(p)]
        check(not left, f"purged, nothing is left: {left}")


scenario_deb.timeout = 600

# Both programs as typed, with no display: the exit code, the stream that
# speaks first and its first line ({} is the build's version, {home} the
# scenario's home folder; a line that ends in a tab gives the first fields
# only). The other stream stays empty.
COMMAND_LINES = [
    ("zemro2 --help", 0, "out", "Usage: zemro2 [OPTION]..."),
    ("zemro2 -h", 0, "out", "Usage: zemro2 [OPTION]..."),
    ("zemro2 --version", 0, "out", "zemro2 {}"),
    ("zemro2 --help --bogus", 0, "out", "Usage: zemro2 [OPTION]..."),
    ("zemro2 --bogus", 2, "err", "zemro2: unknown option --bogus"),
    ("zemro2 --bogus --help", 2, "err", "zemro2: unknown option --bogus"),
    ("zemro2 -display :0", 2, "err", "zemro2: unknown option -display"),
    ("zemro2 UPDATE", 2, "err", "zemro2: unexpected argument UPDATE"),
    ("zemro2", 1, "err", "zemro2: no X display (DISPLAY is not set), and no paired remote receiver to read; "
               "pair it with zemro2 --pair"),
    ("zemro2-keymap --help", 0, "out", "Usage: zemro2-keymap [OPTION]... PATH"),
    ("zemro2-keymap --version", 0, "out", "zemro2-keymap {}"),
    ("zemro2-keymap --write --version", 0, "out", "zemro2-keymap {}"),
    ("zemro2-keymap", 2, "err", "zemro2-keymap: no PATH given"),
    ("zemro2-keymap --tsv", 2, "err", "zemro2-keymap: no PATH given"),
    ("zemro2-keymap --bogus {home}", 2, "err", "zemro2-keymap: unknown option --bogus"),
    ("zemro2-keymap {home} {home}", 2, "err", "zemro2-keymap: more than one PATH"),
    ("zemro2-keymap {home}/none", 1, "err", "zemro2-keymap: {home}/none: no such file or folder"),
    ("zemro2-keymap --tsv {home}", 0, "out", "0\tKEY_1\tCtrl+Alt+Shift+A\tA\t65\t"),
    ("zemro2-keymap --tsv -- {home}", 0, "out", "0\tKEY_1\tCtrl+Alt+Shift+A\tA\t65\t"),
]


def scenario_command_line():
    """--help and --version answer on standard output with 0 and start
    nothing, with a display or without; a wrong option or argument is
    named on standard error, followed by the usage, with 2; the programs'
    own failures stay 1."""
    with x.Desk("command-line") as d:
        version = program_version(d.build)
        failures = []
        for line, code, stream, first in COMMAND_LINES:
            argv = [a.format(home=d.home) for a in line.split()]
            r = subprocess.run([d.program(argv[0])] + argv[1:], env=without_display(d.env), capture_output=True,
                               text=True, timeout=30)
            spoken, silent = (r.stdout, r.stderr) if stream == "out" else (r.stderr, r.stdout)
            lines = spoken.split("\n")
            want = (code, first.format(version, home=d.home), "")
            got = (r.returncode, lines[0][:len(want[1])] if first.endswith("\t") else lines[0], silent)
            if got != want:
                failures.append(f"{line}: {got} instead of {want}")
            elif code == 2 and not lines[1].startswith(f"Usage: {argv[0]} "):
                failures.append(f"{line}: no usage after the complaint: {spoken!r}")
        check(not failures, "every command line answers as it should:\n  " + "\n  ".join(failures))

        # On a desktop, too, the answers start nothing.
        for arg, first in (("--help", "Usage: zemro2 "), ("--version", f"zemro2 {version}\n")):
            out = d.run([d.program("zemro2"), arg]).stdout
            check(out.startswith(first), f"zemro2 {arg} answers on a desktop: {out!r}")


scenario_command_line.timeout = 120
SCENARIOS = [scenario_deb, scenario_command_line]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
