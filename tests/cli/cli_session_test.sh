#!/usr/bin/env bash
# morvid debugs the bundled example on the simulated ICE: the third pass
# through accumulate() stops there with i = 2 and total = 1 + 4, three steps
# later the PC is 0x0071 (per morvid-trace), and an external-data write reads
# back. The interactive prompt takes the commands from standard input; the
# single commands and their JSON results show the same state.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
expect() { grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }

out=$("$morvid" --sim "flash=$program" --chip TK7325 debug 2>"$work/session.err" <<'COMMANDS'
break 0x006c:3
go
regs
read data:0x08:1
step 3
pc
write xdata:0x0100 cafe
read xdata:0x0100:2
COMMANDS
)
# The driver's device search lines go to standard error.
expect 'SN: "SIMICE0000000001" is selected.' "$(cat "$work/session.err")"
! grep -qF 'is selected' <<<"$out" || fail "device search lines on standard output" "$out"
expect "stopped at 0x006c" "$out"
expect "r7=0x02" "$out"
expect "PC  \$=0x006c" "$out"
expect "data:0008  05" "$out"
expect "pc 0x0071" "$out"
expect "xdata:0100  ca fe" "$out"

# A mistyped command at the prompt is reported, the session goes on, and the
# exit status says a command failed.
status=0
out=$(printf 'frobnicate\nstep 2\npc\n' | "$morvid" --sim "flash=$program" debug 2>&1) || status=$?
[[ $status -eq 2 ]] || fail "a failed prompt command gave status $status" "$out"
grep -qF "unknown command 'frobnicate'" <<<"$out" || fail "no message for the unknown command" "$out"
expect "pc 0x0009" "$out"  # two steps from reset, per morvid-trace

# Ctrl+C while "go" runs (no breakpoint: it would run until the 60 s bound)
# stops the target and the prompt goes on; Ctrl+C at the prompt quits at once
# although the input stays open, with status 0 as no command failed.
mkfifo "$work/input"
"$morvid" --sim "flash=$program" --timeout 60 debug <"$work/input" >"$work/interrupt.out" 2>&1 &
morvid_pid=$!
exec 3>"$work/input"  # the input stays open until the end
started=$(date +%s)
echo go >&3
sleep 2; kill -INT "$morvid_pid"   # during go
sleep 1; echo pc >&3
sleep 1; kill -INT "$morvid_pid"   # at the prompt
status=0; wait "$morvid_pid" || status=$?
exec 3>&-
out=$(cat "$work/interrupt.out")
[[ $status -eq 0 ]] || fail "Ctrl+C at the prompt gave status $status" "$out"
(( $(date +%s) - started < 20 )) || fail "Ctrl+C did not end the session in time" "$out"
stopped=$(grep -oE '^stopped at 0x[0-9a-f]{4}$' <<<"$out" | cut -d' ' -f3) || fail "go was not stopped" "$out"
expect "pc $stopped" "$out"

# The same breakpoint as a single command, with the JSON result.
json=$("$morvid" --sim "flash=$program" --json break 0x006c:3 2>/dev/null)
result=$(tail -n1 <<<"$json")
[[ $(jq -r '.status + " " + (.pc|tostring) + " " + (.exit_code|tostring)' <<<"$result") == "ok 108 0" ]] ||
  fail "break result" "$json"
# Every line is a JSON object; the result is the last and only one.
jq -s -e 'all(type == "object") and (map(select(.event == "result")) | length) == 1' <<<"$json" >/dev/null ||
  fail "output is not JSON events and one result" "$json"

# The single run-control and memory commands, each its own process from
# reset: where the target stopped (per morvid-trace) or what was written.
printf '\x12\x34\x56' >"$work/three.bin"
while read -r expected args; do
  json=$("$morvid" --sim "flash=$program" --json $args 2>/dev/null) || fail "'$args' failed" "$json"
  got=$(tail -n1 <<<"$json" | jq -r "$(cut -d= -f1 <<<"$expected")")
  [[ "$got" == "$(cut -d= -f2 <<<"$expected")" ]] || fail "'$args': expected $expected, got $got" "$json"
done <<CASES
.pc=108 until 0x006c
.pc=9 step 2
.pc=108 go -b 0x006c:3
.pc=0 reset
.length=3 write xdata:0x0010 -i $work/three.bin
CASES

# Memory to files: Intel HEX with the bytes at their address, and raw.
"$morvid" --sim "flash=$program" -q read code:0x0000:3 -o "$work/reset.hex" >/dev/null 2>&1
head -n1 "$work/reset.hex" | grep -qE '^:03000000[0-9A-F]{8}$' || fail "HEX output" "$(cat "$work/reset.hex")"
grep -qxF ":00000001FF" "$work/reset.hex" || fail "HEX output without end record" "$(cat "$work/reset.hex")"
"$morvid" --sim "flash=$program" -q read code:0x0000:3 -o "$work/reset.bin" >/dev/null 2>&1
[[ $(stat -c %s "$work/reset.bin") == 3 ]] || fail "raw output is not 3 bytes" ""
# The raw bytes are the HEX record's data.
[[ $(od -An -tx1 "$work/reset.bin" | tr -d ' \n' | tr a-f A-F) == $(head -n1 "$work/reset.hex" | cut -c10-15) ]] ||
  fail "raw and HEX outputs differ" "$(cat "$work/reset.hex")"
echo "ok"
