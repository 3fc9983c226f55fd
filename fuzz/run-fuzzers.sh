#!/bin/sh
# Builds the fuzz targets with clang-14 and runs each one for a bounded time.
# Usage: fuzz/run-fuzzers.sh [seconds per target, default 30] [target ...]
# Targets: inifile bootscript hexloader sdcc_symbols simice_decoder dap_messages
# (default: all six).
# Environment:
#   MORVID_FUZZ_BUILD_DIR  build folder (default build/fuzz)
#   MORVID_FUZZ_CORPUS     folder that keeps each target's corpus across runs
#                          (<folder>/<target>); default: a scratch corpus in
#                          the build folder. fuzz/run-long.sh sets it.
#   MORVID_FUZZ_SEED       libFuzzer's random seed (default 1, so that a short
#                          run from the committed seeds repeats the same inputs
#                          on every machine and a finding reproduces; 0 picks a
#                          new seed each run, as fuzz/run-long.sh does).
# Exit status is non-zero when a build fails or a target finds an input that
# breaks one of its checks; that input is left as crash-* in the target's run
# folder (printed) for the seed corpus.
set -eu
seconds="${1:-30}"
[ $# -gt 0 ] && shift
targets="${*:-inifile bootscript hexloader sdcc_symbols simice_decoder dap_messages}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${MORVID_FUZZ_BUILD_DIR:-$source_dir/build/fuzz}"
# Absolute, since each target runs inside its own run folder.
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"
if [ -n "${MORVID_FUZZ_CORPUS:-}" ]; then
  mkdir -p "$MORVID_FUZZ_CORPUS"
  MORVID_FUZZ_CORPUS="$(cd "$MORVID_FUZZ_CORPUS" && pwd)"
fi

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVID_BUILD_FUZZ=ON -DMORVID_BUILD_TESTS=OFF
build_targets=""
for target in $targets; do build_targets="$build_targets fuzz_$target"; done
# shellcheck disable=SC2086
cmake --build "$build_dir" --target $build_targets -j2

status=0
for target in $targets; do
  work="$build_dir/fuzz-run-$target"
  corpus="${MORVID_FUZZ_CORPUS:+$MORVID_FUZZ_CORPUS/$target}"
  corpus="${corpus:-$work/corpus}"
  mkdir -p "$work" "$corpus"
  # Command sequences of the ICE carry whole data phases.
  case "$target" in
    simice_decoder) max_len=20000 ;;
    *) max_len=8192 ;;
  esac
  # New inputs go to the (scratch or kept) corpus; the committed seeds are
  # only read.
  if ! (cd "$work" && "$build_dir/fuzz/$target/fuzz_$target" -max_total_time="$seconds" \
        -max_len="$max_len" -seed="${MORVID_FUZZ_SEED:-1}" -timeout=10 -print_final_stats=1 "$corpus" "$source_dir/fuzz/$target/corpus"); then
    echo "fuzz_$target: a check failed, input in $work" >&2
    status=1
  fi
done
exit $status
