#!/usr/bin/env bash
# Builds the benchmark configuration (the `bench` preset), runs every
# benchmark executable under bench/ with Google Benchmark's JSON output, times
# s51 on the core benchmark's program, and rewrites the performance section of
# README.md (between its performance markers) from the results.
#
# Run by hand, not in CI: it takes a few minutes.
#
# Usage: scripts/performance-table.sh [--build-dir DIR] [--min-time SECONDS]
#                                     [--repetitions N] [--jobs N] [--results DIR]
#   --build-dir DIR    build directory (default $MORVID_BENCH_BUILD_DIR, else build/bench)
#   --min-time S       minimum time of each benchmark repetition (default 0.2)
#   --repetitions N    repetitions of each benchmark; the tables show medians (default 3)
#   --jobs N           parallel build jobs (default 2)
#   --results DIR      keep the JSON results here (default: a temporary folder, removed)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVID_BENCH_BUILD_DIR:-build/bench}"
min_time=0.2
repetitions=3
jobs=2
results=""
s51_steps=5000000
s51_runs=3

while (($#)); do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "performance-table.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

cd "$root"
started=$(date +%s)
load_before=$(cut -d' ' -f1 /proc/loadavg)
if [[ -z $results ]]; then
  results="$(mktemp -d)"
  trap 'rm -rf "$results"' EXIT
else
  mkdir -p "$results"
fi

# Benchmark executables by folder under bench/.
benches=(
  core8051/core8051_bench
  kvcomm/kvcomm_bench
  driver_stack/driver_stack_bench
  kvusb_channel/kvusb_channel_bench
  debug_session/debug_session_bench
  cdebug/cdebug_bench
  dap/dap_bench
  flash_download/flash_download_bench
  flash_verify/flash_verify_bench
  hexloader/hexloader_bench
)
targets=()
for bench in "${benches[@]}"; do targets+=("${bench##*/}"); done

echo "== configure and build ($build)"
cmake --preset bench -B "$build" >"$results/configure.log" 2>&1 || { cat "$results/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$results/build.log" 2>&1 ||
  { tail -n 40 "$results/build.log" >&2; exit 1; }

for bench in "${benches[@]}"; do
  name="${bench##*/}"
  echo "== $name"
  # The benchmarks write their setup chatter on stdout; the results go to the JSON file.
  "$build/bench/$bench" --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/$name.json" \
    --benchmark_out_format=json >"$results/$name.log" 2>&1 || { tail -n 20 "$results/$name.log" >&2; exit 1; }
done

echo "== s51 ($s51_steps instructions, $s51_runs runs)"
python3 bench/report/s51_rate.py "$root/bench/core8051/busy.ihx" "$s51_steps" "$s51_runs" "$results/s51.json"

compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
python3 - "$results/machine.json" "$("${compiler:-c++}" --version | head -n 1)" \
  "$(dpkg-query -W -f '${Version}' libbenchmark-dev 2>/dev/null || echo unknown)" \
  "$load_before" "$repetitions" "$min_time" <<'EOF'
import json, sys
out, compiler, version, load, repetitions, min_time = sys.argv[1:]
json.dump({"compiler": compiler, "benchmark_version": version, "load_before": load,
           "repetitions": int(repetitions), "min_time": min_time}, open(out, "w"))
EOF

python3 bench/report/render_performance.py "$results" README.md "scripts/performance-table.sh" \
  "$(($(date +%s) - started))"
echo "== README.md performance section rewritten ($(($(date +%s) - started)) s)"
