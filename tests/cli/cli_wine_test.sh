#!/usr/bin/env bash
# The Windows build of morvid loads Morvid.dll (beside it) and, under wine64,
# downloads the bundled example into a simulated ICE that keeps its flash in
# a folder, verifies it, debugs it in a second process, and programs two
# ICEs at once through worker processes.
set -euo pipefail
wine_run="$1"
morvid="$2"
program="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice" "$work/gang"
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() { grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }
run() { "$wine_run" "$morvid" "$@" 2>&1 | tr -d '\r'; }

out=$(run --sim "store=$work/ice" --chip TK7325 --project "$work/project" download "$program")
# The driver's count is the data bytes of the HEX file.
bytes=0
while IFS= read -r record; do
  [[ ${record%$'\r'} == :??????00* ]] && bytes=$((bytes + 16#${record:1:2}))
done <"$program"
grep -qE "^Flash Verify Done: $bytes bytes verified OK, CrcVal:0x[0-9a-f]{4}\.\$" <<<"$out" || fail "no verify of $bytes bytes" "$out"
expect "done: $program" "$out"
[[ $(stat -c %s "$work/ice/SIMICE0000000001.flash") == 32768 ]] || fail "no stored flash" "$out"

out=$(run --sim "store=$work/ice" --chip TK7325 --project "$work/project" --json verify "$program")
[[ $(tail -n1 <<<"$out" | jq -r '.status') == "ok" ]] || fail "verify" "$out"

out=$(printf 'break 0x006c:3\ngo\nread data:0x08:1\nstep 3\npc\n' | run --sim "store=$work/ice" debug)
expect "stopped at 0x006c" "$out"
expect "data:0008  05" "$out"
expect "pc 0x0071" "$out"

status=0
out=$("$wine_run" "$morvid" --sim "count=2,store=$work/gang" --chip TK7325 --project "$work/project" \
        download --all "$program" 2>&1 | tr -d '\r') || status=$?
[[ $status -eq 0 ]] || fail "--all gave status $status" "$out"
grep -qE '^SIMICE0000000002  ok  [0-9]+ ms$' <<<"$out" || fail "no line for the second ICE" "$out"
expect "2 of 2 ICE(s) succeeded" "$out"
cmp -s "$work/gang/SIMICE0000000001.flash" "$work/ice/SIMICE0000000001.flash" || fail "gang flash differs" "$out"
cmp -s "$work/gang/SIMICE0000000002.flash" "$work/ice/SIMICE0000000001.flash" || fail "gang flash differs" "$out"
echo "ok"
