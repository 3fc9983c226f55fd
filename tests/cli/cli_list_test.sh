#!/usr/bin/env bash
# morvid list: every ICE with its serial number, its mode and the chip its
# target reports. Three boot-mode ICEs share a store folder in which only
# the second holds installed firmware (from a download), so it alone runs
# its debug firmware; listing must leave the others in boot mode (no
# firmware installed, still boot at the next listing). The chip names come
# from the identity bytes, TK91xx models told apart by a register and
# models with the same bytes named together.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }

mkdir "$work/ice"
"$morvid" -q --sim "boot=1,store=$work/ice,id=2" --chip TK7325 --project "$work/project" download "$program" \
  >/dev/null 2>&1 || fail "the download that installs ICE 2's firmware failed" ""
[[ -e "$work/ice/SIMICE0000000002.firmware" ]] || fail "ICE 2 has no installed firmware" "$(ls "$work/ice")"

sim="count=3,boot=1,store=$work/ice"
expected=$'SIMICE0000000001  boot   chip not readable in boot mode
SIMICE0000000002  debug  TK7325 (family 0x73, type 0x05)
SIMICE0000000003  boot   chip not readable in boot mode'
for pass in first second; do
  out=$(timeout 60 "$morvid" --sim "$sim" list 2>&1) || fail "$pass list failed" "$out"
  [[ "$out" == "$expected" ]] || fail "$pass list" "$out"
done
for n in 1 3; do
  [[ ! -e "$work/ice/SIMICE000000000$n.firmware" ]] || fail "listing installed firmware on ICE $n" "$(ls "$work/ice")"
done

json=$(timeout 60 "$morvid" --sim "$sim" --json list 2>/dev/null) || fail "--json list failed" "$json"
[[ $(jq -c '[.ices[] | [.serial, .mode, (.chips // [] | join("/"))]]' <<<"$json") == \
   '[["SIMICE0000000001","boot",""],["SIMICE0000000002","debug","TK7325"],["SIMICE0000000003","boot",""]]' ]] ||
  fail "--json list" "$json"

while read -r chip expected; do
  out=$(timeout 60 "$morvid" --sim "chip=$chip" list 2>&1) || fail "list of a $chip failed" "$out"
  [[ "$out" == "SIMICE0000000001  debug  $expected" ]] || fail "list of a $chip: expected '$expected'" "$out"
done <<'CASES'
TK2410 TK2410 (family 0x24, type 0x01)
TK9121 TK9121 (family 0x91, type 0x02)
TK9120 TK9120 (family 0x91, type 0x03)
TK7310 TK7320 or TK7310 (family 0x73, type 0x02)
TK7326 TK7356 or TK7326 (family 0x73, type 0x06)
CASES

# No ICE: the no-ICE status.
status=0
out=$(timeout 60 "$morvid" list 2>&1) || status=$?
[[ $status -eq 4 ]] || fail "list without an ICE gave status $status" "$out"
echo "ok"
