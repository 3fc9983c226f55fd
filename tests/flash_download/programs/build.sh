#!/usr/bin/env bash
# Rebuilds table.ihx, the download tests' large program (about 20 KB of code,
# for the 32 KB chips). The table's contents are a fixed pseudo-random
# sequence, so the image is reproducible.
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
size = 20000
state = 0x1234
values = []
for _ in range(size):
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    values.append((state >> 16) & 0xFF)
with open("table_data.h", "w") as out:
    out.write("/* Made by build.sh. */\n__code const unsigned char table[%d] = {\n" % size)
    for row in range(0, size, 16):
        out.write("  " + ", ".join("0x%02x" % v for v in values[row:row + 16]) + ",\n")
    out.write("};\n")
PY
sdcc -mmcs51 --code-size 0x8000 table.c -o table.ihx >/dev/null
rm -f table_data.h ./*.asm ./*.lst ./*.rel ./*.sym ./*.lk ./*.mem ./*.rst ./*.map
