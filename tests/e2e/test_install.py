"""The release under Wine, as a user with a profile folder whose name has
letters outside code page 1251 ("Jürgen"): the silent install, the program
from the install folder, an upgrade from version 1 to 2 that keeps the
user's ZEMRO2.ini and backups, the self-update's hand-over in the install
folder, the uninstall that leaves only ZEMRO2.ini, and the portable zip.

Needs ZEMRO2_TEST_RELEASES, a folder with the releases 1/ and 2/ that
scripts/release.sh made (scripts/test.sh makes them), and, when they are
signed, ZEMRO2_TEST_CERT, the throwaway certificate in PEM. Skipped without
them."""

import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import exit_by_menu, press_until_played, wait_started  # noqa: E402

USER = "Jürgen"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEMRO2"
INSTALLED = ["README.txt", "ZEMRO2.exe", "uninstall.exe", "zemro2-keymap.exe"]


def hint(version):
    return f"ZEMRO2 (QX-7T)\nВерсия программы: {version}"


def releases():
    folder = os.environ.get("ZEMRO2_TEST_RELEASES")
    if not folder or not all((Path(folder) / v / f"ZEMRO2-{v}-setup.exe").exists() for v in "12"):
        raise z.Skip("ZEMRO2_TEST_RELEASES with the releases 1 and 2 is not set (scripts/test.sh makes them)")
    return Path(folder)


def profile_bench(name):
    """A bench on a prefix of its own whose Windows user is Jürgen."""
    return z.Bench(name, prefix=Path(str(z.default_prefix()) + "-profile-juergen"), user=USER)


class Install:
    """Where the installer puts things for the prefix's user."""

    def __init__(self, b):
        self.b = b
        users = b.prefix / "drive_c" / "users"
        self.profile = users / USER
        check(self.profile.is_dir(), f"the prefix's profile folder is C:\\users\\{USER} "
                                     f"({sorted(p.name for p in users.iterdir())})")
        self.folder = self.profile / "AppData/Local/Programs/ZEMRO2"
        self.app = z.App(b, self.folder)
        programs = self.profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
        self.menu_link = programs / "ZEMRO2.lnk"
        self.setup_link = programs / "ZEMRO2 - Настройка кнопок.lnk"
        # Windows names the folder "Startup", Wine "StartUp".
        startup = [p for p in programs.iterdir() if p.name.lower() == "startup"] if programs.is_dir() else []
        self.startup_link = (startup[0] if startup else programs / "Startup") / "ZEMRO2.lnk"

    def pids(self):
        """ZEMRO2.exe processes of the install folder: started by the
        installer they show their Windows path (drive C:), or by us the
        Unix one."""
        tail = "\\appdata\\local\\programs\\zemro2\\zemro2.exe"
        found = set(self.app.pids())
        for d in filter(str.isdigit, os.listdir("/proc")):
            try:
                argv0 = Path(f"/proc/{d}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if argv0.strip('"').lower().endswith(tail):
                found.add(int(d))
        return sorted(found)

    def state(self):
        """What a failed wait reports: the folder's files, the ZEMRO2.exe
        processes with their command lines, the tray icons' hints and any
        box of the program."""
        procs = []
        for pid in self.pids():
            try:
                cmd = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                cmd = "(gone)"
            procs.append(f"{pid}: {cmd}")
        wins = self.b.windows()
        hints = sorted({t.text for w in wins for t in w.tools if t.text.startswith("ZEMRO2")})
        boxes = [text for _, text in self.b.message_boxes(z.APP_TITLE)]
        return f"files {self.names()}, processes {procs}, tray hints {hints}, boxes {boxes}"

    def names(self):
        return sorted(p.name for p in self.folder.iterdir()) if self.folder.exists() else []

    def registry(self):
        """The uninstall entry's values, or None when there is none."""
        run = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY], env=self.b.env, capture_output=True,
                             timeout=60)
        if run.returncode != 0:
            return None
        text = run.stdout.decode("utf-8", errors="replace")
        return dict(re.findall(r"^\s+(\w+)\s+REG_\w+\s+(.*?)\s*$", text, re.M))

    def run_setup(self, setup, *args):
        proc = self.b.wine(setup, "/S", *args)
        wait_for(lambda: proc.poll() is not None, 120, f"{setup.name} /S to end")
        check(proc.returncode == 0, f"{setup.name} /S ended with 0 ({proc.returncode})")


def check_types(b, kl, combo, vk, what):
    press_until_played(b, kl, combo, 2)
    check(kl.injected() == [("down", vk, 0), ("up", vk, 0)], what)


def scenario_install_upgrade_uninstall():
    """Silent install of version 1, upgrade to 2 over the running program,
    a hand-over in the install folder, silent uninstall."""
    rel = releases()
    with profile_bench("install.install_upgrade_uninstall") as b:
        inst = Install(b)
        shutil.rmtree(inst.folder, ignore_errors=True)
        kl = z.KeyLogger(b)

        inst.run_setup(rel / "1" / "ZEMRO2-1-setup.exe")
        check(inst.names() == INSTALLED, f"the install folder holds the program and its files ({inst.names()})")
        check(inst.app.exe.read_bytes() == (rel / "1" / "ZEMRO2.exe").read_bytes(),
              "ZEMRO2.exe is the release's, both signatures and all")
        check(inst.menu_link.exists() and inst.startup_link.exists(),
              "a Start menu shortcut, and one in Startup (Start with Windows is on by default)")
        check(inst.setup_link.exists() and "--setup".encode("utf-16-le") in inst.setup_link.read_bytes(),
              "a Start menu shortcut that opens the key map editor (ZEMRO2.exe --setup)")
        reg = inst.registry() or {}
        check(reg.get("DisplayVersion") == "1" and reg.get("QuietUninstallString", "").endswith("/S")
              and "uninstall.exe" in reg.get("UninstallString", ""),
              f"an uninstall entry for the current user ({reg})")
        wait_started(b, inst.app)
        v1 = wait_for(inst.pids, 10, "the installer to have started ZEMRO2 from the install folder")
        check(len(v1) == 1, "one ZEMRO2 runs")
        check_types(b, kl, "ctrl+alt+shift+b", 0x42, "a remote button types B")

        # The user's own key map and a backup of an earlier self-update.
        text = inst.app.ini_text().replace("[KEY_2]\r\n", "[KEY_2]\r\n; mine: B types C\r\n", 1)
        text = re.sub(r"(\[KEY_2\][^\[]*?)KEY=66", r"\g<1>KEY=67", text, count=1)
        inst.app.ini.write_bytes(text.encode("cp1251"))
        (inst.folder / "ZEMRO2_V0.exe").write_bytes(b"a backup of the user's")

        inst.run_setup(rel / "2" / "ZEMRO2-2-setup.exe")
        check(not set(v1) & set(inst.pids()), "version 1 was closed before the files were replaced")
        check(not b.message_boxes(z.APP_TITLE), "without the guard's message: no two copies ran")
        wait_for(lambda: b.tray_icon(hint(2)), 30, "version 2 in the tray", seen=inst.state)
        check(len(inst.pids()) == 1 and len(b.tray_icons()) == 1, "one ZEMRO2 runs, with one tray icon")
        check(inst.app.exe.read_bytes() == (rel / "2" / "ZEMRO2.exe").read_bytes(), "ZEMRO2.exe is version 2")
        kept = inst.app.ini_text()
        check("; mine: B types C" in kept and re.search(r"\[KEY_2\][^\[]*KEY=67", kept) is not None,
              "the user's ZEMRO2.ini is kept")
        check((inst.folder / "ZEMRO2_V0.exe").read_bytes() == b"a backup of the user's", "the backup is kept")
        check((inst.registry() or {}).get("DisplayVersion") == "2", "the uninstall entry names version 2")
        check_types(b, kl, "ctrl+alt+shift+b", 0x43, "the upgraded program plays the user's key map: B types C")

        # The self-update's hand-over in the install folder: its backup runs
        # with UPDATE, checks the download again and puts it in place. The
        # stand-in for a new ZEMRO2.exe is a marker program signed with the
        # test key as version 3, newer than the hand-over program's 2.
        menu = b.open_tray_menu(hint(2))
        b.click_menu_item(menu, b.menu_item_count(menu) - 1)
        wait_for(lambda: not inst.pids(), 20, "version 2 to end after Выход")
        marker, _ = z.publish(b.helper("marker.exe"), 3, ["marker"], b.tmp / "publish")
        shutil.copyfile(inst.app.exe, inst.folder / "ZEMRO2_V2.exe")
        (inst.folder / "version").write_bytes(marker)
        b.wine(inst.folder / "ZEMRO2_V2.exe", "UPDATE", cwd=inst.folder)
        wait_for((inst.folder / "marker-started.txt").exists, 30, "the hand-over to start the new ZEMRO2.exe")
        check(inst.app.exe.read_bytes() == marker, "the hand-over replaced ZEMRO2.exe in place")
        (inst.folder / "marker-started.txt").unlink()
        shutil.copyfile(rel / "2" / "ZEMRO2.exe", inst.app.exe)
        inst.app.start()
        wait_for(lambda: b.tray_icon(hint(2)), 30, "version 2 running again")

        # The uninstaller closes the running program and leaves ZEMRO2.ini.
        b.wine(inst.folder / "uninstall.exe", "/S")
        wait_for(lambda: inst.names() == ["ZEMRO2.ini"], 60, "the uninstall to leave only ZEMRO2.ini",
                 seen=inst.state)
        # The uninstaller runs on from a copy of itself and deletes the
        # files first, the shortcuts next and its entry last.
        wait_for(lambda: inst.registry() is None, 30, "the uninstall entry to go")
        check(inst.app.ini_text() == kept, "ZEMRO2.ini is the user's, unchanged")
        check(not inst.menu_link.exists() and not inst.startup_link.exists() and not inst.setup_link.exists(),
              "the shortcuts are gone")
        wait_for(lambda: not inst.pids() and not b.tray_icons(), 20, "the program to have ended")


scenario_install_upgrade_uninstall.timeout = 300


def scenario_no_startup_option():
    """/NOSTARTUP /NORUN: no Startup shortcut, and the program is not started."""
    rel = releases()
    with profile_bench("install.no_startup_option") as b:
        inst = Install(b)
        shutil.rmtree(inst.folder, ignore_errors=True)
        inst.run_setup(rel / "1" / "ZEMRO2-1-setup.exe", "/NOSTARTUP", "/NORUN")
        check(inst.names() == INSTALLED and inst.menu_link.exists(), "installed, with its Start menu shortcut")
        check(not inst.startup_link.exists(), "no shortcut in Startup")
        stays(lambda: not inst.pids(), 2.0, "the program was not started")
        b.wine(inst.folder / "uninstall.exe", "/S")
        wait_for(lambda: not inst.folder.exists(), 60, "the uninstall to remove the folder, which holds no ZEMRO2.ini")
        check(not inst.menu_link.exists(), "the Start menu shortcut is gone")


scenario_no_startup_option.timeout = 240


def scenario_portable_zip():
    """The zip unpacked into a folder: its program runs and types, and its
    zemro2-keymap reads the key map there."""
    rel = releases()
    with profile_bench("install.portable_zip") as b:
        folder = b.tmp / "Zoë's ZEMRO2 李"
        with zipfile.ZipFile(rel / "1" / "ZEMRO2-1.zip") as zf:
            zf.extractall(folder)
        app = z.App(b, folder / "ZEMRO2")
        check(sorted(p.name for p in app.folder.iterdir()) == ["README.txt", "ZEMRO2.exe", "zemro2-keymap.exe"],
              "the zip holds the program, zemro2-keymap.exe and README.txt in a folder ZEMRO2")
        check(app.folder.joinpath("README.txt").read_bytes().startswith(b"\xef\xbb\xbf"),
              "README.txt is text that Notepad opens (UTF-8 with a byte-order mark)")
        cert = os.environ.get("ZEMRO2_TEST_CERT")
        if cert:
            for name in ("ZEMRO2.exe", "zemro2-keymap.exe"):
                check(z.authenticode_verifies(app.folder / name, cert), f"{name} carries a valid Authenticode signature")
            check(z.authenticode_verifies(rel / "1" / "ZEMRO2-1-setup.exe", cert),
                  "the installer carries a valid Authenticode signature")
        kl = z.KeyLogger(b)
        proc = app.start()
        wait_started(b, app)
        check_types(b, kl, "ctrl+alt+shift+d", 0x44, "a remote button types D")
        exit_by_menu(b, proc)
        out = subprocess.run(["wine", str(app.folder / "zemro2-keymap.exe"), "--tsv", z.win_path(app.folder)],
                             env=b.env, capture_output=True, timeout=60)
        lines = out.stdout.decode("utf-8", errors="replace").splitlines()
        check(out.returncode == 0 and len(lines) >= 32, f"zemro2-keymap reads the key map in that folder "
                                                        f"({out.returncode}, {out.stderr[-200:]!r})")


scenario_portable_zip.timeout = 240

SCENARIOS = [scenario_install_upgrade_uninstall, scenario_no_startup_option, scenario_portable_zip]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
