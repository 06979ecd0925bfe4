#!/usr/bin/env python3
"""Layouts per program on a wlroots compositor (headless sway): the program
learns the window in front from sway's foreign toplevel list, and a button
plays the layout of the program whose window has the focus when it
arrives. Two windows of another program (appwindow), told apart by their
app_id; the second opens after the program has started, so that it is
known by the list's events, not by the first look."""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import swaydesk as w  # noqa: E402
from swaydesk import Bench, check, log, wait_for  # noqa: E402
from standin import KEY  # noqa: E402
from test_evdev_device import around  # noqa: E402

FIRST, SECOND = "benchfirst", "benchsecond"
# The receiver's B: F5 everywhere, Page Up in the first program's layout,
# Page Down in the second's.
SLOTS = [("KEY_2", [("KEY", "116")]),
         ("LAYOUT_1", [("NAME", "Первая"), ("PROGRAM", FIRST)]),
         ("LAYOUT_1.KEY_2", [("KEY", "33")]),
         ("LAYOUT_2", [("NAME", "Вторая"), ("PROGRAM", f"other, {SECOND}")]),
         ("LAYOUT_2.KEY_2", [("KEY", "34")])]


def open_window(b, app_id):
    b.desk.spawn([b.desk.program("appwindow"), app_id], app_id)
    return wait_for(lambda: b.session.window(app_id, app_id), 20, f"the window of {app_id}")


def plays_in(b, app_id, key):
    """With the window of `app_id` in front, B types `key`."""
    if app_id is not None:
        b.session.focus(app_id, app_id)
    before = len(b.typed())
    b.play("B")
    got = [e[1:] for e in b.s.wait_uinput_events(b.kbd, before + 4)[before:]]
    check(got == around([], KEY[key]), f"with {app_id} in front B types {key}: {got}")
    log(f"  {app_id} in front: {key}")


def scenario_layouts():
    """B plays the first program's layout while its window has the focus,
    the second's while the second's has it, the first's again, and the
    everywhere map once both windows have closed."""
    s = w.shared_session("wayland.front")
    with Bench(s, "wayland.front.layouts") as b:
        open_window(b, FIRST)
        b.start(SLOTS)
        b.started()
        open_window(b, SECOND)
        for app_id, key in ((FIRST, "PAGEUP"), (SECOND, "PAGEDOWN"), (FIRST, "PAGEUP")):
            plays_in(b, app_id, key)
        b.desk.screenshot("two-programs")
        # Both windows gone: nothing of theirs is in front.
        for p in b.desk.procs[:]:
            if p is not b.app.proc:
                p.terminate()
                p.wait(timeout=10)
        wait_for(lambda: not b.session.window(FIRST, FIRST) and not b.session.window(SECOND, SECOND), 10,
                 "the windows to close")
        plays_in(b, None, "F5")
        check(b.app.proc.poll() is None, "zemro2 runs on")


scenario_layouts.timeout = 120
SCENARIOS = [scenario_layouts]

if __name__ == "__main__":
    sys.exit(w.run(SCENARIOS))
