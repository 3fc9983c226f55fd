#!/usr/bin/env bash
# The main job: build the driver and morvid, then download a program into the
# simulated ICE and debug it through the driver's exports.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" native
cmake --preset linux-x64 -S "$root" >/dev/null
cmake --build "$root/build/linux-x64" --target morvid Morvid -j"$(nproc)" >/dev/null
morvid="$root/build/linux-x64/tools/morvid/morvid"

# The simulated ICE keeps its flash in a folder, as a chip keeps it across
# power cycles; the project folder keeps the chip options and the BIN image.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
sim=(--sim "chip=TK7325,store=$work/ice" --chip TK7325)

# The example built from source with the installed sdcc: counter.ihx and the
# debug file counter.cdb beside it, which morvid debug finds through the
# project folder's record of the last download.
"$root/examples/counter/build.sh" "$work/counter"
program="$work/counter/counter.ihx"

set -x
"$morvid" "${sim[@]}" --project "$work/project" download "$program"
"$morvid" "${sim[@]}" verify --project "$work/project" "$program"
"$morvid" "${sim[@]}" --project "$work/project" debug <<'COMMANDS'
break accumulate:3
go
where
print total
next
source
finish
info breakpoints
delete 1
until counter.c:21
print ticks
disassemble accumulate 6
regs
write xdata:0x0100 cafe
read xdata:0x0100:2
COMMANDS
