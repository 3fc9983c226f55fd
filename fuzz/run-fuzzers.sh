#!/bin/sh
# Builds the fuzz preset whole with clang-14 and runs each target for a
# bounded time, then reports per target what the run did.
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
#   MORVID_FUZZ_RUNS       stop a target after this many inputs, if that comes
#                          before the time limit (default: no limit)
#   MORVID_FUZZ_REPORT     where the report goes (default
#                          <build folder>/fuzz-report.txt), so that runs of
#                          different targets side by side keep their own
# The report (also in a file, see MORVID_FUZZ_REPORT) gives per target the
# inputs run, inputs per second, coverage (edges and features), the corpus
# (files and bytes) and the seconds taken, with the machine's load average
# before and after.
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

# The whole preset, not only the fuzz targets: everything else in it must
# link against the instrumented libraries too.
(cd "$source_dir" && cmake --preset fuzz -B "$build_dir")
cmake --build "$build_dir" -j2

report="${MORVID_FUZZ_REPORT:-$build_dir/fuzz-report.txt}"
{
  echo "machine: $(nproc) CPU(s), $(uname -m), load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-15s %12s %9s %7s %8s %7s %11s %8s\n' target inputs "inputs/s" edges features files "corpus B" seconds
} >"$report"

status=0
for target in $targets; do
  work="$build_dir/fuzz-run-$target"
  corpus="${MORVID_FUZZ_CORPUS:+$MORVID_FUZZ_CORPUS/$target}"
  corpus="${corpus:-$work/corpus}"
  mkdir -p "$work" "$corpus"
  # Command sequences of the ICE carry whole data phases.
  case "$target" in
    simice_decoder) max_len=20000 ;;
    # A debug file is a list of independent line records of about 20 bytes
    # (the seeds' median is 17, nine in ten are under 26), so 2048 bytes
    # hold some hundred records: modules, functions, symbols, structs, and
    # the linker, line and assembler-line records that are bound to them when
    # the file is read (addresses to their names, ends past epilogues, lines
    # to functions, struct sizes to types). A whole small program's file
    # (one module, its functions, variables and line table) is under 1 KB.
    # Longer inputs only repeat records and slow each input down.
    sdcc_symbols) max_len=2048 ;;
    # A client's request is a header line and a JSON object of a few hundred
    # bytes at most (the seeds are 128 to 192 bytes), so 2048 bytes hold
    # several frames, and feeding them in pieces cuts across frame
    # boundaries. Longer inputs only make longer JSON, whose cost grows with
    # every byte while the adapter's checks stay the same.
    dap_messages) max_len=2048 ;;
    *) max_len=8192 ;;
  esac
  log="$work/run.log"
  began=$(date +%s)
  # New inputs go to the (scratch or kept) corpus; the committed seeds are
  # only read.
  if ! (cd "$work" && "$build_dir/fuzz/$target/fuzz_$target" -max_total_time="$seconds" \
        ${MORVID_FUZZ_RUNS:+-runs="$MORVID_FUZZ_RUNS"} \
        -max_len="$max_len" -seed="${MORVID_FUZZ_SEED:-1}" -timeout=10 -print_final_stats=1 \
        "$corpus" "$source_dir/fuzz/$target/corpus" >"$log" 2>&1); then
    status=1
    fail=yes
  else
    fail=
  fi
  # The run's messages without libFuzzer's progress lines (kept in the log).
  grep -v -E '^(#[0-9]+|[[:space:]]+NEW_FUNC)' "$log" >&2 || true
  [ -z "$fail" ] || echo "fuzz_$target: a check failed, input in $work (log: $log)" >&2
  took=$(( $(date +%s) - began ))
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  # The last status line carries the final coverage: "cov: N ft: M corp: ...".
  edges=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  features=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  printf '%-15s %12s %9s %7s %8s %7s %11s %8s\n' "$target" "${inputs:-?}" "${rate:-?}" "${edges:-?}" \
    "${features:-?}" "$files" "$bytes" "$took" >>"$report"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$report"
cat "$report"
exit $status
