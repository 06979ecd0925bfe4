#!/usr/bin/env python3
"""scripts/release.sh refuses clearly and leaves no half-made release: a
missing key, a version that is not a positive number, a certificate
without its password, a release that exists, and a build that fails (a
cmake that fails stands in for it)."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        keys, out, fakebin = tmp / "keys", tmp / "release", tmp / "bin"
        keys.mkdir()
        (keys / "public.pem").write_text("a public key\n")
        (keys / "private.pem").write_text("a private key\n")
        (tmp / "cert.pfx").write_bytes(b"not really")
        real = tmp / "real-keys"
        subprocess.run([str(ROOT / "tools/publish"), "--new-key", str(real)], check=True, capture_output=True)
        (out / "7").mkdir(parents=True)
        fakebin.mkdir()
        (fakebin / "cmake").write_text("#!/bin/sh\necho 'cmake: the compiler is broken' >&2\nexit 1\n")
        (fakebin / "cmake").chmod(0o755)
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZEMRO2_PFX")}
        failing_build = dict(env, PATH=f"{fakebin}:{env['PATH']}")

        cases = [
            ("no version", ["--key", keys], env, "--version N is missing"),
            ("version 0", ["--version", "0", "--key", keys], env, "positive whole number"),
            ("negative version", ["--version", "-3", "--key", keys], env, "positive whole number"),
            ("version with a word", ["--version", "2a", "--key", keys], env, "positive whole number"),
            ("version beyond 32 bits", ["--version", "2147483648", "--key", keys], env, "positive whole number"),
            ("no key", ["--version", "3"], env, "--key DIR is missing"),
            ("missing key folder", ["--version", "3", "--key", tmp / "nokeys"], env, "no public key"),
            ("certificate without password", ["--version", "3", "--key", keys, "--cert", tmp / "cert.pfx"], env,
             "password is missing"),
            ("missing certificate", ["--version", "3", "--key", keys, "--cert", tmp / "none.pfx"], env,
             "no certificate"),
            ("release exists", ["--version", "7", "--key", keys], env, "exists already"),
            ("missing next key", ["--version", "3", "--key", keys, "--next-key", tmp / "nonext"], env,
             "no next public key"),
            ("next key that is no key", ["--version", "3", "--key", keys, "--next-key", keys], env,
             "is not a P-256 public key"),
            ("next key that is the signing key", ["--version", "3", "--key", real, "--next-key", real], env,
             "the next key is the signing key itself"),
            ("failing build", ["--version", "3", "--key", keys], failing_build, "build of version 3 failed"),
        ]
        for name, args, run_env, message in cases:
            run = subprocess.run([str(ROOT / "scripts/release.sh"), *map(str, args), "--out", str(out)],
                                 env=run_env, capture_output=True, text=True, timeout=120)
            left = sorted(p.name for p in out.iterdir())
            if run.returncode == 0 or message not in run.stderr or left != ["7"]:
                failures.append(f"{name}: exit {run.returncode}, left {left}, said {run.stderr.strip()!r}")
            else:
                print(f"ok: {name}: {run.stderr.strip().splitlines()[-1]}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
