#!/usr/bin/env bash
# Rebuilds counter.ihx (and the map file the README's addresses come from).
set -euo pipefail
cd "$(dirname "$0")"
sdcc -mmcs51 --code-size 0x8000 counter.c -o counter.ihx >/dev/null
rm -f counter.asm counter.lst counter.rel counter.sym counter.lk counter.mem counter.rst
