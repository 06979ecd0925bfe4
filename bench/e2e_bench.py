#!/usr/bin/env python3
"""Figures of the real ZEMRO2.exe under Wine in Xvfb. Prints, asserts nothing.

  python3 bench/e2e_bench.py --winbuild build/win [--presses 50] [--idle 60] [--starts 10]

- hot key to the first played transition: the key logger stamps every key
  message with the high-resolution counter, so the chord's own modifier
  presses (from xdotool) and the played transitions are timed on one clock;
- CPU time of the idle program over --idle seconds after its start-up;
- start-up time to the hot keys being claimed, against an empty window
  program started the same way, and a trace of the start-up's steps from
  ZEMRO2-trace.exe (--baseline adds another build's program to the turns);
- CPU time of the hand-over run's 5 s wait;
- the size of ZEMRO2.exe and its private memory after start-up and after
  --footprint-presses button presses;
- its private memory while its version check gets a 200 MB version document
  of line feeds from a hostile server, against its idle figure in the same
  run (needs --loopback-winbuild, a build for the update host 127.0.0.1, and
  port 80).
"""

import argparse
import itertools
import os
import re
import shutil
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import zemro2e2e as z  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of a process, all its threads, in seconds."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def summary(name, values, unit="ms"):
    if not values:
        print(f"{name}: no samples")
        return
    print(f"{name}: median {statistics.median(values):.1f} {unit}, p95 {pct(values, 95):.1f} {unit}, "
          f"min {min(values):.1f}, max {max(values):.1f} (n={len(values)})")


def start_app(b, folder, ini=None, hint=z.HINT):
    """With layouts in the key map the tray's hint names the one that played
    last: `hint`."""
    app = b.new_app(folder)
    if ini:
        app.ini.write_bytes(z.ini_bytes(ini))
    proc = app.start()
    z.wait_for(app.ini_complete, 60, "the start-up")
    z.wait_for(lambda: b.tray_icon(hint), 60, "the tray icon")
    return app, proc


def exit_app(b, proc):
    menu = b.open_tray_menu()
    b.click_menu_item(menu, b.menu_item_count(menu) - 1)
    z.wait_for(lambda: proc.poll() is not None, 30, "the program to end")


def press_latencies(b, presses, title):
    """Chord to first played transition, in ms, for `presses` presses of
    Ctrl+Alt+Shift+B into the key logger; and the presses that had to be
    made again."""
    kl = z.KeyLogger(b, title)
    lat, dropped = [], 0
    for _ in range(presses):
        for _attempt in range(5):
            kl.focus()
            kl.clear()
            b.key("ctrl+alt+shift+b", delay_ms=0)
            try:
                kl.wait_injected(2, timeout=2)
                break
            except z.Failure:
                dropped += 1
        log = kl.transitions()
        first_played = next(i for i, t in enumerate(log) if t[2] == 0)
        mods = [t for t in log[:first_played] if t[0] == "down" and t[1] in (0x10, 0x11, 0x12)]
        if mods:
            lat.append((log[first_played][4] - mods[-1][4]) / 1000.0)
    return lat, dropped


# Ten layouts: nine for other programs and one for the key logger, which
# plays the button; so every press asks for the program in front and picks
# among them.
TEN_LAYOUTS = [section for n in range(1, 11) for section in (
    (f"LAYOUT_{n}", [("PROGRAM", "keylogger.exe" if n == 10 else f"player{n}.exe, player{n}")]),
    (f"LAYOUT_{n}.KEY_2", [("KEY", "66"), ("DELAY", "1")]))]


def bench_latency_and_idle(winbuild, presses, idle):
    with z.Bench("bench.latency", winbuild=winbuild) as b:
        # DELAY 1: the hold-off is over long before the next press.
        figures = {}
        for name, extra in (("no layouts", []), ("10 layouts", TEN_LAYOUTS)):
            app, proc = start_app(b, name.replace(" ", "-"), [("KEY_2", [("DELAY", "1")])] + extra,
                                  z.HINT + "\nРаскладка: Везде" if extra else z.HINT)
            figures[name] = press_latencies(b, presses, f"zemro2-keylogger-{len(figures)}")
            if extra:
                break
            exit_app(b, proc)
        for name, (lat, dropped) in figures.items():
            summary(f"hot key -> first played transition, {name}", lat)
            print(f"  (the program's playback timer is 150 ms; presses not played and repeated: {dropped})")
        if all(lat for lat, _ in figures.values()):
            p95 = {name: pct(lat, 95) for name, (lat, _) in figures.items()}
            print(f"p95 with 10 layouts minus p95 without, same run: {p95['10 layouts'] - p95['no layouts']:+.1f} ms "
                  f"(goal: within 1 ms)")

        # Idle, with the ten layouts: the start-up and the version check (at
        # 10 s) are over.
        pid = proc.pid
        c0, t0 = cpu_seconds(pid), time.monotonic()
        z.wait_for(lambda: time.monotonic() - t0 >= idle or proc.poll() is not None, idle + 30,
                   "the idle period", interval=1.0)
        used = cpu_seconds(pid) - c0
        span = time.monotonic() - t0
        print(f"idle CPU time of ZEMRO2.exe with 10 layouts over {span:.0f} s: {used * 1000:.0f} ms "
              f"({100 * used / span:.2f} % of one core)")


def private_kb(pid):
    """Private memory of a process (clean and dirty pages), in KB."""
    total = 0
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith(("Private_Clean:", "Private_Dirty:")):
            total += int(line.split()[1])
    return total


def bench_footprint(winbuild, presses):
    exe = Path(winbuild) / "ZEMRO2.exe"
    print(f"size of ZEMRO2.exe: {exe.stat().st_size / 1024:.0f} KB")
    with z.Bench("bench.footprint", winbuild=winbuild) as b:
        app, proc = start_app(b, "footprint", [("KEY_2", [("DELAY", "1")])])
        # After the version check at 10 s, so that its buffers count too.
        time.sleep(12)
        before = private_kb(proc.pid)
        kl = z.KeyLogger(b)
        played, after100 = 0, None
        for i in range(presses):
            kl.focus()
            kl.clear()
            b.key("ctrl+alt+shift+b", delay_ms=0)
            try:
                kl.wait_injected(2, timeout=2)
                played += 1
            except z.Failure:
                pass
            if i == 99:
                after100 = private_kb(proc.pid)
        after = private_kb(proc.pid)
        print(f"private memory of ZEMRO2.exe under Wine: {before} KB after start-up, "
              f"{after100} KB after 100 presses, {after} KB after {presses} presses ({played} played)")


def bench_hostile_document(winbuild, megabytes=200):
    host = z.update_host(winbuild)
    if not host:
        print("hostile version document: skipped (no build for a loopback update host)")
        return
    size = megabytes * 1024 * 1024
    piece = b"\n" * 65536
    route = z.Answer(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % size,
                   itertools.repeat(piece, size // len(piece)))
    with z.Bench("bench.hostile_document", winbuild=winbuild) as b, \
            z.LoopbackServer(host, {z.VERSION_PATH: route}, lifetime=120):
        app, proc = start_app(b, "hostile")
        # Idle: after the start-up, before the version check at 10 s.
        idle = []
        while route.asked is None and proc.poll() is None:
            idle.append(private_kb(proc.pid))
            time.sleep(0.05)
        # From the request until 2 s after the transfer's end.
        during, ended = [], None
        while proc.poll() is None:
            during.append(private_kb(proc.pid))
            if ended is None and (route.hung_up or route.finished):
                ended = time.monotonic()
            if ended is not None and time.monotonic() - ended > 2:
                break
            time.sleep(0.01)
        over = (route.hung_up or time.monotonic()) - route.asked
        print(f"private memory of ZEMRO2.exe under Wine, {megabytes} MB version document: "
              f"{statistics.median(idle):.0f} KB idle, {max(during)} KB at most while it came "
              f"({len(during)} samples), {during[-1]} KB after")
        print(f"  the program hung up after {route.sent / 1024 / 1024:.1f} MB of {megabytes} MB "
              f"had been sent, {over:.2f} s after the request" if route.hung_up else
              "  the program took the whole document")


def raw_us():
    """Microseconds of the clock that Wine's high-resolution counter reads
    (the Linux monotonic raw clock): the helpers' and the trace's stamps are
    on this time line."""
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1e6


def stamp_us(path, prefix):
    """The t=<us> stamp of a helper's line that starts with prefix, or None
    while there is none."""
    m = re.search(rf"^{re.escape(prefix)}t=(-?\d+)", path.read_text() if path.exists() else "", re.M)
    return int(m[1]) if m else None


def start_claimed(b, exe, name):
    """Starts a copy of exe in its own folder; returns its folder, its
    process, the launch time and the time at which the probe saw the last
    hot key claimed (None when it never was), both on the raw clock."""
    status = b.tmp / f"probe-{name}.txt"
    probe = b.wine(b.helper("holdkey.exe"), "--probe", "ctrl+alt+shift+V", z.win_path(status), 60000)
    try:
        z.wait_for(lambda: status.exists() and "probing" in status.read_text(), 60, "the probe")
    except z.Failure as e:
        state = "running" if probe.poll() is None else f"ended with {probe.returncode}"
        text = status.read_text() if status.exists() else "no status"
        raise z.Failure(f"{e} (the probe {state}: {text!r})") from None
    app = b.new_app(name, exe=exe)
    t0 = raw_us()
    proc = app.start()
    try:
        taken = z.wait_for(lambda: stamp_us(status, "taken "), 30, "the last hot key to be claimed",
                           interval=0.002)
    except z.Failure:
        taken = None
    # A probe that never saw the claim (it held the key itself at that
    # moment) must not go on probing beside the next one.
    if probe.poll() is None:
        probe.kill()
        probe.wait()
    return app, proc, t0, taken


def trace_steps(path):
    """The trace's (stamp, step) pairs up to the last hot key claimed, with
    the run of hot keys folded into one step."""
    steps = [(int(t[2:]), name) for t, name in
             (line.split("\t", 1) for line in path.read_text().splitlines() if "\t" in line)]
    last = max((i for i, (_, n) in enumerate(steps) if n.startswith("hot key")), default=len(steps) - 1)
    folded = []
    for t, name in steps[:last + 1]:
        if name.startswith("hot key") and folded and folded[-1][1].startswith("hot keys"):
            count = int(folded[-1][1].split("(")[1].rstrip(")")) + 1
            folded[-1] = (t, f"hot keys claimed ({count})")
        elif name.startswith("hot key"):
            folded.append((t, "hot keys claimed (1)"))
        else:
            folded.append((t, name))
    return folded


def print_trace(runs):
    """The median time of every step since the launch and since the step
    before, over runs that went through the same steps."""
    names = [n for _, n in runs[0]]
    runs = [r for r in runs if [n for _, n in r] == names]
    print(f"start-up trace of ZEMRO2-trace.exe, median of {len(runs)} starts "
          f"(ms since the launch; ms since the step before):")
    print(f"  {0.0:7.1f}          launch (wine ZEMRO2.exe)")
    prev = [0.0] * len(runs)
    for i, name in enumerate(names):
        since = [r[i][0] for r in runs]
        delta = [a - b for a, b in zip(since, prev)]
        print(f"  {statistics.median(since):7.1f}  {statistics.median(delta):+7.1f}  {name}")
        prev = since


def bench_startup(winbuild, starts, baseline=None, tray_up=False):
    with z.Bench("bench.startup", winbuild=winbuild) as b:
        if tray_up:
            # Another program's icon keeps Wine's tray window up, as a
            # desktop's notification area always is; without one, Wine makes
            # the tray's window anew for the first icon of every start.
            held = b.tmp / "tray-held.txt"
            b.wine(b.helper("trayctl.exe"), "hold", z.win_path(held))
            z.wait_for(lambda: held.exists() and "ok" in held.read_text(), 60, "the other program's icon")
        exe, traced_exe = b.winbuild / "ZEMRO2.exe", b.winbuild / "ZEMRO2-trace.exe"
        programs = [exe, traced_exe] if traced_exe.exists() else [exe]
        # Another build's program (say, before a change) in the same turns.
        base_exe = Path(baseline).resolve() / "ZEMRO2.exe" if baseline else None
        if base_exe:
            programs.append(base_exe)
        # The first start of each warms the wineserver, the tray and the
        # file cache and is not counted. The programs take turns, so that
        # the machine's load falls on each alike.
        empty, empty_entry, traces = [], [], []
        times = {p: [] for p in programs}
        for i in range(starts + 1):
            stamp = b.tmp / f"emptywin-{i}.txt"
            t0 = raw_us()
            p = b.wine(b.helper("emptywin.exe"), z.win_path(stamp))
            shown = z.wait_for(lambda: stamp_us(stamp, ""), 60, "emptywin's window", interval=0.002)
            if i:
                empty.append((shown - t0) / 1000)
                empty_entry.append((stamp_us(stamp, "entry ") - t0) / 1000)
            p.kill()
            p.wait()

            for n, program in enumerate(programs):
                app, proc, t0, taken = start_claimed(b, program, f"{n}-{program.stem}-{i}")
                if taken is None:
                    print("  (a start whose last hot key was never seen claimed: left out)")
                elif i:
                    times[program].append((taken - t0) / 1000)
                z.wait_for(b.tray_icon, 30, "the tray icon")
                exit_app(b, proc)
                trace = app.folder / "startup-trace.txt"
                if program == traced_exe and i and taken is not None:
                    z.wait_for(trace.exists, 10, "the start-up trace")
                    steps = trace_steps(trace)
                    traces.append([((t - t0) / 1000, n) for t, n in steps] +
                                  [((taken - t0) / 1000, "the probe sees the last hot key claimed")])
        ours = times[exe]
        summary("start to window shown, emptywin.exe", empty)
        summary("start to its entry point, emptywin.exe", empty_entry)
        summary("start to all hot keys claimed, ZEMRO2.exe", ours)
        if traced_exe in times:
            summary("start to all hot keys claimed, ZEMRO2-trace.exe", times[traced_exe])
        if base_exe:
            summary("start to all hot keys claimed, ZEMRO2.exe of the baseline build", times[base_exe])
        if empty and ours:
            print(f"  ZEMRO2.exe - emptywin.exe: {statistics.median(ours) - statistics.median(empty):+.1f} ms "
                  f"(medians; goal: within 20 ms)")
        if traces:
            print_trace(traces)


def bench_handover_wait(winbuild):
    with z.Bench("bench.handover", winbuild=winbuild) as b:
        app = b.new_app("handover")
        # Unsigned: the run checks it, deletes it and starts ZEMRO2.exe again.
        shutil.copyfile(b.helper("marker.exe"), app.folder / "version")
        t0 = time.monotonic()
        proc = app.start("UPDATE")
        last = 0.0
        while proc.poll() is None and time.monotonic() - t0 < 60:
            try:
                last = cpu_seconds(proc.pid)
            except (OSError, IndexError):
                break
            time.sleep(0.02)
        span = time.monotonic() - t0
        print(f"hand-over run (5000 ms wait inside): {span:.1f} s wall, CPU {last * 1000:.0f} ms "
              f"(a busy wait would use about 5000 ms)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--winbuild", default=os.environ.get("ZEMRO2_WIN_BUILD_DIR"),
                    help="Windows build folder with ZEMRO2.exe and the helpers")
    ap.add_argument("--presses", type=int, default=50)
    ap.add_argument("--idle", type=float, default=60)
    ap.add_argument("--starts", type=int, default=10)
    ap.add_argument("--baseline", help="another Windows build folder whose ZEMRO2.exe is timed in the same "
                                       "start-up turns, to compare a change with what was before it")
    ap.add_argument("--tray-up", action="store_true",
                    help="start-up: another program's tray icon shows all along")
    ap.add_argument("--footprint-presses", type=int, default=1000)
    ap.add_argument("--loopback-winbuild", help="a Windows build for the update host 127.0.0.1")
    ap.add_argument("--only", choices=["latency", "startup", "handover", "footprint", "hostile"])
    args = ap.parse_args()
    winbuild = z.win_build_dir(args.winbuild)
    if args.only in (None, "latency"):
        bench_latency_and_idle(winbuild, args.presses, args.idle)
    if args.only in (None, "startup"):
        bench_startup(winbuild, args.starts, args.baseline, args.tray_up)
    if args.only in (None, "handover"):
        bench_handover_wait(winbuild)
    if args.only in (None, "footprint"):
        bench_footprint(winbuild, args.footprint_presses)
    if args.only in (None, "hostile"):
        bench_hostile_document(z.win_build_dir(args.loopback_winbuild or winbuild))


if __name__ == "__main__":
    main()
