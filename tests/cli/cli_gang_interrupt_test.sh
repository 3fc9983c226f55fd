#!/usr/bin/env bash
# --all stopped from outside while its four workers program slow simulated
# ICEs. Interrupted (SIGTERM, SIGINT, SIGHUP to the gang; SIGINT to its whole
# process group, as Ctrl+C at a terminal sends it, which the workers get
# too): it stops the workers, removes its temporary folder and ends with
# status 130 and a result saying so.
# Killed outright: its workers die with it and its folder stays, named with
# its process id; the next run removes that folder and keeps the folder of
# a gang whose process lives. TMPDIR is a folder of this test alone.
set -euo pipefail
set -m  # background jobs of their own: a shell without job control has them ignore SIGINT
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice" "$work/tmp"
export TMPDIR="$work/tmp"
fail() { echo "$1"; echo "--- output ---"; cat "$work/out" 2>/dev/null || true; ls -la "$work/tmp"; exit 1; }
# The morvid processes of this test (gang and workers): their command lines name its project folder.
ours() { pgrep -f -- "--project $work/project" || true; }
wait_for() {  # condition, what[, seconds (20)]
  for _ in $(seq $((${3:-20} * 20))); do eval "$1" && return 0; sleep 0.05; done
  fail "timed out waiting for $2"
}
workers_running() { [[ $(ours | wc -l) -eq 5 ]] && [[ $(find "$work/tmp" -name '*.out' | wc -l) -eq 4 ]]; }
gang_folders() { find "$work/tmp" -mindepth 1 -maxdepth 1 -name 'morvid-all-*' -printf '%f\n' | sort; }

start_slow_gang() {  # latency: the workers run for several seconds
  "$morvid" --sim "count=4,store=$work/ice,latency_us=$1" --chip TK7325 --project "$work/project" --json \
    download --all "$program" >"$work/out" 2>"$work/err" &
  gang=$!
  wait_for workers_running "four workers"
}

for request in TERM:gang INT:gang HUP:gang INT:group; do
  signal=${request%:*}
  start_slow_gang 50000
  target=$gang
  [[ ${request#*:} == group ]] && target=-$gang  # the job's own group (set -m)
  kill -s "$signal" -- "$target"
  status=0
  wait "$gang" || status=$?
  [[ $status -eq 130 ]] || fail "$request: status $status"
  result=$(tail -n1 "$work/out")
  [[ $(jq -r '[.event, .status, .exit_code, .succeeded] | map(tostring) | join(" ")' <<<"$result") == \
     "result interrupted 130 0" ]] || fail "$request: result"
  jq -e --arg s "SIG$signal" '.error | contains("interrupted by " + $s) and contains("temporary files removed")' \
    <<<"$result" >/dev/null || fail "$request: message"
  [[ $(jq -r '.ices | map(.status) | unique | join(" ")' <<<"$result") == "interrupted" ]] ||
    fail "$request: not every ICE reported as interrupted"
  [[ -z $(ours) ]] || fail "$request: processes left: $(ours)"
  [[ -z $(ls -A "$work/tmp") ]] || fail "$request: temporary files left"
done

# Workers that outlived their gang would run on for many seconds.
start_slow_gang 200000
kill -s KILL "$gang"
{ wait "$gang" || true; } 2>/dev/null
killed=$(gang_folders)
[[ $killed == "morvid-all-$gang-"+([0-9]) ]] || fail "the killed gang's folder is not its own: '$killed'"
wait_for '[[ -z $(ours) ]]' "the killed gang's workers to end" 2
mkdir "$work/tmp/morvid-all-$$-1"  # this shell lives: never its folder
"$morvid" --sim "count=4,store=$work/ice" --chip TK7325 --project "$work/project" download --all "$program" \
  >"$work/out" 2>"$work/err" || fail "the run after the kill failed"
grep -q "removed $work/tmp/$killed, left by a run with --all that was killed" "$work/err" ||
  fail "no word of the removed folder: $(cat "$work/err")"
[[ $(gang_folders) == "morvid-all-$$-1" ]] || fail "after the next run: $(gang_folders | tr '\n' ' ')"
echo "ok"
