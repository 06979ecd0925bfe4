#!/usr/bin/env python3
"""Figures of the desktop program zemro2 on Xvfb. Prints, asserts nothing.

  python3 bench/x11_bench.py --build build/native [--presses 50] [--idle 60]
                             [--starts 10] [--footprint-presses 1000]

- hot key to the first typed key: the chord's press and the logging
  window's first key event, both on CLOCK_MONOTONIC;
- CPU time of the idle program;
- start to the hot keys claimed, against an empty Qt program's start to
  its window mapped, alternating in the same run: the RECORD extension
  sees both programs' requests as the server takes them;
- private memory after start-up, after 100 presses and after all presses.
"""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "x11"))
import x11desk as x  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_bench import cpu_seconds, summary  # noqa: E402


def private_kb(pid):
    kb = 0
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith(("Private_Clean:", "Private_Dirty:")):
            kb += int(line.split()[1])
    return kb


def press_and_wait(d, logger, chord, count):
    """Presses the chord and waits for its playback: `count` typed events
    after the chord's own. Returns (pressed µs, first typed µs)."""
    logger.clear()
    (pressed, _), = d.play(chord)
    x.wait_for(lambda: len(logger.events()) >= x.CHORD_EVENTS + count, 10, "the playback")
    return pressed, logger.events()[x.CHORD_EVENTS][3]


def bench_latency_idle_memory(presses, idle, footprint):
    with x.Desk("bench.x11") as d:
        app = x.App(d)
        # DELAY 1: the hold-off is over long before the next press.
        app.write_ini([("KEY_2", [("DELAY", "1")])])
        logger = x.Logger(d)
        app.start()
        app.started()
        pid = app.proc.pid

        def press():
            pressed, typed = press_and_wait(d, logger, x.chord(1), 2)
            lat.append((typed - pressed) / 1000)

        lat = []
        for _ in range(presses):
            press()
        # A p95 of a few dozen presses moves by tenths of a millisecond from
        # run to run; the footprint's presses below are timed too and the
        # figure is printed over all of them at the end.

        before = cpu_seconds(pid)
        time.sleep(idle)
        used = round((cpu_seconds(pid) - before) * 1000)
        print(f"idle CPU time of zemro2 over {idle} s: {used} ms ({used / (idle * 10):.2f} % of one core)")

        start_kb = private_kb(pid)
        after_100 = start_kb
        for n in range(1, footprint + 1):
            press()
            if n == min(100, footprint):
                after_100 = private_kb(pid)
        print(f"private memory of zemro2: {start_kb} KB after start-up, {after_100} KB after "
              f"{min(100, footprint)} presses, {private_kb(pid)} KB after {footprint} presses")
        summary("hot key -> first typed key", lat)
        print("  (the program's playback timer is 150 ms)")
        size = os.path.getsize(d.program("zemro2"))
        print(f"size of zemro2: {size // 1024} KB")


def bench_layouts(presses, idle):
    """The same chord into the same window, first with no layouts and then
    with ten, under a window manager that names the window in front: nine
    layouts for other programs and one for the logger's class, which plays
    the button. Both in one run, so that the two p95 compare."""
    from e2e_bench import pct
    with x.Desk("bench.x11-layouts") as d:
        logger = x.Logger(d, "Bench")
        d.window_manager([logger.window])
        ten = [section for n in range(1, 11) for section in (
            (f"LAYOUT_{n}", [("PROGRAM", "bench" if n == 10 else f"player{n}, player{n}.exe")]),
            (f"LAYOUT_{n}.KEY_2", [("KEY", "66"), ("DELAY", "1")]))]
        p95 = {}
        for name, extra in (("no layouts", []), ("10 layouts", ten)):
            app = x.App(d)
            app.write_ini([("KEY_2", [("DELAY", "1")])] + extra)
            app.start()
            app.started()
            logger.activate()
            lat = []
            for _ in range(presses):
                pressed, typed = press_and_wait(d, logger, x.chord(1), 2)
                lat.append((typed - pressed) / 1000)
            summary(f"hot key -> first typed key, {name}", lat)
            p95[name] = pct(lat, 95)
            if extra:
                before = cpu_seconds(app.proc.pid)
                time.sleep(idle)
                used = round((cpu_seconds(app.proc.pid) - before) * 1000)
                print(f"idle CPU time of zemro2 with 10 layouts over {idle} s: {used} ms")
            app.stop()
        print(f"p95 with 10 layouts minus p95 without on X11, same run: {p95['10 layouts'] - p95['no layouts']:+.1f} ms "
              f"(goal: within 1 ms)")


def bench_start(starts):
    """Alternating starts of the empty Qt program and of zemro2, each timed
    from the spawn to the last X request of interest that the server takes
    from it: the empty program's window mapped, zemro2's last key grab."""
    with x.Desk("bench.x11-start") as d:
        empty, mine = [], []
        app = x.App(d)
        for _ in range(starts):
            t0 = x.now_us()
            proc = d.spawn([d.program("emptyqt")], "emptyqt")
            maps = x.wait_for(lambda: [t for kind, t in d.requests if kind == "map" and t > t0], 30, "the window")
            empty.append((maps[0] - t0) / 1000)
            proc.terminate()
            proc.wait(timeout=10)

            app.start()
            d.grabs_settled(app.started_us)
            grabs = [t for kind, t in d.requests if kind == "grab" and t > app.started_us]
            mine.append((grabs[-1] - app.started_us) / 1000)
            app.stop()
        summary("start to window mapped, empty Qt program", empty)
        summary("start to all hot keys claimed, zemro2", mine)
        print(f"  ({len(grabs)} key grabs at each start of zemro2)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--presses", type=int, default=50)
    ap.add_argument("--idle", type=int, default=60)
    ap.add_argument("--starts", type=int, default=10)
    ap.add_argument("--footprint-presses", type=int, default=1000)
    a = ap.parse_args()
    os.environ["ZEMRO2_NATIVE_BUILD_DIR"] = str(Path(a.build).resolve())
    os.environ.setdefault("ZEMRO2_X11_ARTIFACTS", str(Path(a.build).resolve() / "x11-artifacts"))
    bench_latency_idle_memory(a.presses, a.idle, a.footprint_presses)
    bench_layouts(a.presses, a.idle)
    bench_start(a.starts)


if __name__ == "__main__":
    main()
