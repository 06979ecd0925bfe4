#!/usr/bin/env python3
"""Makes a delay-load import library for a system DLL from the toolchain's
ordinary import library: the DLL is then loaded when one of its functions is
first called, not when the program starts.

Usage: delay_import.py NM DLLTOOL IMPORT_LIB DLL_NAME OUTPUT.a

Every function of the import library is listed (data exports cannot be
loaded late and are left to the ordinary library).
"""
import subprocess
import sys
from pathlib import Path


def functions(nm, implib):
    out = subprocess.run([nm, "-g", "--defined-only", implib], check=True, capture_output=True,
                         text=True).stdout
    code, imports = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "T":
            code.add(parts[2])
        elif len(parts) == 3 and parts[1] == "I" and parts[2].startswith("__imp_"):
            imports.add(parts[2][len("__imp_"):])
    return sorted(code & imports)


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    nm, dlltool, implib, dll, out = argv[1:]
    names = functions(nm, implib)
    if not names:
        sys.stderr.write(f"delay_import: no functions in {implib}\n")
        return 1
    deffile = Path(out).with_suffix(".def")
    deffile.write_text(f"LIBRARY {dll}\nEXPORTS\n" + "".join(f"  {n}\n" for n in names))
    subprocess.run([dlltool, "--input-def", str(deffile), "--dllname", dll, "--output-delaylib", out],
                   check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
