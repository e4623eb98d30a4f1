#!/usr/bin/env python3
"""Feeds a running collector a steady mixed stream and samples its resident memory.

The stream cycles through short datagrams, 1 KB ones and hostile ones (every control byte,
invalid UTF-8, direction overrides, 4-byte characters, escape sequences), each with a fresh
sequence number, paced against the monotonic clock. Every --every seconds it prints the
process's resident memory (VmRSS) and, at the end, the growth per second over each quarter
of the run: a collector that levels off shows a last quarter near zero.

Usage: memory-soak.py --port P --pid PID [--rate R] [--seconds S] [--every S]
"""
import argparse
import itertools
import socket
import sys
import time

HOSTILE = [
    bytes(range(0, 32)) + b"\x7f",
    b"<13>bad utf-8 \xc3\x28 \xa0\xa1 \xe2\x28\xa1 \xf0\x28\x8c\xbc \xff\xfe",
    "<13>direction \u202e override \u2066 isolate \u200f mark".encode(),
    ("<13>four-byte " + "\U0001f600\U00010348\U0002a6d6" * 50).encode(),
    b"<13>escape \x1b[31mred\x1b[0m \x1b]0;title\x07 \x1bc",
    b"<13>nul \x00 inside",
]


def datagrams():
    for seq in itertools.count():
        kind = seq % 4
        if kind == 0:
            yield b"<13>Dec 17 12:00:00 soak short %d" % seq
        elif kind == 1:
            head = b"<134>Dec 17 12:00:00 soak long %d " % seq
            yield head + b"x" * (1024 - len(head))
        elif kind == 2:
            yield b"<30>soak %d " % seq + HOSTILE[(seq // 4) % len(HOSTILE)]
        else:
            yield b"<165>1 2026-12-17T12:00:00.000Z host app - - - structured %d" % seq


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--rate", type=float, default=2000)
    ap.add_argument("--seconds", type=float, default=3600)
    ap.add_argument("--every", type=float, default=30)
    a = ap.parse_args()
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stream = datagrams()
    start = time.monotonic()
    samples = [(0.0, rss_kb(a.pid))]
    print(f"{0:7.0f} s  {samples[0][1] / 1024:7.1f} MB", flush=True)
    sent = 0
    next_sample = a.every
    while True:
        now = time.monotonic() - start
        if now >= a.seconds:
            break
        due = int(now * a.rate) + 1
        while sent < due:
            out.sendto(next(stream), ("127.0.0.1", a.port))
            sent += 1
        if now >= next_sample:
            samples.append((now, rss_kb(a.pid)))
            print(f"{now:7.0f} s  {samples[-1][1] / 1024:7.1f} MB", flush=True)
            next_sample += a.every
        time.sleep(max(0.0, min((sent / a.rate) - (time.monotonic() - start), 0.01)))
    samples.append((time.monotonic() - start, rss_kb(a.pid)))
    print(f"sent {sent} datagrams at {sent / samples[-1][0]:.0f}/s")
    quarter = samples[-1][0] / 4
    for q in range(4):
        part = [s for s in samples if q * quarter <= s[0] <= (q + 1) * quarter + 1e-9]
        if len(part) >= 2:
            (t0, m0), (t1, m1) = part[0], part[-1]
            print(f"quarter {q + 1}: {m0 / 1024:.1f} -> {m1 / 1024:.1f} MB, "
                  f"{(m1 - m0) * 1024 / (t1 - t0):+.0f} bytes/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
