#!/usr/bin/env bash
# Every test in all four configurations, plus the concurrency tests under
# ThreadSanitizer, the optimised build with a short soak, the packages and a
# bounded fuzzing run. Installs what is missing first.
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
echo "=== bench ==="
# The optimised build, whole, and the in-process soak on it: memory figures
# only mean something without sanitizers.
rm -rf build/bench/CMakeCache.txt
cmake --preset bench
cmake --build --preset bench
build/bench/soak/inprocess/morvid-soak --cycles 1500 --baseline-cycle 100 --fault-fraction 0.2 \
  --seed 20261213 --rss-growth-limit-kb 2048 --json build/bench/soak-inprocess.json
echo "=== Linux package ==="
# Built as a release builds it, then installed, used and purged for real (as
# root; the check skips itself with status 77 otherwise).
rm -rf "$root/build/dist-linux"
bash "$root/scripts/release/linux.sh" "$root/build/dist-linux"
status=0
bash "$root/tests/packaging/linux/check-deb.sh" "$root"/build/dist-linux/morvid_*.deb || status=$?
((status == 0 || status == 77)) || exit "$status"
echo "=== Windows packages ==="
# The two zips and the IDE installer as a release builds them, checked under
# wine64 from the packages alone.
rm -rf "$root/build/dist-windows"
bash "$root/scripts/release/windows.sh" "$root/build/dist-windows"
bash "$root/tests/packaging/windows/check-windows.sh" "$root/build/dist-windows"
echo "=== fuzzing ==="
bash "$root/fuzz/run-fuzzers.sh" "${MORVID_FUZZ_SECONDS:-20}"
echo "all tests passed in $(( $(date +%s) - start )) s"
