#!/usr/bin/env python3
"""Figures of zemro2 at the device level, on the input-device stand-in
(root and /dev/fuse). Prints, asserts nothing.

  python3 bench/evdev_bench.py --build build/native [--presses 50] [--idle 60]
                               [--footprint-presses 1000]

- chord to the first uinput key: the stand-in's clock when the chord's key
  is sent, and when the program's first write to its virtual keyboard
  arrives (both CLOCK_MONOTONIC);
- CPU time of the idle program, the receiver grabbed and the folder watched;
- private memory after start-up, after 100 presses and after all presses:
  all of it, as the X11 benchmark counts it, and the written part alone
  (Private_Dirty). The rest is library pages that only zemro2 maps, which
  come and go with the page cache and say nothing of a leak.
"""

import argparse
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tests" / "evdev"), str(ROOT / "bench")]
from test_evdev_device import Bench  # noqa: E402
from standin import StandIn  # noqa: E402
from e2e_bench import cpu_seconds, summary  # noqa: E402
from x11_bench import private_kb  # noqa: E402


def dirty_kb(pid):
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith("Private_Dirty:"):
            return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--presses", type=int, default=50)
    ap.add_argument("--idle", type=int, default=60)
    ap.add_argument("--footprint-presses", type=int, default=1000)
    a = ap.parse_args()
    build = str(Path(a.build).resolve())
    os.environ["ZEMRO2_NATIVE_BUILD_DIR"] = build
    os.environ.setdefault("ZEMRO2_X11_ARTIFACTS", build + "/evdev-artifacts")
    why = StandIn.unavailable(build)
    if why:
        print(f"not measured: {why}")
        return
    with Bench("bench.evdev") as b:
        # DELAY 1: the hold-off is over long before the next press.
        b.start([("KEY_2", [("DELAY", "1")])])
        b.started()
        pid = b.app.proc.pid
        lat = []

        def press():
            before = len(b.s.uinput_events(b.kbd))
            pressed = b.play("B", hold=0.01)
            got = b.s.wait_uinput_events(b.kbd, before + 4, timeout=10)
            lat.append((got[before][0] - pressed) * 1000)

        for _ in range(a.presses):
            press()
        before = cpu_seconds(pid)
        time.sleep(a.idle)
        used = round((cpu_seconds(pid) - before) * 1000)
        print(f"idle CPU time of zemro2 at the device level over {a.idle} s: {used} ms "
              f"({used / (a.idle * 10):.2f} % of one core)")
        start = after_100 = (private_kb(pid), dirty_kb(pid))
        for n in range(1, a.footprint_presses + 1):
            press()
            if n == min(100, a.footprint_presses):
                after_100 = (private_kb(pid), dirty_kb(pid))
        end = (private_kb(pid), dirty_kb(pid))
        for i, what in ((0, "private memory"), (1, "written private memory")):
            print(f"{what} of zemro2 at the device level: {start[i]} KB after start-up, {after_100[i]} KB after "
                  f"{min(100, a.footprint_presses)} presses, {end[i]} KB after {a.footprint_presses} presses")
        summary("chord -> first uinput key", lat)
        print("  (the program's playback timer is 150 ms; the stand-in's own delivery is included)")


if __name__ == "__main__":
    main()
