#!/usr/bin/env python3
"""Runs a command while another socket on this machine loses datagrams all the time.

Usage: run-beside-a-flood.py COMMAND [ARGUMENTS...]

A UDP socket on 127.0.0.1 that is never read gets a steady stream of datagrams, so the
system discards nearly all of them and the machine's count of discarded UDP datagrams climbs
while COMMAND runs. That count is what the Windows build reports as lost (Wine hands it the
host's), so the collector's tests under Wine meet what another program's losses bring on
Windows. Exits with COMMAND's status, or 1 when the stream does not move the count, since
the run would then show nothing.
"""
import socket
import subprocess
import sys
import threading
import time

RATE = 20_000  # datagrams a second: enough to move the count within every wait of the collector
BURST = 200
LIMIT_SECONDS = 600  # the stream ends by itself even if COMMAND never does


def discarded():
    """The machine's count of received UDP datagrams that were discarded (InErrors)."""
    with open("/proc/net/snmp") as snmp:
        rows = [line.split() for line in snmp if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("InErrors")])


def flood(stop):
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)  # the system's smallest
    sink.bind(("127.0.0.1", 0))
    to = sink.getsockname()
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as source, sink:
        end = time.monotonic() + LIMIT_SECONDS
        while not stop.is_set() and time.monotonic() < end:
            for _ in range(BURST):
                source.sendto(b"<13>flood elsewhere", to)
            stop.wait(BURST / RATE)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    before = discarded()
    stop = threading.Event()
    stream = threading.Thread(target=flood, args=(stop,))
    stream.start()
    try:
        # The command starts only once the flood moves the count, or its run shows nothing.
        deadline = time.monotonic() + 5
        while discarded() == before and time.monotonic() < deadline:
            time.sleep(0.01)
        if discarded() == before:
            print("the flood moved no count of discarded datagrams", file=sys.stderr)
            return 1
        status = subprocess.run(sys.argv[1:], check=False).returncode
    finally:
        stop.set()
        stream.join()
    print(f"beside a flood: the machine discarded {discarded() - before} UDP datagrams meanwhile")
    return status


if __name__ == "__main__":
    sys.exit(main())
