#!/usr/bin/env bash
# morvid downloads the bundled example into a simulated ICE that starts in
# boot mode (the driver writes the ICE firmware from conf/ first) and keeps
# its flash and firmware in a folder; a second process then debugs what the
# first one programmed (nothing preloads the flash).
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
sim="chip=TK7325,boot=1,store=$work/ice"

fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() { grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }

out=$("$morvid" --sim "$sim" --chip TK7325 --project "$work/project" download "$program" 2>&1)
expect 'SN: "SIMICE0000000001" is selected.' "$out"
[[ -f "$work/ice/SIMICE0000000001.firmware" ]] || fail "the ICE firmware was not installed" "$out"
expect "Flash Erase Done." "$out"
expect "Write Ccfg Parameters Done." "$out"
expect "done: $program" "$out"
# Not a terminal: the progress records end in plain lines.
expect "program 100%" "$out"
expect "verify 100%" "$out"
grep -qE '^Flash Verify Done: [0-9]+ bytes verified OK, CrcVal:0x[0-9a-f]{4}\.$' <<<"$out" || fail "no verify line" "$out"
[[ $(stat -c %s "$work/project/counter.bin") == 32768 ]] || fail "BIN is not the 32 KB image" "$out"
[[ -f "$work/project/Kv73ProjCfg.ini" ]] || fail "no project configuration file" "$out"
[[ ! -e "${program%.*}.bin" ]] || fail "a BIN was written beside the source file" "$out"
out=$("$morvid" -q --sim "$sim" --chip TK7325 --project "$work/project" download "$program" 2>&1)
grep -q "%" <<<"$out" && fail "--quiet printed progress" "$out"

# On a terminal (script(1) gives it one) the progress records draw bars,
# redrawn in place, and the driver's lines do not run into them.
out=$(script -qec "'$morvid' --sim '$sim' --chip TK7325 --project '$work/project' download '$program'" /dev/null)
grep -qF $'\rprogram  [##############################] 100%' <<<"$out" || fail "no full program bar" "$out"
grep -qF $'\rverify   [..............................]   0%' <<<"$out" || fail "no verify bar at 0%" "$out"
grep -q '100%Flash' <<<"$out" && fail "driver text runs into a bar" "$out"

# A new process: the flash holds the program, so the breakpoint is reached.
out=$(printf 'break 0x006c:3\ngo\nread data:0x08:1\n' | "$morvid" --sim "$sim" --chip TK7325 debug 2>&1)
expect "stopped at 0x006c" "$out"
expect "data:0008  05" "$out"
echo "ok"
