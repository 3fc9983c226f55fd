#!/bin/sh
# Times `objcopy -I ihex -O binary` on the benchmark's 32 KB program and runs
# the loader's benchmarks on the same file, for comparison.
# Usage: bench/hexloader/compare-objcopy.sh PATH/TO/hexloader_bench [runs, default 200]
set -eu
bench="$1"
runs="${2:-200}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --write-hex "$work/program.hex"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 10 --runs "$runs" "objcopy -I ihex -O binary $work/program.hex $work/objcopy.bin"
else
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    objcopy -I ihex -O binary "$work/program.hex" "$work/objcopy.bin"
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo "objcopy: $(( (end - start) / runs / 1000 )) us per run (mean of $runs, process start included)"
fi
"$bench" --benchmark_filter='BM_(ConvertHexFile|PlaceHexRecords)32K'
