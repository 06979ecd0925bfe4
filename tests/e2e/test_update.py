"""The version check under Wine against a loopback update server: ten
seconds after start the program asks for the version document; a newer
version shows the Обновить item and a balloon, anything else shows nothing
and leaves no download file."""

import socket
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import version_doc  # noqa: E402
from zemro2e2e import VERSION_PATH, balloons, host_or_skip, offered_menu, wait_started  # noqa: E402

MFS_DISABLED = 0x3


def menu_items(b):
    menu = b.open_tray_menu()
    n = b.menu_item_count(menu)
    b.key("Escape")
    wait_for(lambda: not b.popup_menus(), 10, "the menu to close")
    return n


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def check_menu_texts(b, menu, expected):
    """Reads the open menu's items in the program's process and compares
    their texts, code unit by code unit, with `expected`, in order: the
    program keeps them in code page 1251 and the menu shows them converted."""
    items = b.menu_items(menu)
    got = [item.units for item in items]
    shown = [" ".join(f"{u:04x}" for u in units) for units in got]
    check(got == [utf16_units(t) for t in expected],
          f"the menu reads {expected} code unit for code unit ({[i.text for i in items]}: {shown})")
    check(not any(item.state & MFS_DISABLED for item in items), "every item can be picked")


def check_request(server, host):
    line, headers = server.requests[0]
    check(line == f"GET {VERSION_PATH} HTTP/1.0", f"the request line is GET {VERSION_PATH} HTTP/1.0 ({line!r})")
    names = sorted(k.lower() for k in headers)
    check(names == ["accept", "host", "user-agent"], f"only Accept, User-Agent and Host are sent ({names})")
    check(headers.get("User-Agent") == "Mozilla/4.0 (compatible; ICS)", "the User-Agent is the ICS one")
    check(headers.get("Host") == host, f"Host is the host alone ({headers.get('Host')!r})")


def run_check(name, routes, expect_offer):
    host = host_or_skip()
    with z.Bench(name) as b, z.LoopbackServer(host, routes, lifetime=90) as server:
        app = b.new_app()
        t0 = time.monotonic()
        proc = app.start()
        wait_started(b, app)
        wait_for(lambda: server.requests, 30, "the version request")
        after = time.monotonic() - t0
        check(after >= 9.5, f"it came about 10 s after the start ({after:.1f} s)")
        check_request(server, host)
        download = app.folder / "version"
        wait_for(lambda: not download.exists(), 10, "no download file to be left")
        if expect_offer:
            menu = offered_menu(b, 10, "")
            check_menu_texts(b, menu, [z.MENU_RESTORE, z.MENU_SETUP, z.MENU_UPDATE, z.MENU_EXIT])
            b.key("Escape")
        else:
            stays(lambda: not balloons(b), 2.0, "no balloon")
            check(menu_items(b) == 3, "the tray menu keeps three items: Обновить stays hidden")
        check(len(server.requests) == 1, "one request only")
        check(proc.poll() is None, "the program runs")


def scenario_newer_version():
    """Version 2 offered: Обновить and the balloon; the menu's three texts are
    checked in the program's process."""
    run_check("update.newer_version", {VERSION_PATH: (200, version_doc(2))}, True)


def scenario_same_version():
    """Version 1 offered: nothing shows."""
    run_check("update.same_version", {VERSION_PATH: (200, version_doc(1))}, False)


def scenario_error_page():
    """An error page instead of the document: nothing shows."""
    run_check("update.error_page", {}, False)


def port_open(host, port=80):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex((host, port)) == 0


def scenario_no_server():
    """No server: nothing shows, no download file, and no second attempt."""
    host = host_or_skip()
    if port_open(host):
        raise z.Skip(f"something else serves {host}:80 on this machine")
    with z.Bench("update.no_server") as b:
        app = b.new_app()
        t0 = time.monotonic()
        proc = app.start()
        wait_started(b, app)
        download = app.folder / "version"
        # The check runs at 10 s; watch until well after it.
        stays(lambda: not download.exists() and not balloons(b), max(0.0, 13 - (time.monotonic() - t0)),
              "no download file and no balloon around the check")
        check(menu_items(b) == 3, "Обновить stays hidden")
        # A server that comes up now must not be asked: the check ran once.
        with z.LoopbackServer(host, {VERSION_PATH: (200, version_doc(2))}, lifetime=30) as server:
            stays(lambda: not server.requests, 4.0, "no second attempt")
        check(proc.poll() is None, "the program runs")


scenario_no_server.timeout = 150

SCENARIOS = [scenario_newer_version, scenario_same_version, scenario_error_page, scenario_no_server]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
