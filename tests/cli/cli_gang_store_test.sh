#!/usr/bin/env bash
# --all over simulated ICEs that keep their flash in one store folder and
# start from a preloaded program (flash=): each worker programs its own ICE
# while the others start. Every ICE must end up holding the downloaded
# program, not the preload, and every worker must succeed; a worker that
# rewrote the other ICEs' store files at its start would undo their
# downloads or collide with their writes. Repeated, since a race shows only
# sometimes.
set -euo pipefail
morvid="$1"
preload="$2"
program="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
count=6

# The flash image of the downloaded program, from one ICE on its own.
mkdir "$work/reference"
"$morvid" -q --sim "store=$work/reference" --chip TK7325 --project "$work/reference-project" download "$program" \
  >/dev/null 2>&1 || fail "the reference download failed" ""
expected=$(md5sum <"$work/reference/SIMICE0000000001.flash")

for round in 1 2 3; do
  rm -rf "$work/ice"; mkdir "$work/ice"
  sim="count=$count,store=$work/ice,flash=$preload,sector_latency_us=2000"
  status=0
  out=$("$morvid" --sim "$sim" --chip TK7325 --project "$work/project" download --all "$program" 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "round $round: --all gave status $status" "$out"
  grep -qxF "$count of $count ICE(s) succeeded" <<<"$out" || fail "round $round: not every ICE succeeded" "$out"
  for n in $(seq 1 $count); do
    file="$work/ice/SIMICE000000000$n.flash"
    [[ $(md5sum <"$file") == "$expected" ]] || fail "round $round: ICE $n does not hold the program" "$out"
  done
  leftovers=$(find "$work/ice" -name '*.tmp')
  [[ -z "$leftovers" ]] || fail "round $round: temporary store files left" "$leftovers"
done
echo "ok"
