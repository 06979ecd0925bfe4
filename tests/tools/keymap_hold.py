#!/usr/bin/env python3
"""zemro2-keymap and the keys of a held button: HOLD, LONG_MS and the long
action show in the table and in --tsv, a value that is not taken is listed
with its reason and leaves the exit status at 0, and --write keeps those
keys as they stand and adds none to a file that has none."""

import subprocess
import sys
import tempfile
from pathlib import Path

# A section per case; the lines of a held button as a user writes them.
HELD = (b"[KEY_3]\r\nKEY=0xAF\r\nHOLD=twice\r\nLONG_MS=50\r\n"
        b"[KEY_4]\r\nhold = Long\r\nLONG_MS=1000\r\nLONG_CTRL=1\r\nLONG_KEY=0x73\r\nLONG_EXEC=notepad.exe\r\n"
        b"[KEY_5]\r\nHOLD=long\r\n"
        b"[KEY_6]\r\nHOLD=ONCE\r\nLONG_MS=9000\r\n"
        b"[KEY_7]\r\nHOLD=\r\nLONG_KEY=F4\r\n")
HELD_LINES = [line for line in HELD.split(b"\r\n") if line and not line.startswith(b"[") and not line.startswith(b"KEY=")]


def run(tool, *args):
    done = subprocess.run([tool, *map(str, args)], capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def problems_of(tool, tmp):
    problems = []
    folder = tmp / "held"
    folder.mkdir()
    ini = folder / "ZEMRO2.ini"
    ini.write_bytes(HELD)

    code, out, err = run(tool, "--tsv", folder)
    rows = {int(f[0]): f for f in (line.split("\t") for line in out.splitlines())}
    if code != 0 or sorted(rows) != list(range(32)) or any(len(f) != 20 for f in rows.values()):
        return [f"--tsv: exit {code}, {len(rows)} lines, not 32 of 20 fields: {err!r}"]
    want = {
        # slot: (field 15 holds, field 15 lacks, fields 16 to 20)
        0: ([], ["HOLD", "LONG_"], ["repeat", "600", "0", "", ""]),
        2: (["HOLD=not-a-mode", "LONG_MS=too-short"], [], ["repeat", "600", "0", "", ""]),
        3: ([], ["HOLD", "LONG_"], ["long", "1000", "115", "Ctrl+s", "notepad.exe"]),
        4: ([], ["HOLD", "LONG_"], ["long", "600", "0", "", ""]),
        5: (["LONG_MS=too-long"], ["HOLD"], ["once", "600", "0", "", ""]),
        6: (["HOLD=empty", "LONG_KEY=not-a-number"], [], ["repeat", "600", "0", "", ""]),
    }
    for slot, (has, lacks, fields) in want.items():
        reasons = rows[slot][14].split(",")
        if any(r not in reasons for r in has) or any(r.startswith(tuple(lacks)) for r in reasons if lacks):
            problems.append(f"--tsv slot {slot}: field 15 is {rows[slot][14]!r}, wanted {has} and none of {lacks}")
        if rows[slot][15:] != fields:
            problems.append(f"--tsv slot {slot}: fields 16 to 20 are {rows[slot][15:]}, not {fields}")

    code, out, err = run(tool, folder)
    table = {line.split()[1]: line for line in out.splitlines() if line[:4].strip().isdigit()}
    for section, hold in [("KEY_1", "repeat"), ("KEY_3", "repeat*"), ("KEY_4", "long"), ("KEY_6", "once*"),
                          ("KEY_7", "repeat*")]:
        if f" {hold} " not in table.get(section, ""):
            problems.append(f"the table's {section} does not show {hold}: {table.get(section)!r}")
    for line in ['KEY_3   HOLD "twice" is not repeat, once or long, so the default: repeat',
                 'KEY_3   LONG_MS "50" is below 100, so the default: 600',
                 'KEY_6   LONG_MS "9000" is above 5000, so the default: 600',
                 'KEY_7   HOLD is empty, so the default: repeat',
                 'KEY_7   LONG_KEY "F4" is not a number, so the default: 0',
                 'KEY_4   1000 ms: types "Ctrl+s" (0x73 F4), starts notepad.exe',
                 'KEY_5   600 ms: nothing']:
        if line not in out:
            problems.append(f"the table does not say: {line}")
    if code != 0:
        problems.append(f"values not taken end the table with {code}, not 0: {err!r}")

    code, _, err = run(tool, "--write", folder)
    written = ini.read_bytes().split(b"\r\n")
    if code != 0 or [line for line in written if line in HELD_LINES] != HELD_LINES:
        problems.append(f"--write (exit {code}) did not keep the held button's lines: {written}")
    if any(line.upper().startswith((b"HOLD", b"LONG_")) for line in written if line not in HELD_LINES):
        problems.append("--write added keys of a held button")

    plain = tmp / "plain"
    plain.mkdir()
    code, _, err = run(tool, "--write", plain)
    text = (plain / "ZEMRO2.ini").read_bytes()
    if code != 0 or b"HOLD" in text or b"LONG_" in text:
        problems.append(f"a first start's file (exit {code}) holds keys of a held button")
    return problems


def check(find_problems):
    """Runs find_problems(tool, folder) on the tool named by the command line
    in a folder of its own, prints what it found; the exit status."""
    with tempfile.TemporaryDirectory() as tmp:
        problems = find_problems(sys.argv[1], Path(tmp))
    for p in problems:
        print(p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(check(problems_of))
