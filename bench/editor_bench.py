#!/usr/bin/env python3
"""Figures of the key map editor, on Windows under Wine and on the Linux
desktop under Xvfb. Prints, asserts nothing.

  python3 bench/editor_bench.py [--winbuild build/win] [--build build/native] [--runs 10]

For each build, side by side in one run with an empty window program of
the same toolkit (emptywin.exe, emptyqt), each timed from its start to its
window mapped:
- from a start with --setup while the program runs, to the editor mapped;
- from the click on the tray menu's item, to the editor mapped;
- from "Сохранить" (a layout filled in that empties KEY_1 and gives KEY_22
  the volume key) to KEY_1's chord let go, to the editor closed, and to the
  first chord of KEY_22 typing its new key; and that chord alone, whose
  playback waits the program's 150 ms.

A window counts as mapped once `xdotool search --onlyvisible` finds it: a
few milliseconds of polling, the same for both programs of a pair. The
clicks and keys come from xdotool, whose own start (some 10 to 40 ms) is
inside the menu and Save figures.
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "x11"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from e2e_bench import exit_app, raw_us, stamp_us, start_app, summary  # noqa: E402

CAPTION = "ZEMRO2 - Настройка кнопок"
PLAYBACK_MS = 150


def mapped_us(env, name, clock, timeout=30):
    """Polls until a viewable window of that name exists; the clock's µs."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], env=env,
                           capture_output=True, timeout=30)
        if r.stdout.strip():
            return clock(), int(r.stdout.split()[0])
        time.sleep(0.002)  # leaves the programs under test the cores
    raise z.Failure(f"no window {name!r} within {timeout} s")


def gone(env, name, timeout=30):
    z.wait_for(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], env=env,
                                          capture_output=True, timeout=30).stdout.strip(), timeout,
               f"the window {name!r} to close", interval=0.005)


def print_pair(what, empty, ours, floor_name):
    summary(f"{what}, {floor_name}", empty)
    summary(f"{what}, the editor", ours)
    if empty and ours:
        import statistics
        print(f"  the editor - {floor_name}: {statistics.median(ours) - statistics.median(empty):+.1f} ms "
              f"(medians; goal: within 100 ms)")


# -------------------------------------------------------------- Windows

def wine_button(b, text):
    for w in b.windows():
        if w.text == CAPTION and w.visible and w.cls == "ZEMRO2KeyMap":
            for c in w.children:
                if c.cls.lower() == "button" and c.text.replace("&", "") == text:
                    return c
    raise z.Failure(f"no button {text!r} in the editor")


def bench_wine(winbuild, runs):
    with z.Bench("bench.editor", winbuild=winbuild) as b:
        clock = raw_us
        app, proc = start_app(b, "editor")
        empty, setup, menu, escape = [], [], [], []
        for i in range(runs + 1):  # the first of each is not counted
            stamp = b.tmp / f"emptywin-{i}.txt"
            t0 = clock()
            p = b.wine(b.helper("emptywin.exe"), z.win_path(stamp))
            t, _ = mapped_us(b.env, "emptywin", clock)
            if i:
                empty.append((t - t0) / 1000)
            p.kill()
            p.wait()

            t0 = clock()
            second = app.start("--setup")
            t, wid = mapped_us(b.env, CAPTION, clock)
            if i:
                setup.append((t - t0) / 1000)
            second.wait(timeout=30)
            b.focus(wid)
            t0 = clock()
            b.key("Escape")
            gone(b.env, CAPTION)
            if i:
                escape.append((clock() - t0) / 1000)

            m = b.open_tray_menu()
            t0 = clock()
            b.click_menu_item(m, 1)
            t, wid = mapped_us(b.env, CAPTION, clock)
            if i:
                menu.append((t - t0) / 1000)
            b.focus(wid)
            b.key("Escape")
            gone(b.env, CAPTION)
        exit_app(b, proc)
        print_pair("start to window mapped (--setup with the program running)", empty, setup, "emptywin.exe")
        print_pair("menu click to window mapped", empty, menu, "emptywin.exe")
        summary("Esc (nothing changed) -> the editor gone, ZEMRO2.exe", escape)

        let_go, closed, played, chord = [], [], [], []
        kl = z.KeyLogger(b)
        for i in range(runs + 1):
            app, proc = start_app(b, f"save-{i}")
            app.start("--setup")
            _, wid = mapped_us(b.env, CAPTION, clock)
            b.focus(wid)
            b.click(*wine_button(b, "Заполнить").center())  # Медиаплеер
            # The probe waits for KEY_1's chord to be free: the editor
            # claims all 32 while it is open.
            status = b.tmp / f"probe-{i}.txt"
            probe = b.wine(b.helper("holdkey.exe"), "--probe", "ctrl+alt+shift+A", z.win_path(status), 30000)
            save = wine_button(b, "Сохранить").center()
            t0 = clock()
            b.click(*save)
            gone(b.env, CAPTION)
            t_closed = clock()
            kl.focus()
            kl.clear()
            b.key("ctrl+alt+shift+l", delay_ms=0)
            kl.wait_injected(1, timeout=5)
            log = kl.transitions()
            first = next(k for k, e in enumerate(log) if e[2] == 0)
            mods = [e for e in log[:first] if e[0] == "down" and e[1] in (0x10, 0x11, 0x12)]
            taken = z.wait_for(lambda: stamp_us(status, "probing "), 30, "KEY_1's chord let go", interval=0.005)
            if probe.poll() is None:
                probe.kill()
            if i:
                let_go.append((taken - t0) / 1000)
                closed.append((t_closed - t0) / 1000)
                played.append((log[first][4] - t0) / 1000)
                if mods:
                    chord.append((log[first][4] - mods[-1][4]) / 1000 - PLAYBACK_MS)
            exit_app(b, proc)
        summary("Сохранить -> the emptied button's chord let go, ZEMRO2.exe", let_go)
        summary("Сохранить -> the editor closed, ZEMRO2.exe", closed)
        summary("Сохранить -> the first chord's new key typed, ZEMRO2.exe", played)
        summary("that chord -> its new key, beyond the 150 ms playback, ZEMRO2.exe", chord)
        print("  (goal: under 50 ms beyond the playback; the chord is pressed once the editor has closed)")


# ---------------------------------------------------------------- Linux

def bench_x11(runs):
    import x11desk as x
    with x.Desk("bench.editor-x11") as d:
        clock = x.now_us
        app = x.App(d)
        app.start()
        app.started()
        empty, setup, menu = [], [], []
        for i in range(runs + 1):
            t0 = clock()
            p = d.spawn([d.program("emptyqt")], "emptyqt")
            t, _ = mapped_us(d.env, "emptyqt", clock)
            if i:
                empty.append((t - t0) / 1000)
            p.terminate()
            p.wait(timeout=10)

            t0 = clock()
            second = x.App(d).start("--setup", name="zemro2-setup")
            t, _ = mapped_us(d.env, CAPTION, clock)
            if i:
                setup.append((t - t0) / 1000)
            second.wait(timeout=30)
            x.editor_in_front(d)
            x.keys(d, "Escape")
            gone(d.env, CAPTION)
        print_pair("start to window mapped (--setup with the program running)", empty, setup, "emptyqt")
        print("  (the menu's click: the tray menu of this desk is a D-Bus menu without a pointer; see the Windows figure)")
        app.stop()

        let_go, closed, played, chord = [], [], [], []
        for i in range(runs + 1):
            app = x.App(d)
            app.ini.unlink(missing_ok=True)
            logger = x.Logger(d)
            app.start("--setup")
            app.started()
            x.editor_in_front(d)
            x.keys(d, *x.tabs("table", "apply", row=False), "space")  # Медиаплеер
            x.keys(d, *x.tabs("apply", "save", row=False))
            t0 = clock()
            x.keys(d, "space")
            gone(d.env, CAPTION)
            t_closed = clock()
            logger.focus()
            (pressed, _), = d.play(x.chord(21))
            logger.wait_typed(1, skip=x.CHORD_EVENTS)
            typed = logger.events()[x.CHORD_EVENTS][3]
            z.wait_for(lambda: d.probe(x.chord(0)) == "free", 10, "KEY_1's chord let go", interval=0.002)
            t_free = clock()
            if i:
                closed.append((t_closed - t0) / 1000)
                played.append((typed - t0) / 1000)
                chord.append((typed - pressed) / 1000 - PLAYBACK_MS)
                let_go.append((t_free - t0) / 1000)
            app.stop()
        summary("Сохранить -> the emptied button's chord seen free, zemro2", let_go)
        print("  (seen after the chord below was played: an upper bound)")
        summary("Сохранить -> the editor closed, zemro2", closed)
        summary("Сохранить -> the first chord's new key typed, zemro2", played)
        summary("that chord -> its new key, beyond the 150 ms playback, zemro2", chord)
        print("  (goal: under 50 ms beyond the playback; the chord is pressed once the editor has closed)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--winbuild")
    ap.add_argument("--build")
    ap.add_argument("--runs", type=int, default=10)
    a = ap.parse_args()
    if a.winbuild:
        print("== Windows (Wine)")
        bench_wine(a.winbuild, a.runs)
    if a.build:
        os.environ["ZEMRO2_NATIVE_BUILD_DIR"] = str(Path(a.build).resolve())
        os.environ.setdefault("ZEMRO2_X11_ARTIFACTS", str(Path(a.build).resolve() / "x11-artifacts"))
        print("== Linux (X11)")
        bench_x11(a.runs)


if __name__ == "__main__":
    main()
