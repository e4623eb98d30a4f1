#!/usr/bin/env python3
"""Packs the portable zip so that the same files give the same bytes: the files in the order
given, each stamped with the release's time (in UTC) and a fixed mode, and nothing else of the
machine (no owner, no access or change times, which other zip tools add).

Usage: portable-zip.py <zip> <epoch> <file>=<name in the zip>...
"""

import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    output, epoch, entries = argv[1], int(argv[2]), argv[3:]
    # A zip's dates start in 1980.
    stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(output + ".part", "w") as archive:
        for entry in entries:
            path, _, name = entry.partition("=")
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    main(sys.argv)
