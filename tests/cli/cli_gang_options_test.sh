#!/usr/bin/env bash
# --all programs the project's chip options on every ICE: with a project
# whose protection is on, download and erase over six simulated ICEs leave on
# each ICE the configuration bytes a single run of the same project leaves,
# and verify answers on all six as it does for a single ICE (a protected
# chip's code cannot be read back).
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/single" "$work/gang"
config_at=$((0x7ffc))  # TK7325's configuration bytes (morvid chips)
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
config_bytes() { od -An -tx1 -j "$config_at" -N4 "$1" | tr -d ' '; }
single() { "$morvid" --sim "store=$work/single" --chip TK7325 --project "$work/project" -q "$@" 2>/dev/null; }
gang() { "$morvid" --sim "count=6,store=$work/gang" --chip TK7325 --project "$work/project" --json "$@" --all \
           2>/dev/null; }

# The project: made by a first download, then protected in its option file.
single download "$program" >/dev/null
sed -i 's/^LOCK_ENABLE *=.*/LOCK_ENABLE = 1/' "$work/project/Kv73ProjCfg.ini"

for command in download erase; do
  args=()
  [[ $command == download ]] && args=("$program")
  single "$command" "${args[@]}" >/dev/null || fail "single $command failed" ""
  expected=$(config_bytes "$work/single/SIMICE0000000001.flash")
  out=$(gang "$command" "${args[@]}") || fail "--all $command failed" "$out"
  for n in 1 2 3 4 5 6; do
    bytes=$(config_bytes "$work/gang/SIMICE000000000$n.flash")
    [[ $bytes == "$expected" ]] || fail "ICE $n: configuration bytes $bytes after --all $command, not $expected" "$out"
  done
  [[ $command == download && $expected != "000000ff" ]] && fail "a single protected download wrote $expected" "$out"
done

out=$(gang download "$program") || fail "--all download failed" "$out"
single_status=0; single verify "$program" >/dev/null || single_status=$?
[[ $single_status -eq 6 ]] || fail "a single verify of a protected chip gave status $single_status" ""
status=0; out=$(gang verify "$program") || status=$?
[[ $status -eq $single_status ]] || fail "--all verify of the protected chips gave status $status" "$out"
[[ $(jq -s -r '[.[] | select(.event == "ice") | .result.status] | unique | join(",")' <<<"$out") == unverifiable ]] ||
  fail "not every ICE unverifiable like a single one" "$out"
echo "ok"
