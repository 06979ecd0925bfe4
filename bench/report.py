#!/usr/bin/env python3
"""Gathers the figures that the benchmarks printed into one table.

  bench/report.py OUTDIR [MARKDOWN]

Reads OUTDIR/<bench>.txt as scripts/bench.sh leaves them, prints the table
and, given MARKDOWN, writes it there with the date, the core count and the
benchmarks' own output.
"""

import datetime
import os
import re
import sys
from pathlib import Path


def grab(text, pattern, fmt="{}"):
    m = re.search(pattern, text, re.M)
    return fmt.format(*m.groups()) if m else "n/a"


def rows(d):
    t = {name: (d / f"{name}.txt").read_text(errors="replace") if (d / f"{name}.txt").exists() else ""
         for name in ("ini", "profile", "crc", "http", "e2e")}
    ini, prof, crc, http, e2e = t["ini"], t["profile"], t["crc"], t["http"], t["e2e"]
    num = r"\s+\d+\s+\d+\s+([\d.]+)"
    return [
        ("Key map", "32-slot load and rewrite, in memory (native)",
         grab(ini, r"^memory: file that needs a rewrite" + num, "{} µs"), "median"),
        ("Key map", "32-slot load and rewrite of a real file, with flush (native)",
         grab(ini, r"^disk: file that needs a rewrite" + num, "{} µs"), "median"),
        ("Key map", "1 MB of other sections, load and rewrite (native)",
         grab(ini, r"^disk: 1 MB of other sections, rewrite" + num, "{} µs"), "median"),
        ("Key map", "ours against the system profile functions under Wine, first start",
         grab(prof, r"^first start \(no file\)\s+\d+\s+\d+\s+\d+\s+([\d.]+x)"), "goal ≥ 20x"),
        ("Key map", "the same, file that needs a rewrite",
         grab(prof, r"^file that needs a rewrite\s+\d+\s+\d+\s+\d+\s+([\d.]+x)"), "goal ≥ 20x"),
        ("Key map", "the same, 1 MB file",
         grab(prof, r"^1 MB of other sections \+ key map\s+\d+\s+\d+\s+\d+\s+([\d.]+x)"), "goal ≥ 20x"),
        ("CRC-32", "ours, 100 MB in 8192-byte blocks",
         grab(crc, r"ours, 8192-byte blocks\s+(\d+) MB/s", "{} MB/s"), "median"),
        ("CRC-32", "zlib crc32, 100 MB", grab(crc, r"zlib [\d.]+\s+(\d+) MB/s", "{} MB/s"), "median"),
        ("CRC-32", "ratio ours / zlib", grab(crc, r"ratio ours / zlib\s+([\d.]+)"), "goal ≥ 1"),
        ("HTTP", "50 MB from the loopback, ours", grab(http, r"^\s+ours\s+([\d.]+ MB/s)"), "median of 5"),
        ("HTTP", "50 MB from the loopback, curl", grab(http, r"^\s+curl\s+([\d.]+ MB/s)"), "median of 5"),
        ("HTTP", "ratio ours / curl", grab(http, r"^\s+ratio\s+([\d.]+)"), "goal ≥ 0.8"),
        ("HTTP", "our peak memory, 5 MB / 50 MB file",
         grab(http, r"peak memory of ours: (\d+) KB for 5 MB, (\d+) KB for 50 MB", "{} KB / {} KB"),
         "must not grow"),
        ("Hot keys", "hot key to first typed transition under Wine",
         grab(e2e, r"hot key -> first played transition: median ([\d.]+) ms, p95 ([\d.]+) ms",
              "median {} ms, p95 {} ms"), "goal 150 ms"),
        ("Start-up", "start to window shown, empty Win32 program (Wine's floor)",
         grab(e2e, r"start to window shown, emptywin.exe: median ([\d.]+) ms", "{} ms"), "median"),
        ("Start-up", "start to all hot keys claimed, ZEMRO2.exe",
         grab(e2e, r"start to all hot keys claimed, ZEMRO2.exe: median ([\d.]+) ms", "{} ms"), "median"),
        ("Footprint", "size of ZEMRO2.exe", grab(e2e, r"size of ZEMRO2.exe: (\d+ KB)"), ""),
        ("Footprint", "private memory: after start-up / after 100 / after all presses",
         grab(e2e, r"private memory of ZEMRO2.exe under Wine: (\d+) KB after start-up, (\d+) KB after 100 "
                   r"presses, (\d+) KB after (\d+) presses", "{} / {} / {} KB ({} presses)"), "must not grow"),
        ("Footprint", "private memory while a 200 MB hostile version document comes: idle / at most / after",
         grab(e2e, r"(\d+) MB version document: (\d+) KB idle, (\d+) KB at most while it came \(\d+ samples\), "
                   r"(\d+) KB after", "{1} / {2} / {3} KB"), "must stay flat"),
        ("Footprint", "CPU time while idle",
         grab(e2e, r"idle CPU time of ZEMRO2.exe over (\d+) s: (\d+) ms", "{1} ms in {0} s"), "goal 0"),
        ("Footprint", "CPU time of the hand-over run's 5000 ms wait",
         grab(e2e, r"hand-over run \(5000 ms wait inside\): ([\d.]+) s wall, CPU (\d+) ms", "{1} ms ({0} s wall)"),
         "a busy wait: 5000 ms"),
    ]


def printed(path):
    """What a benchmark printed, without the bench's progress lines (they
    name this machine's temporary folders)."""
    lines = path.read_text(errors="replace").strip().splitlines()
    return "\n".join(l for l in lines if not re.match(r"^\s*[\d.]+ \[", l) and "/tmp/" not in l)


def table(rs):
    lines = ["| Area | Figure | Value | Note |", "|---|---|---|---|"]
    lines += [f"| {a} | {f} | {v} | {n} |" for a, f, v, n in rs]
    return "\n".join(lines)


def main():
    d = Path(sys.argv[1])
    t = table(rows(d))
    print(t)
    if len(sys.argv) > 2:
        today = datetime.date.today().isoformat()
        raw = "\n\n".join(f"### {p.stem}\n\n```\n{printed(p)}\n```" for p in sorted(d.glob("*.txt")))
        Path(sys.argv[2]).write_text(
            f"# Benchmarks\n\nMeasured {today} on a machine with {os.cpu_count()} cores, by "
            f"`scripts/bench.sh`. Each figure is a median over repeated runs; each comparison is "
            f"measured side by side in the same run. Wine figures are Wine's, not Windows'.\n\n"
            f"{t}\n\n## What each benchmark printed\n\n{raw}\n")


if __name__ == "__main__":
    main()
