#!/usr/bin/env bash
# --all over four simulated ICEs sharing a store folder, the third set up to
# fail (its flash file cannot be replaced: the temporary name is taken by a
# folder that is not empty). The three good ones are programmed — their
# flash files hold the image and a debugger finds the program through
# --serial — the bad one is reported, and the exit status is not 0. The same
# run with --json is one parseable object per line.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice/SIMICE0000000003.flash.tmp"
touch "$work/ice/SIMICE0000000003.flash.tmp/blocker"
sim="count=4,store=$work/ice"
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() { grep -qE -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }

out=$("$morvid" --sim "$sim" list 2>/dev/null)
[[ $(cut -d' ' -f1 <<<"$out") == $'SIMICE0000000001\nSIMICE0000000002\nSIMICE0000000003\nSIMICE0000000004' ]] ||
  fail "list" "$out"

status=0
out=$("$morvid" --sim "$sim" --chip TK7325 --project "$work/project" download --all "$program" 2>&1) || status=$?
[[ $status -eq 1 ]] || fail "--all with a failing ICE gave status $status" "$out"
for n in 1 2 4; do expect "^SIMICE000000000$n  ok  [0-9]+ ms$" "$out"; done
expect "^SIMICE0000000003  failed .*Flash Erase failed" "$out"
expect "^3 of 4 ICE\(s\) succeeded$" "$out"
[[ ! -e "$work/ice/SIMICE0000000003.flash" ]] || fail "the failing ICE has a flash file" "$out"
reference=$(md5sum <"$work/ice/SIMICE0000000001.flash")
[[ $(od -An -tx1 -N1 "$work/ice/SIMICE0000000001.flash" | tr -d ' ') != "00" ]] || fail "ICE 1 is not programmed" "$out"
for n in 2 4; do
  [[ $(md5sum <"$work/ice/SIMICE000000000$n.flash") == "$reference" ]] || fail "ICE $n differs from ICE 1" "$out"
done

# The driver selects the ICE named by --serial: ICE 4 holds the program.
out=$(printf 'break 0x006c:3\ngo\n' | "$morvid" --sim "$sim" --serial SIMICE0000000004 debug 2>&1)
expect '^SN: "SIMICE0000000004" is selected\.$' "$out"
expect "^stopped at 0x006c$" "$out"

status=0
json=$("$morvid" --sim "$sim" --chip TK7325 --project "$work/project" --json verify --all "$program" 2>/dev/null) ||
  status=$?
# ICE 3 was never programmed: a verify mismatch, the status of the whole run.
[[ $status -eq 3 ]] || fail "--all verify gave status $status" "$json"
jq -s -e 'all(type == "object")' <<<"$json" >/dev/null || fail "not JSON lines" "$json"
[[ $(jq -s -r 'map(select(.event == "ice")) | length' <<<"$json") == 4 ]] || fail "not one event per ICE" "$json"
summary=$(tail -n1 <<<"$json")
[[ $(jq -r '[.event, .status, .succeeded, .failed, (.ices | length)] | map(tostring) | join(" ")' <<<"$summary") == \
   "result verify-mismatch 3 1 4" ]] || fail "summary" "$json"
[[ $(jq -r '.ices | map(.serial + "=" + .status) | join(" ")' <<<"$summary") == \
   "SIMICE0000000001=ok SIMICE0000000002=ok SIMICE0000000003=verify-mismatch SIMICE0000000004=ok" ]] ||
  fail "per-ICE results" "$json"
echo "ok"
