#!/usr/bin/env bash
# morvid-host debugs the bundled example on the simulated ICE: the third pass
# through accumulate() stops there with i = 2 and total = 1 + 4, three steps
# later the PC is 0x0071 (per morvid-trace), and an external-data write
# reads back.
set -euo pipefail
host="$1"
program="$2"
out=$("$host" --sim "flash=$program" --chip TK7325 break 0x006c:3 go regs dump data:0x08:1 \
        step 3 pc write xdata:0x0100:cafe dump xdata:0x0100:2)
expect() {
  if ! grep -qxF -- "$1" <<<"$out"; then
    echo "missing line: $1"; echo "--- output ---"; echo "$out"; exit 1
  fi
}
expect 'SN: "SIMICE0000000001" is selected.'
expect "stopped at 0x006c"
expect "r7=0x02"
expect "PC  \$=0x006c"
expect "data:0008  05"
expect "pc 0x0071"
expect "xdata:0100  ca fe"
echo "ok"
