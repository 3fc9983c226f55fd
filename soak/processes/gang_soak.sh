#!/usr/bin/env bash
# Endurance of `morvid --all` the way a production line runs it: ROUNDS gang
# downloads onto four simulated ICEs whose flash lives in a store folder (so
# the ICEs outlive the processes), each followed by a debugging session on
# one of them. One round's gang is killed outright (SIGKILL), one round's is
# interrupted (SIGTERM). After every round:
#   - no morvid process of this run is left;
#   - the temporary folder (TMPDIR, private to the run) is empty; after the
#     killed round it holds that gang's folder alone, which the next round
#     removes;
#   - the project folder holds exactly the files it keeps by design, per ICE
#     KEPT below (after the killed and interrupted rounds: none beyond them);
#   - the store folder holds the ICEs' flash files alone, the home folder
#     (private to the run) nothing;
#   - the round ended as planned: the killed one with SIGKILL, the
#     interrupted one with status 130, every other one with every ICE
#     programmed and the debugging session stopped at its breakpoint.
# It ends with a report (rounds, rounds per second, what was left behind) and
# status 0 only when nothing was left and nothing unexpected happened.
#
# Usage: gang_soak.sh MORVID PROGRAM [--rounds N] [--kill-at R] [--term-at R]
#   R = 0: no such round. PROGRAM is examples/counter/counter.ihx (the debug
#   session stops at its address 0x006c).
#   --leave KIND@R leaves something behind at round R on purpose, for the
#   test that the soak notices: KIND is temp, project, store, home or process.
set -uo pipefail

morvid="$1"
program="$(realpath "$2")"
shift 2
rounds=20
kill_at=5
term_at=9
leave=""
while (($#)); do
  case "$1" in
    --rounds) rounds="$2" ;;
    --kill-at) kill_at="$2" ;;
    --term-at) term_at="$2" ;;
    --leave) leave="$2" ;;
    *) echo "gang_soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

readonly SERIALS=(SIMICE0000000001 SIMICE0000000002 SIMICE0000000003 SIMICE0000000004)
name="$(basename "${program%.*}")"
# What the project folder keeps by design: per ICE, the project's options,
# the flash image the driver wrote, its copy of the HEX file and the note of
# the last download (for debugging).
readonly KEPT=(Kv73ProjCfg.ini "$name.bin" "$name.hex" last-download.txt)
readonly BREAK_AT=0x006c BREAK_PC=108
readonly SLOW_US=20000  # command latency of a round to be stopped: its workers run for seconds

work="$(mktemp -d)"
planted_pid=""
cleanup() {
  [[ -n $planted_pid ]] && kill "$planted_pid" 2>/dev/null && wait "$planted_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ice" "$work/tmp" "$work/home" "$work/project"
export TMPDIR="$work/tmp" HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state"
unset XDG_CONFIG_HOME MORVID_SIM MORVID_ICE_SERIAL
sim="count=4,store=$work/ice"

unexpected=0
leftovers=0
succeeded=0
debugged=0
killed_folder=""
note_unexpected() { echo "round $round: unexpected: $1"; ((unexpected++)); }
note_leftover() { echo "round $round: left behind: $1"; ((leftovers++)); }

# The morvid processes of this run: their command lines name its project folder.
ours() { pgrep -f -- "--project $work/project" | tr '\n' ' '; }
wait_until() {  # condition, seconds
  local i
  for ((i = 0; i < $2 * 50; i++)); do eval "$1" && return 0; sleep 0.02; done
  return 1
}
listing() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort); }

normal_round() {
  local out status serial
  status=0
  out=$("$morvid" --sim "$sim" --chip TK7325 --project "$work/project" --json download --all "$program" 2>"$work/err") ||
    status=$?
  if ((status != 0)) || [[ $(tail -n1 <<<"$out" | jq -r '.succeeded') != 4 ]]; then
    note_unexpected "the gang ended with status $status: $(tail -n1 <<<"$out" | jq -r '.error // empty') $(head -c 300 "$work/err")"
    return
  fi
  ((succeeded++))
  serial=${SERIALS[$((round % 4))]}
  status=0
  out=$(printf 'break %s:3\ngo\nread data:0x30:4\nregs\n' "$BREAK_AT" |
        "$morvid" --sim "$sim" --serial "$serial" --project "$work/project/$serial" --json debug 2>"$work/err") ||
    status=$?
  if ((status != 0)) || ! jq -s -e --argjson pc "$BREAK_PC" \
       'map(select(.line == "go")) | length == 1 and .[0].status == "ok" and .[0].pc == $pc' <<<"$out" >/dev/null; then
    note_unexpected "debugging $serial ended with status $status, no stop at $BREAK_AT"
    return
  fi
  ((debugged++))
}

# A gang stopped from outside while its four workers run: signal KILL or TERM.
stopped_round() {
  local signal="$1" gang status=0
  "$morvid" --sim "$sim,latency_us=$SLOW_US" --chip TK7325 --project "$work/project" --json download --all "$program" \
    >"$work/out" 2>"$work/err" &
  gang=$!
  # The workers' output files in this gang's own folder (a killed gang's may be there too).
  if ! wait_until '[[ $(find "$TMPDIR" -path "*/morvid-all-$gang-*/*.out" | wc -l) -eq 4 ]]' 20; then
    note_unexpected "the gang's four workers did not start"
  fi
  kill -s "$signal" "$gang"
  { wait "$gang" || status=$?; } 2>/dev/null
  case "$signal" in
    KILL)
      ((status == 137)) || note_unexpected "the gang killed outright ended with status $status"
      # Its workers die with it, at once.
      wait_until '[[ -z $(ours) ]]' 2 || true
      killed_folder=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name "morvid-all-$gang-*" -printf '%f\n')
      [[ -n $killed_folder ]] || note_unexpected "the killed gang left no folder of its own"
      ;;
    TERM)
      ((status == 130)) && [[ $(tail -n1 "$work/out" | jq -r '.status') == interrupted ]] ||
        note_unexpected "the interrupted gang ended with status $status: $(tail -n1 "$work/out")"
      ;;
  esac
}

plant() {  # kind: something left behind on purpose
  case "$1" in
    temp) touch "$TMPDIR/planted" ;;
    project) touch "$work/project/${SERIALS[0]}/planted" ;;
    store) touch "$work/ice/planted" ;;
    home) mkdir -p "$HOME/.cache" && touch "$HOME/.cache/planted" ;;
    process)
      # A process that looks like one of this run's workers.
      (exec -a "morvid --project $work/project/${SERIALS[0]}" sleep 600) &
      planted_pid=$!
      wait_until '[[ -n $(ours) ]]' 5 || true
      ;;
    *) echo "gang_soak.sh: unknown kind to leave: $1" >&2; exit 2 ;;
  esac
}

check() {  # what the round left behind; stopped: the round's gang was stopped
  local stopped="$1" procs extra expected got
  procs=$(ours)
  [[ -z $procs ]] || note_leftover "morvid processes $procs"
  if [[ $round -eq $kill_at ]]; then
    [[ -n $killed_folder && -d $TMPDIR/$killed_folder ]] ||
      note_leftover "no folder of the killed gang in the temporary folder"
    extra=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 ! -name "$killed_folder" -printf '%f ')
    [[ -z $extra ]] || note_leftover "temporary entries $extra"
  else
    extra=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -printf '%f ')
    [[ -z $extra ]] || note_leftover "temporary entries $extra"
  fi
  expected=$(for s in "${SERIALS[@]}"; do for f in "${KEPT[@]}"; do echo "$s/$f"; done; done | sort)
  got=$(listing "$work/project")
  if [[ $stopped == yes ]]; then
    extra=$(comm -13 <(echo "$expected") <(echo "$got") | tr '\n' ' ')
  else
    extra=$(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')
  fi
  [[ -z $extra ]] || note_leftover "project folder differs from what it keeps by design: $extra"
  extra=$(find "$work/project" -mindepth 1 -type d | grep -vxF -f <(printf "$work/project/%s\n" "${SERIALS[@]}") | tr '\n' ' ')
  [[ -z $extra ]] || note_leftover "project folders $extra"
  expected=$(printf '%s.flash\n' "${SERIALS[@]}")
  got=$(listing "$work/ice")
  if [[ $stopped == yes ]]; then
    extra=$(comm -13 <(echo "$expected") <(echo "$got") | grep -v '\.flash\.tmp$' | tr '\n' ' ')
  else
    extra=$(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')
  fi
  [[ -z $extra ]] || note_leftover "store folder: $extra"
  extra=$(find "$HOME" -mindepth 1 -printf '%P ')
  [[ -z $extra ]] || note_leftover "home folder: $extra"
}

start=$(date +%s%N)
for ((round = 1; round <= rounds; round++)); do
  stopped=no
  if ((round == kill_at)); then
    stopped_round KILL
    stopped=yes
  elif ((round == term_at)); then
    stopped_round TERM
    stopped=yes
  else
    normal_round
  fi
  [[ -n $leave && ${leave#*@} == "$round" ]] && plant "${leave%@*}"
  check "$stopped"
done
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))

planned=$(( (kill_at >= 1 && kill_at <= rounds) + (term_at >= 1 && term_at <= rounds && term_at != kill_at) ))
awk -v n="$rounds" -v ms="$elapsed_ms" 'BEGIN {
  printf "gang soak: %d rounds of 4 simulated ICEs in %.1f s, %.2f rounds/s\n", n, ms / 1000, n * 1000 / (ms > 0 ? ms : 1) }'
printf '  %d rounds programmed every ICE (%d debugging sessions), %d stopped as planned (SIGKILL at round %s, SIGTERM at round %s)\n' \
  "$succeeded" "$debugged" "$planned" "$kill_at" "$term_at"
printf '  unexpected outcomes: %d\n  left behind: %d\n' "$unexpected" "$leftovers"
printf '  the project folder keeps per ICE: %s\n' "${KEPT[*]}"
((unexpected == 0 && leftovers == 0))
