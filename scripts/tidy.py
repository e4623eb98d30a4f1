#!/usr/bin/env python3
"""clang-tidy with the repository's .clang-tidy over the core and the window, from the
compile commands of a built folder (default: build). Fails on any finding.

A file is analysed again only when it, a header it includes (as the last build recorded
it), its compile command, the checks or clang-tidy changed since it last passed, so a run
after a small change takes seconds, not the minute or two of a full one.

Usage: scripts/tidy.py [BUILD_DIR]
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FOLDERS = ("messages", "collection", "logfile", "settings", "look",
           "messagelist", "statusbar", "dialogs", "window", "program", "wintext")


def header_lists(build):
    """Object file -> the files its last compile read, from Ninja's record."""
    result = subprocess.run(["ninja", "-C", str(build), "-t", "deps"],
                            capture_output=True, text=True)
    lists, current = {}, None
    for line in result.stdout.splitlines():
        if line and not line[0].isspace():
            current = lists.setdefault(line.split(":")[0], [])
        elif line.strip() and current is not None:
            current.append(line.strip())
    return lists


def unit_key(unit, common, lists):
    """What decides the unit's findings; None when its headers are unknown."""
    words = shlex.split(unit["command"])
    headers = lists.get(words[words.index("-o") + 1]) if "-o" in words else None
    if not headers:
        return None
    digest = hashlib.sha256(common + unit["command"].encode())
    for path in headers:
        try:
            stat = os.stat(path)
        except OSError:
            return None
        digest.update(f"{path} {stat.st_mtime_ns} {stat.st_size}\n".encode())
    return digest.hexdigest()


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    units = [u for u in json.loads((build / "compile_commands.json").read_text())
             if Path(u["file"]).resolve().parent.parent == ROOT
             and Path(u["file"]).resolve().parent.name in FOLDERS]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    common = version + (ROOT / ".clang-tidy").read_bytes()
    lists = header_lists(build)
    passed = build / "tidy-passed"
    passed.mkdir(exist_ok=True)

    keys = {u["file"]: unit_key(u, common, lists) for u in units}
    todo = [u for u in units if keys[u["file"]] is None or not (passed / keys[u["file"]]).exists()]

    def analyse(unit):
        run = subprocess.run(["clang-tidy", "--quiet", "-p", str(build), unit["file"]],
                             capture_output=True, text=True)
        if run.returncode == 0 and keys[unit["file"]] is not None:
            (passed / keys[unit["file"]]).touch()
        return unit["file"], run

    failed = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for path, run in pool.map(analyse, todo):
            if run.returncode != 0:
                failed += 1
                noise = ("warnings generated", "warning generated", "Suppressed ",
                         "Use -header-filter", "Use -system-headers")
                print(run.stdout, end="")
                print("".join(l for l in run.stderr.splitlines(True)
                              if not any(n in l for n in noise)), end="", file=sys.stderr)

    # Only the marks of what the tree holds now are kept.
    for mark in passed.iterdir():
        if mark.name not in keys.values():
            mark.unlink()
    print(f"clang-tidy: {len(units)} files, {len(todo)} analysed "
          f"({len(units) - len(todo)} unchanged since they passed), {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
