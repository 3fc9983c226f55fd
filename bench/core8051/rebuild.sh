#!/bin/sh
# Rebuilds busy.ihx, the benchmark's workload, with sdcc.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sdcc -mmcs51 -o "$work/busy.ihx" "$here/busy.c"
cp "$work/busy.ihx" "$here/busy.ihx"
