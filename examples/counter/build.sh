#!/usr/bin/env bash
# Builds counter.ihx, its map file and the debug file counter.cdb (C names,
# lines and variables for morvid) from counter.c with the installed sdcc,
# here or in the folder given, which then also gets a copy of the source
# (morvid looks for the source files beside the debug file).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here}"
mkdir -p "$out"
[[ "$out" -ef "$here" ]] || cp "$here/counter.c" "$out/"
cd "$out"
sdcc -mmcs51 --debug --code-size 0x8000 counter.c -o counter.ihx >/dev/null
rm -f counter.asm counter.lst counter.rel counter.sym counter.lk counter.mem counter.rst counter.adb counter.omf
