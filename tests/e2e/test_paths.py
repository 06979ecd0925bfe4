"""The program in folders named in any script, with blanks, and with a path
beyond the classic 260 characters: a remote button types, the key map is
written there, and the hand-over run puts a new file in place."""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for  # noqa: E402
from zemro2e2e import exit_by_menu, press_until_played, wait_started  # noqa: E402

# Letters that code page 1251 lacks (ü, 李), Cyrillic, blanks, and a path
# whose Windows form is longer than 260 characters.
FOLDERS = ["Jürgen ü", "李雷", "Пульт ДУ", "two  blanks and a .dot",
           "/".join(f"long folder {i:02d} " + "x" * 50 for i in range(5)) + "/Zoë"]


def scenario_any_folder():
    """In each folder: a button types B, ZEMRO2.ini is written there, and
    the hand-over run replaces ZEMRO2.exe and starts the new one."""
    with z.Bench("paths.any_folder") as b:
        apps = [b.new_app(name) for name in FOLDERS]
        check(len(z.win_path(apps[-1].exe)) > 260,
              f"the last folder's program has a path of {len(z.win_path(apps[-1].exe))} characters")
        kl = z.KeyLogger(b)
        for app in apps:
            proc = app.start()
            wait_started(b, app)
            check(app.ini_complete(), f"ZEMRO2.ini is written in {app.folder.name!r}")
            press_until_played(b, kl, "ctrl+alt+shift+b", 2)
            check(kl.injected() == [("down", 0x42, 0), ("up", 0x42, 0)],
                  f"a remote button types B from {app.folder.name!r}")
            check(not b.message_boxes(z.APP_TITLE), "no error box")
            exit_by_menu(b, proc)

        # The hand-over runs side by side: it takes no instance atom. It
        # checks the download again, so the stand-in for a new ZEMRO2.exe is
        # a marker program signed with the test key as version 2.
        signed, _ = z.publish(b.helper("marker.exe"), 2, ["marker"], b.tmp / "publish")
        marker = b.tmp / "marker-signed.exe"
        marker.write_bytes(signed)
        runs = []
        for app in apps:
            backup = app.folder / "ZEMRO2_V1.exe"
            shutil.copyfile(app.exe, backup)
            shutil.copyfile(marker, app.folder / "version")
            runs.append(b.wine(backup, "UPDATE", cwd=app.folder))
        for app, run in zip(apps, runs):
            started = app.folder / "marker-started.txt"
            wait_for(started.exists, 30, f"the new ZEMRO2.exe to start in {app.folder.name!r}")
            text = started.read_text(encoding="utf-8")
            check(app.exe.read_bytes() == marker.read_bytes() and not (app.folder / "version").exists(),
                  f"the hand-over put the new file in place in {app.folder.name!r}")
            lines = dict(line.split("=", 1) for line in text.splitlines())
            want = '"' + z.win_path(app.exe) + '"'
            # Beyond 260 characters the program is started by its short name.
            if len(want) < 260:
                check(lines["cmdline"].strip().lower() == want.lower(), f"it was started as {want}")
            wait_for(lambda: run.poll() is not None, 20, "the hand-over run to end")


scenario_any_folder.timeout = 240

SCENARIOS = [scenario_any_folder]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
