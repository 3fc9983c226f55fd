#!/bin/sh
# Builds the configuration-file and program-file fuzz targets with clang-14 and
# runs each one for a bounded time.
# Usage: fuzz/run-fuzzers.sh [seconds per target, default 60]
# Exit status is non-zero when a build fails or a target finds a crash; the
# crashing input is left in the build folder (crash-*) for the corpus.
set -eu
seconds="${1:-60}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${MORVID_FUZZ_BUILD_DIR:-$source_dir/build/fuzz}"

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVID_BUILD_FUZZ=ON -DMORVID_BUILD_TESTS=OFF
cmake --build "$build_dir" --target fuzz_inifile fuzz_bootscript fuzz_hexloader -j2

status=0
for target in inifile bootscript hexloader; do
  work="$build_dir/fuzz-run-$target"
  mkdir -p "$work/corpus"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  if ! (cd "$work" && "$build_dir/fuzz/$target/fuzz_$target" -max_total_time="$seconds" \
        -max_len=8192 -timeout=10 corpus "$source_dir/fuzz/$target/corpus"); then
    echo "fuzz_$target: crash found, input in $work" >&2
    status=1
  fi
done
exit $status
