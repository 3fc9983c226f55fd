#!/usr/bin/env bash
# Every test in all four configurations, plus the concurrency tests under
# ThreadSanitizer and a bounded fuzzing run. Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" all

start=$(date +%s)
for preset in linux-x64 linux-i386 win32 win64 linux-tsan; do
  echo "=== $preset ==="
  rm -rf "build/$preset/CMakeCache.txt"
  cmake --workflow --preset "$preset"
done
echo "=== Windows packages ==="
bash "$root/scripts/release/windows.sh" "$root/build/release"
bash "$root/tests/packaging/windows/check-windows.sh" "$root/build/release"
echo "=== fuzzing ==="
bash "$root/fuzz/run-fuzzers.sh" ${MORVID_FUZZ_SECONDS:+"$MORVID_FUZZ_SECONDS"}
echo "all tests passed in $(( $(date +%s) - start )) s"
