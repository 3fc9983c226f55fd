#!/usr/bin/env bash
# morvid-host downloads the bundled example into a simulated ICE that starts
# in boot mode (the driver writes the ICE firmware from conf/ first) and
# keeps its flash and firmware in a folder; a second process then debugs what
# the first one programmed (nothing preloads the flash), and a download of a
# file the image cannot hold fails with a non-zero status.
set -euo pipefail
host="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
sim="chip=TK7325,boot=1,store=$work/ice"

fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() {
  grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"
}

out=$("$host" --sim "$sim" --chip TK7325 --project "$work/project" download "$program" 2>&1)
expect 'SN: "SIMICE0000000001" is selected.' "$out"
[[ -f "$work/ice/SIMICE0000000001.firmware" ]] || fail "the ICE firmware was not installed" "$out"
expect "Flash Erase Done." "$out"
expect "Write Ccfg Parameters Done." "$out"
expect "downloaded $program" "$out"
grep -qE '^Flash Verify Done: [0-9]+ bytes verified OK, CrcVal:0x[0-9a-f]{4}\.$' <<<"$out" || fail "no verify line" "$out"
[[ $(stat -c %s "$work/project/counter.bin") == 32768 ]] || fail "BIN is not the 32 KB image" "$out"
[[ -f "$work/project/Kv73ProjCfg.ini" ]] || fail "no project configuration file" "$out"

# A new process: the flash holds the program, so the breakpoint is reached.
out=$("$host" --sim "$sim" --chip TK7325 break 0x006c:3 go dump data:0x08:1 2>&1)
expect "stopped at 0x006c" "$out"
expect "data:0008  05" "$out"

# 20 KB of code do not fit the 6 KB chip: the image is refused, nothing is programmed.
table="$(dirname "$0")/../flash_download/programs/table.ihx"
if out=$("$host" --sim "chip=TK2410" --chip TK2410 --project "$work/small" download "$table" 2>&1); then
  fail "a download that cannot fit succeeded" "$out"
fi
grep -qF "file hex addr occur err.." <<<"$out" || fail "no address error shown" "$out"
[[ ! -e "$work/small/table.bin" ]] || fail "a BIN was written for a refused file" "$out"
echo "ok"
