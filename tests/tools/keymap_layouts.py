#!/usr/bin/env python3
"""zemro2-keymap and the layouts per program and per mode: each layout is
listed with what it plays for which program and mode, the values and
sections that never play are named, and --write leaves the layouts'
sections byte for byte."""

import sys

from keymap_hold import check, run

LAYOUTS = (b"[LAYOUT_1]\r\nNAME=Video\r\n; the player's two names\r\nPROGRAM = vlc.exe ,VLC\r\n"
           b"[LAYOUT_1.KEY_1]\nKEY=32\nHOLD=once\n"
           b"[LAYOUT_1.KEY_2]\r\nKEY=abc\r\n"
           b"[LAYOUT_2]\r\nMODE=Slides\r\n"
           b"[LAYOUT_2.KEY_1]\r\nKEY=34\r\nHOLD=long\r\nLONG_KEY=36\r\n"
           b"[LAYOUT_3.KEY_4]\r\nKEY=1\r\n"
           b"[LAYOUT_2.KEY_40]\r\n"
           b"[LAYOUT_4]\r\nNAME=forgotten\r\n")
FILE = b"[KEY_1]\r\nKEY=65\r\n[KEY_3]\r\nKEY=0\r\nSWITCH=yes\r\n" + LAYOUTS + b"[KEY_4]\r\nKEY=66\r\n"


def problems_of(tool, folder):
    problems = []
    ini = folder / "ZEMRO2.ini"
    ini.write_bytes(FILE)
    code, out, err = run(tool, folder)
    for line in ['[LAYOUT_1] Video: vlc, in every mode',
                 'KEY_1   types " " (0x20 Space); once per press',
                 'LAYOUT_1.KEY_2: KEY "abc" is not a number, so the default',
                 '[LAYOUT_2] Slides: every program, in the mode Slides',
                 'KEY_1   types """ (0x22 PageDown); held 600 ms: "$"',
                 'KEY_3   SWITCH "yes" is not a number, so the default: 0',
                 'No slot has SWITCH=1: the modes after the first are never on.',
                 '[LAYOUT_4] has neither PROGRAM nor MODE: never plays',
                 '[LAYOUT_3.KEY_4] belongs to no [LAYOUT_n] section: never plays',
                 '[LAYOUT_2.KEY_40] is not a slot (KEY_1 to KEY_32): never plays']:
        if line not in out:
            problems.append(f"the report does not say: {line}")
    if code != 0:
        problems.append(f"layouts that never play end the report with {code}, not 0: {err!r}")

    code, out, err = run(tool, "--write", folder)
    if code != 0 or LAYOUTS not in ini.read_bytes():
        problems.append(f"--write (exit {code}) did not keep the layouts' sections byte for byte: {ini.read_bytes()!r}")

    plain = folder / "plain"
    plain.mkdir()
    (plain / "ZEMRO2.ini").write_bytes(b"[KEY_1]\r\nKEY=65\r\n")
    code, out, _ = run(tool, plain)
    if "Layouts" in out:
        problems.append("a file without layouts shows a list of layouts")
    return problems


if __name__ == "__main__":
    sys.exit(check(problems_of))
