#!/usr/bin/env bash
# One SHA-256 for a whole folder: every file's path and content, and every symbolic link's
# path and target, in name order. Equal sums mean equal trees, whatever the files' dates.
# Usage: scripts/tree-checksum.sh <dir>
set -euo pipefail
cd "$1"
{
  find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
  find . -type l -print0 | LC_ALL=C sort -z | xargs -0 -r -I{} sh -c 'printf "%s -> %s\n" "$1" "$(readlink "$1")"' _ {}
} | sha256sum | cut -d' ' -f1
