#!/usr/bin/env python3
"""Gathers the figures that the benchmarks printed into one table.

  bench/report.py OUTDIR [MARKDOWN]

Reads OUTDIR/<bench>.txt as scripts/bench.sh leaves them, prints the table
and, given MARKDOWN, writes it there with the date, the core count and the
benchmarks' own output. A benchmark that did not run this time keeps what
it printed in MARKDOWN before, and the page says so.
"""

import datetime
import os
import re
import sys
from pathlib import Path


def grab(text, pattern, fmt="{}"):
    m = re.search(pattern, text, re.M)
    return fmt.format(*m.groups()) if m else "n/a"


BENCHES = ("ini", "profile", "crc", "http", "e2e", "x11", "editor", "evdev", "standin")


def outputs(d, markdown=None):
    """What each benchmark printed: from OUTDIR, or, for one that did not
    run, from MARKDOWN's earlier page. Returns the texts by name and the
    names of the kept ones."""
    earlier = markdown.read_text() if markdown and markdown.exists() else ""
    texts, kept = {}, []
    for name in BENCHES:
        path = d / f"{name}.txt"
        m = re.search(rf"^### {name}\n\n```\n(.*?)\n```", earlier, re.M | re.S)
        if path.exists():
            texts[name] = printed(path)
        elif m:
            texts[name] = m[1]
            kept.append(name)
    return texts, kept


def rows(texts):
    t = {name: texts.get(name, "") for name in BENCHES}
    ini, prof, crc, http, e2e, x11 = t["ini"], t["profile"], t["crc"], t["http"], t["e2e"], t["x11"]
    sti, evd = t["standin"], t["evdev"]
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
         grab(e2e, r"hot key -> first played transition, no layouts: median ([\d.]+) ms, p95 ([\d.]+) ms",
              "median {} ms, p95 {} ms"), "goal 150 ms"),
        ("Hot keys", "the same with 10 layouts, p95 against none in the same run",
         grab(e2e, r"p95 with 10 layouts minus p95 without, same run: ([-+\d.]+ ms)"), "goal within 1 ms"),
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
         grab(e2e, r"idle CPU time of ZEMRO2.exe with 10 layouts over (\d+) s: (\d+) ms", "{1} ms in {0} s"),
         "goal 0"),
        ("Footprint", "CPU time of the hand-over run's 5000 ms wait",
         grab(e2e, r"hand-over run \(5000 ms wait inside\): ([\d.]+) s wall, CPU (\d+) ms", "{1} ms ({0} s wall)"),
         "a busy wait: 5000 ms"),
        ("Linux", "hot key to first typed key, zemro2 on X11",
         grab(x11, r"hot key -> first typed key: median ([\d.]+) ms, p95 ([\d.]+) ms", "median {} ms, p95 {} ms"),
         "goal 150 ms, p95 at most 151 ms"),
        ("Linux", "the same with 10 layouts on X11, p95 against none in the same run",
         grab(x11, r"p95 with 10 layouts minus p95 without on X11, same run: ([-+\d.]+ ms)"), "goal within 1 ms"),
        ("Linux", "CPU time while idle with 10 layouts",
         grab(x11, r"idle CPU time of zemro2 with 10 layouts over (\d+) s: (\d+) ms", "{1} ms in {0} s"), "goal 0"),
        ("Linux", "start to window mapped, empty Qt program (the floor)",
         grab(x11, r"start to window mapped, empty Qt program: median ([\d.]+) ms", "{} ms"), "median"),
        ("Linux", "start to all hot keys claimed, zemro2",
         grab(x11, r"start to all hot keys claimed, zemro2: median ([\d.]+) ms", "{} ms"), "median"),
        ("Linux", "size of zemro2", grab(x11, r"size of zemro2: (\d+ KB)"), ""),
        ("Linux", "private memory: after start-up / after 100 / after all presses",
         grab(x11, r"private memory of zemro2: (\d+) KB after start-up, (\d+) KB after \d+ presses, (\d+) KB "
                   r"after (\d+) presses", "{} / {} / {} KB ({} presses)"), "must not grow"),
        ("Linux", "CPU time while idle",
         grab(x11, r"idle CPU time of zemro2 over (\d+) s: (\d+) ms", "{1} ms in {0} s"), "goal 0"),
        ("Linux", "chord to first uinput key, zemro2 at the device level (stand-in)",
         grab(evd, r"chord -> first uinput key: median ([\d.]+) ms, p95 ([\d.]+) ms", "median {} ms, p95 {} ms"),
         "goal 150 ms, p95 at most 151 ms"),
        ("Linux", "written private memory at the device level: after start-up / after 100 / after all presses",
         grab(evd, r"^written private memory of zemro2 at the device level: (\d+) KB after start-up, (\d+) KB "
                   r"after \d+ presses, (\d+) KB after (\d+) presses", "{} / {} / {} KB ({} presses)"),
         "must not grow"),
        ("Linux", "CPU time while idle at the device level",
         grab(evd, r"idle CPU time of zemro2 at the device level over (\d+) s: (\d+) ms", "{1} ms in {0} s"),
         "goal 0"),
        *editor_rows(t["editor"]),
        ("Test stand-in", "evdev event stamped to a libevdev reader awake",
         grab(sti, r"stamp -> reader awake: median ([\d.]+) ms, p99 ([\d.]+) ms", "median {} ms, p99 {} ms"),
         "1000 events"),
    ]


def editor_rows(ed):
    """The editor's figures of each build beside its empty window program's."""
    med = r": median ([\d.]+) ms"
    out = []
    for system, part, empty in (("Editor, Wine", r"== Windows \(Wine\)\n(.*?)(?=\n== |\Z)", "emptywin.exe"),
                                ("Editor, Linux", r"== Linux \(X11\)\n(.*?)(?=\n== |\Z)", "emptyqt")):
        m = re.search(part, ed, re.S)
        text = m[1] if m else ""
        pair = lambda what: grab(text, rf"^{re.escape(what)}, the editor{med}", "{} ms") + " (" + empty + ": " + \
            grab(text, rf"^{re.escape(what)}, {re.escape(empty)}{med}", "{} ms") + ")"
        rows_of_system = [
            (system, "--setup with the program running, to the editor mapped (empty window program)",
             pair("start to window mapped (--setup with the program running)"), "goal within 100 ms"),
            (system, "menu click to the editor mapped (empty window program's start)",
             pair("menu click to window mapped"), "median; xdotool's click inside"),
            (system, "Сохранить to the emptied button let go",
             grab(text, r"^Сохранить -> the emptied button's chord (?:let go|seen free), \S+" + med, "{} ms"),
             "median" if "Wine" in system else "upper bound: looked at after the first chord"),
            (system, "the first chord after Сохранить, beyond the 150 ms playback",
             grab(text, r"^that chord -> its new key, beyond the 150 ms playback, \S+" + med, "{} ms"),
             "goal under 50 ms"),
        ]
        # The desk's tray menu on Linux is clicked through D-Bus, with no
        # pointer to time: that row is Windows' alone.
        out += [r for r in rows_of_system if "Wine" in system or "menu click" not in r[1]]
    return out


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
    texts, kept = outputs(d, Path(sys.argv[2]) if len(sys.argv) > 2 else None)
    t = table(rows(texts))
    print(t)
    if len(sys.argv) > 2:
        today = datetime.date.today().isoformat()
        note = f" Not run this time, kept from the previous run: {', '.join(kept)}." if kept else ""
        raw = "\n\n".join(f"### {name}\n\n```\n{texts[name]}\n```" for name in sorted(texts))
        # Notes written by hand between the table and the printed output
        # (a before-and-after of a change, say) stay when the file is made
        # anew.
        old = Path(sys.argv[2]).read_text() if Path(sys.argv[2]).exists() else ""
        m = re.search(r"\n(## (?!What each benchmark printed).*?)(?=\n## What each benchmark printed)", old, re.S)
        notes = m[1].rstrip() + "\n\n" if m else ""
        Path(sys.argv[2]).write_text(
            f"# Benchmarks\n\nMeasured {today} on a machine with {os.cpu_count()} cores, by "
            f"`scripts/bench.sh`. Each figure is a median over repeated runs; each comparison is "
            f"measured side by side in the same run. Wine figures are Wine's, not Windows'.{note}\n\n"
            f"{t}\n\n{notes}## What each benchmark printed\n\n{raw}\n")


if __name__ == "__main__":
    main()
