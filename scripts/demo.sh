#!/usr/bin/env bash
# The main job: build the driver and morvid, then download a program into the
# simulated ICE and debug it through the driver's exports.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" native
cmake --preset linux-x64 -S "$root" >/dev/null
cmake --build "$root/build/linux-x64" --target morvid Morvid -j"$(nproc)" >/dev/null
morvid="$root/build/linux-x64/tools/morvid/morvid"
program="$root/examples/counter/counter.ihx"

# The simulated ICE keeps its flash in a folder, as a chip keeps it across
# power cycles; the project folder keeps the chip options and the BIN image.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
sim=(--sim "chip=TK7325,store=$work/ice" --chip TK7325)

# accumulate() is at 0x006c (examples/counter/counter.map); total lives at
# data 0x08, ticks at 0x09, the samples table at xdata 0x0001.
set -x
"$morvid" "${sim[@]}" --project "$work/project" download "$program"
"$morvid" "${sim[@]}" verify --project "$work/project" "$program"
"$morvid" "${sim[@]}" debug <<'COMMANDS'
break 0x006c:3
go
regs
read data:0x00:0x20
read xdata:0x0000:0x20
step 3
pc
write xdata:0x0100 cafe
read xdata:0x0100:2
COMMANDS
