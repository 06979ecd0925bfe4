#!/usr/bin/env python3
"""The Debian package of the desktop program: built with CPack from the
build folder, installed with dpkg into a throwaway root, started from
there, and removed again."""

import os
import re
import subprocess
import sys
from pathlib import Path

import x11desk as x
from x11desk import Failure, check, wait_for

FILES = ["/usr/bin/zemro2", "/usr/bin/zemro2-keymap", "/usr/share/applications/zemro2.desktop",
         "/etc/xdg/autostart/zemro2.desktop", "/usr/share/doc/zemro2/copyright",
         "/usr/libexec/zemro2/zemro2-pair-helper", "/usr/lib/udev/rules.d/60-zemro2-uinput.rules"] + \
        [f"/usr/share/icons/hicolor/{n}x{n}/apps/zemro2.png" for n in (16, 32, 48, 64, 128, 256)]


def desktop_entry(path):
    return dict(line.split("=", 1) for line in path.read_text().splitlines() if "=" in line)


def scenario_deb():
    """The package holds the program, the key map tool, a launcher, an
    autostart entry that is on, and the icons; its dependencies are met by
    this system; installed, its program starts and claims the remote's
    keys; purged, nothing of it is left."""
    with x.Desk("package.deb") as d:
        out = d.tmp / "package"
        r = subprocess.run(["cpack", "-G", "DEB", "-B", str(out)], cwd=d.build, capture_output=True, text=True,
                           timeout=300)
        debs = sorted(out.glob("zemro2_*.deb"))
        if r.returncode != 0 or len(debs) != 1:
            raise Failure(f"cpack made no package: {r.stdout[-2000:]} {r.stderr[-2000:]}")
        deb = debs[0]
        listing = d.run(["dpkg-deb", "-c", deb]).stdout
        listed = set(re.findall(r"\s\.(/\S+)$", listing, re.M))
        check(all(f in listed for f in FILES), f"the package holds {len(FILES)} files: {sorted(listed)}")
        info = d.run(["dpkg-deb", "-I", deb]).stdout
        check(re.search(r"^ Depends: .*libqt6widgets6.*libxtst6", info, re.M) is not None,
              "the dependencies come from the program's libraries")
        check(re.search(r"^ Depends: .*qt6-wayland", info, re.M) and re.search(r"^ Depends: .*libevdev2", info, re.M),
              "Qt's Wayland plugin and libevdev are dependencies")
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
        autostart = desktop_entry(root / "etc/xdg/autostart/zemro2.desktop")
        check(autostart["Exec"] == "zemro2" and autostart.get("Hidden", "false") == "false"
              and autostart.get("X-GNOME-Autostart-enabled") == "true", "the autostart entry is on")
        check(os.access(root / "usr/bin/zemro2", os.X_OK), "the program is executable")

        app = x.App(d)
        app.start(program=root / "usr/bin/zemro2", name="installed")
        app.started()
        keymap = d.run([root / "usr/bin/zemro2-keymap", "--tsv", app.folder]).stdout
        check(len(keymap.strip().splitlines()) >= 32, "the key map tool reads the program's key map")
        app.stop()

        d.run(dpkg + ["--purge", "zemro2"])
        left = [p for p in root.rglob("*") if p.is_file() and "var/lib/dpkg" not in str(p)]
        check(not left, f"purged, nothing is left: {left}")


scenario_deb.timeout = 300
SCENARIOS = [scenario_deb]

if __name__ == "__main__":
    sys.exit(x.run(SCENARIOS))
