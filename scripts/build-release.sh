#!/usr/bin/env bash
# Builds every release package into one folder (default dist/): the Debian
# package and tarball of the command line for Linux x86_64, the IDE installer
# for Windows and the two Windows command-line zips. Optimised builds without
# sanitizers, from the release presets. Installs what is missing first.
# Usage: scripts/build-release.sh [OUTDIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/dist}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
"$root/scripts/install-deps.sh" all

bash "$root/scripts/release/linux.sh" "$out"
bash "$root/scripts/release/windows.sh" "$out"

echo "release packages in $out:"
(cd "$out" && ls -l --time-style=+ | awk 'NR > 1 {print "  " $NF " (" $5 " bytes)"}')
