#!/usr/bin/python3
"""What a screen reader gets from the running Quillmere through AT-SPI.

Usage: atspi-check.py --port PORT --log PATH [--opened FILE] [--dump]
  PORT and PATH are the collector's settings in the program's store. With --opened, the
  About box's link is pressed, and FILE must then receive the address (the program's
  $BROWSER writes it there). --dump prints the accessible tree as well.
Works the program the way a screen reader's user would: Start, rows arriving, the About box,
a loss, Stop. Prints PASS or FAIL with what it found for each check; exits 1 on any FAIL.

atspi-check.py --press NAME presses the menu item NAME and returns once the program answers:
a menu item that opens a modal dialog answers only when the dialog closes.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# The window title the build gave the program (CTest sets it).
TITLE = os.environ["QUILLMERE_WINDOW_TITLE"]

HOME_PAGE = "morvant.example.org/quillmere"
DATAGRAMS = [  # each with the cells its row must read as
    ("<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!",
     ["UserLevel.Notice", "Feb 5 17:32:18", "127.0.0.1", "10.0.0.99", "Use the BFG!"]),
    ("<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8",
     ["Security.Critical", "Oct 11 22:14:15", "127.0.0.1", "mymachine",
      "su: 'su root' failed for guest on /dev/pts/8"]),
]
TOOL_BUTTONS = ["Start", "Stop", "Clear log", "Settings"]
failures = 0
events = []  # (type, role, name, text) as a screen reader is told


def pump(seconds=0.0):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(get, seconds=20):
    """get()'s value once it is true, or None after the bound."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = get()
        except Exception:  # noqa: BLE001 - a node may not be there yet
            value = None
        if value:
            return value
        pump(0.1)
    return None


def expect(rows, seconds=10):
    """Each row: what is checked, a function finding it, and the value it must come to have
    or a test it must come to pass, within the bound: the program answers asynchronously."""
    global failures
    for what, get, want in rows:
        end = time.monotonic() + seconds
        while True:
            try:
                found = get()
            except Exception as error:  # noqa: BLE001 - reported as what was found
                found = error
            ok = want(found) if callable(want) else found == want
            if ok or time.monotonic() >= end:
                break
            pump(0.1)
        failures += not ok
        print(f"{'PASS' if ok else 'FAIL'}  {what}: {found!r}"
              + ("" if ok or callable(want) else f"  (expected {want!r})"), flush=True)


def state(node, which):
    return node.getState().contains(which)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda n: n.getRoleName() == role and (name is None or n.name == name))


def text_of(node):
    return node.queryText().getText(0, -1)


def press(node):
    node.queryAction().doAction(0)


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def udp_socket(port):
    """The kernel's drop count of the socket bound to port, None when there is none."""
    out = subprocess.run(["ss", "-Hlunm", f"sport = :{port}"],
                         capture_output=True, text=True, check=True).stdout
    if not out.strip():
        return None
    drops = re.search(r"\bd(\d+)\)", out)
    return int(drops.group(1)) if drops else 0


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    return wait_for(lambda: next((a for a in desktop if a and a.name == "Quillmere"), None), 30)


def dump(node, depth=0, shown=25):
    """One line a node: role, name, description, focusable; at most `shown` children each."""
    line = "  " * depth + f"{node.getRoleName()} {node.name!r}"
    if node.description:
        line += f" description={node.description!r}"
    if state(node, pyatspi.STATE_FOCUSABLE):
        line += " focusable"
    lines = [line]
    kids = children(node)
    for kid in kids[:shown]:
        lines += dump(kid, depth + 1, shown)
    if len(kids) > shown:
        lines.append("  " * (depth + 1) + f"... {len(kids) - shown} more")
    return lines


def on_event(event):
    source = event.source
    events.append((event.type, source.getRoleName(), source.name,
                   event.any_data if isinstance(event.any_data, str) else None))


def told(kind, role, name=None, text=None):
    return lambda: any(t.startswith(kind) and r == role and (name is None or n == name)
                       and (text is None or d == text) for t, r, n, d in events)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int)
    parser.add_argument("--log")
    parser.add_argument("--opened")
    parser.add_argument("--dump", action="store_true")
    parser.add_argument("--press")
    args = parser.parse_args()
    app = find_app()
    if not app:
        print("FAIL  no application named Quillmere on the accessibility bus")
        return 1
    if args.press:
        try:
            press(find(app, "menu item", args.press))
        except GLib.Error:
            pass  # the program answers once the box closes, often after the library gave up
        return 0

    pyatspi.Registry.registerEventListener(
        on_event, "object:property-change:accessible-name", "object:text-changed:insert")
    frame = next(w for w in children(app) if w.getRoleName() == "frame")
    messages = pyatspi.findDescendant(frame, lambda n: n.getRoleName() in ("tree", "table"))
    buttons = [b for b in children(find(frame, "tool bar")) if b.getRoleName() == "push button"]
    lamp, line, lost = [c for c in children(find(frame, "status bar")) if c.getRoleName() == "label"]
    focusable_buttons = lambda: [b.name for b in buttons if state(b, pyatspi.STATE_FOCUSABLE)]
    started = f"Syslog collector is started. Port: {args.port}. Log: {args.log}"
    stopped = "Syslog collector is stopped."

    print("-- as opened")
    expect([
        ("main window", lambda: frame.name, TITLE),
        ("message list: role, name, focusable",
         lambda: (messages.getRoleName(), messages.name, state(messages, pyatspi.STATE_FOCUSABLE)),
         ("tree", "Messages", True)),
        ("tool bar's push buttons", lambda: [b.name for b in buttons], TOOL_BUTTONS),
        ("the tool bar's tab stop", focusable_buttons, ["Start"]),
        ("lamp: role, name, description", lambda: (lamp.getRoleName(), lamp.name, lamp.description),
         ("label", "Collector stopped", "")),
        ("status line: role, name", lambda: (line.getRoleName(), line.name), ("label", stopped)),
        ("status line's text", lambda: text_of(line), stopped),
        ("Lost field hidden", lambda: state(lost, pyatspi.STATE_SHOWING), False),
        ("port free", lambda: udp_socket(args.port), None),
    ])

    print("-- Start pressed through its action")
    press(buttons[0])
    expect([
        ("port bound", lambda: udp_socket(args.port) is not None, True),
        ("lamp's name", lambda: lamp.name, "Collector started"),
        ("status line's name", lambda: line.name, started),
        ("status line's text", lambda: text_of(line), started),
        ("status line announced its new text",
         told("object:text-changed:insert", "label", text=started), True),
        ("status line announced its new name",
         told("object:property-change:accessible-name", "label", started), True),
        ("lamp announced its new name",
         told("object:property-change:accessible-name", "label", "Collector started"), True),
        ("the tool bar's tab stop", focusable_buttons, ["Stop"]),
    ])

    print("-- datagrams arrive")
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for datagram, _ in DATAGRAMS:
        sender.sendto(datagram.encode(), ("127.0.0.1", args.port))
    table = messages.queryTable()
    expect([(f"row {row}'s cells",
             lambda row=row: [table.getAccessibleAt(row, c).name for c in range(table.nColumns)],
             cells) for row, (_, cells) in enumerate(DATAGRAMS)] + [
        # Asked of a row's cells, so only there once a row is.
        ("the cells' column headers",
         lambda: [table.getColumnHeader(c).name for c in range(table.nColumns)],
         ["Priority", "Date", "Sender IP", "Host", "Message"]),
    ])

    print("-- Help > About...")
    # Pressed from a process of its own: the press returns only when the box closes.
    presser = subprocess.Popen([sys.executable, __file__, "--press", "About..."])
    about = wait_for(lambda: next((w for w in children(app) if w.getRoleName() == "dialog"), None))
    expect([("About box", lambda: about.name, "About " + TITLE)])
    tree = []
    if about:
        tree = dump(app) if args.dump else []
        link = find(about, "link")
        expect([
            ("link: name, focusable", lambda: (link.name, state(link, pyatspi.STATE_FOCUSABLE)),
             (HOME_PAGE, True)),
            ("link's first action", lambda: action_names(link)[0], "Press"),
        ])
        if args.opened and link:
            press(link)
            expect([("address opened by pressing the link",
                     lambda: open(args.opened).read().strip(),
                     lambda found: isinstance(found, str) and found.endswith("://" + HOME_PAGE))])
        press(find(about, "push button", "Close"))
        expect([("About box closed", lambda: app.childCount, 1)])
    try:
        presser.wait(30)
    except subprocess.TimeoutExpired:
        presser.kill()

    print("-- datagrams lost while the program is frozen")
    pid = app.get_process_id()
    os.kill(pid, signal.SIGSTOP)
    try:
        for _ in range(200):  # bounded: the socket's buffer holds some thousands
            for i in range(1000):
                sender.sendto(b"<13>flood %d" % i, ("127.0.0.1", args.port))
            if udp_socket(args.port):
                break
    finally:
        os.kill(pid, signal.SIGCONT)
    counted = f"Lost: {udp_socket(args.port)}"
    expect([
        ("Lost field's name", lambda: lost.name, counted),
        ("Lost field showing", lambda: state(lost, pyatspi.STATE_SHOWING), True),
        ("lamp's description tells the loss", lambda: lamp.description,
         lambda found: isinstance(found, str) and found.startswith(counted + "\n")),
    ], seconds=60)  # the program first handles every datagram the socket kept

    print("-- Stop pressed through its action")
    press(buttons[1])
    expect([
        ("port released", lambda: udp_socket(args.port), None),
        ("lamp's name", lambda: lamp.name, "Collector stopped"),
        ("status line's name", lambda: line.name, stopped),
        ("status line's text", lambda: text_of(line), stopped),
        ("the tool bar's tab stop", focusable_buttons, ["Start"]),
    ])

    if args.dump:
        print("-- accessible tree, the About box open")
        print("\n".join(tree or dump(app)))
    print(f"{failures} checks failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
