#!/bin/sh
# Long fuzzing for those who want it: each target runs for hours, or until a
# number of inputs, one after the other, and keeps its corpus, so a later run
# resumes where this one stopped. Ends with fuzz/run-fuzzers.sh's report
# (inputs, inputs per second, coverage, corpus, time per target).
# Usage: fuzz/run-long.sh [hours per target, default 4] [target ...]
# Environment: MORVID_FUZZ_RUNS stops a target after that many inputs (for
# instance 10000000); MORVID_FUZZ_CORPUS (default build/fuzz-corpus) holds
# the corpora; MORVID_FUZZ_SEED defaults to 0 (a new seed each run);
# MORVID_FUZZ_BUILD_DIR as for fuzz/run-fuzzers.sh; ASAN_OPTIONS as below.
set -eu
hours="${1:-4}"
[ $# -gt 0 ] && shift
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
MORVID_FUZZ_CORPUS="${MORVID_FUZZ_CORPUS:-$source_dir/build/fuzz-corpus}"
MORVID_FUZZ_SEED="${MORVID_FUZZ_SEED:-0}"
# Hours of inputs: no allocation stack is recorded at each malloc and free
# (a quarter of the debug adapter target's time goes there). What the
# sanitizers detect is unchanged; only a finding's report then lacks where
# its memory was allocated and freed, which running its input again with the
# default options (fuzz_TARGET crash-FILE) shows.
ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"
export MORVID_FUZZ_CORPUS MORVID_FUZZ_SEED ASAN_OPTIONS
exec sh "$source_dir/fuzz/run-fuzzers.sh" "$((hours * 3600))" "$@"
