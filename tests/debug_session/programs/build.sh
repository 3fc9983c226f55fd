#!/usr/bin/env bash
# Rebuilds session.ihx from session.c (sdcc 4.2).
set -euo pipefail
cd "$(dirname "$0")"
sdcc -mmcs51 --code-size 0x8000 -o session.ihx session.c >/dev/null
rm -f session.asm session.lst session.rel session.sym session.lk session.mem session.rst session.map
