#!/usr/bin/env bash
# Rebuilds counter.ihx, the map file and the debug file counter.cdb that gives
# morvid the C names, lines and variables of the program.
set -euo pipefail
cd "$(dirname "$0")"
sdcc -mmcs51 --debug --code-size 0x8000 counter.c -o counter.ihx >/dev/null
rm -f counter.asm counter.lst counter.rel counter.sym counter.lk counter.mem counter.rst counter.adb counter.omf
