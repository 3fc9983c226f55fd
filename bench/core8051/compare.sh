#!/bin/sh
# Instructions per second of s51 and of the core on the same program.
# Usage: bench/core8051/compare.sh BENCH_BINARY [STEPS]
#   BENCH_BINARY  core8051_bench from a build with -DMORVID_BUILD_BENCH=ON
#   STEPS         instructions s51 runs (default 20000000)
# s51 runs busy.ihx with one "step STEPS" command; its time includes
# start-up and loading, negligible at this length.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:?usage: compare.sh BENCH_BINARY [STEPS]}
steps=${2:-20000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'file "%s"\nstep %s\nquit\n' "$here/busy.ihx" "$steps" > "$work/cmds"
start=$(date +%s.%N)
s51 -b -C "$work/cmds" < /dev/null > "$work/s51.out" 2>&1
end=$(date +%s.%N)

"$bench" --benchmark_filter=BM_RunNoBreakpoints --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv > "$work/core.csv" 2>/dev/null

awk -F, -v steps="$steps" -v start="$start" -v end="$end" '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"instr/s\"" || $i == "instr/s") col = i; next }
  /_median/ { core = $col + 0 }
  END {
    seconds = end - start
    s51 = steps / seconds
    printf "s51:  %d instructions in %.3f s = %.2f M instr/s\n", steps, seconds, s51 / 1e6
    printf "core: median %.2f M instr/s (Run() without breakpoints)\n", core / 1e6
    printf "ratio core/s51: %.1f\n", core / s51
  }' "$work/core.csv"
