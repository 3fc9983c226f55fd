#!/usr/bin/env bash
# C values at the debug prompt on a simulated ICE: a program built with
# sdcc --debug is downloaded, run to marked lines, and its globals, struct
# members, xdata arrays, pointers and locals (registers and a reentrant
# function's stack) are printed and compared with what the program computes;
# a value set at one stop is the one the program goes on with; what the ICE
# does not reach is said, not shown; read takes a variable's name.
set -euo pipefail
morvid="$1"
program="$2"  # values.ihx, values.cdb beside it
source="$3"   # values.c
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
sim="chip=TK7325,store=$work/ice"
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() { grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }

"$morvid" --sim "$sim" --chip TK7325 --project "$work/project" -q download "$program" >/dev/null 2>&1 ||
  fail "download failed" ""
cdb="${program%.ihx}.cdb"
# The code address of the line marked stop:NAME, from the debug file.
at() {
  local line
  line=$(grep -n "stop:$1 " "$source" | cut -d: -f1)
  printf '0x%s' "$(grep -m1 "^L:C\\\$values.c\\\$$line\\$" "$cdb" | sed 's/.*://')"
}

out=$(printf '%s\n' \
  "until $(at sum_r)" "info locals" "print acc == 6" "set var acc = 100" \
  "until $(at scale_call)" "print total" "print origin" "print/x origin.y" "print table" "print table[5]" \
  "print xp->y" "print -origin.y" "print/q total" "print *gp" "print ratio" "print/x uw.w" "print paged" \
  "set var paged = 1" "print unreachable" "set var unreachable = 1" \
  "set var message[0] = 1" "set var total = 1000" "set var table[3] = -2" "set var xp->x = -1" "read table" \
  "read total" "until $(at done)" "print total" "print far_pt" |
  "$morvid" --sim "$sim" --chip TK7325 -q --symbols "$cdb" debug 2>&1) || true

# In the reentrant sum_r(4) after its loop: n and k in registers, acc on the stack.
expect "n = 4" "$out"
expect "acc = 6" "$out"
expect "k = 4 '\\x04'" "$out"
expect "acc == 6 = 1" "$out"
expect "acc = 100" "$out"
# Before total += scale(6, 7): 123456 + sum_r(4), which returned 100 + 4.
expect "total = 123560" "$out"
expect "origin = {x = 3, y = -4, tag = 65 'A'}" "$out"
expect "origin.y = 0xfffc" "$out"
expect "table = {0, 11, 22, 33, 44, 55, 66, 77}" "$out"
expect "table[5] = 55" "$out"
expect "xp->y = -1000" "$out"
expect "-origin.y = 4" "$out"
expect "morvid: unknown format '/q' (/x, /d, /u or /c)" "$out"
expect "*gp = {x = 3, y = -4, tag = 65 'A'}" "$out"
expect "ratio = 1.5" "$out"
expect "uw.w = 0x1234" "$out"
expect "paged = 90 'Z'" "$out"
grep -q "^morvid: paged: not writable through the ICE: pdata is read-only" <<<"$out" || fail "a write to pdata" "$out"
grep -q "^morvid: unreachable: not readable through the ICE: xdata:0x2000" <<<"$out" ||
  fail "an unreachable variable is not reported as such" "$out"
grep -q "^morvid: unreachable: not writable through the ICE" <<<"$out" || fail "a write outside the reach" "$out"
expect "morvid: message[0]: not writable through the ICE: code is written by download" "$out"
expect "total = 1000" "$out"
expect "table[3] = -2" "$out"
expect "xp->x = -1" "$out"
# table in xdata (16 bytes, little-endian ints), total in data.
grep -qE "^xdata:00[0-9a-f]{2}  00 00 0b 00 16 00 fe ff 2c 00" <<<"$out" || fail "read table" "$out"
grep -qE "^data:00[0-9a-f]{2}  e8 03 00 00$" <<<"$out" || fail "read total" "$out"
# The program went on with the values set: 1000 + scale(6, 7) = 1000 + 42 + 3.
expect "total = 1045" "$out"
expect "far_pt = {x = -1, y = -1000, tag = 0 '\\0'}" "$out"

# The JSON result carries the value and its members.
json=$(printf '%s\n' "until $(at done)" "print origin" "print nosuch" |
  "$morvid" --sim "$sim" --chip TK7325 -q --json --symbols "$cdb" debug 2>/dev/null |
  jq -c 'select(.event == "command")') || true
jq -s -e 'map(select(.line == "print origin"))[0] | .status == "ok"
         and (.value.value | startswith("{x = 3, y = -4, tag = 65"))
         and (.value.children | map(.name)) == ["x", "y", "tag"]' <<<"$json" >/dev/null ||
  fail "print origin JSON" "$json"
jq -s -e 'map(select(.line == "print nosuch"))[0] | .status == "failed" and (.error | contains("no symbol"))' \
  <<<"$json" \
  >/dev/null || fail "print nosuch JSON" "$json"
echo "ok"
