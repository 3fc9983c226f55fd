#!/usr/bin/env bash
# The debug prompt speaks the single commands' language: the same operands
# and options (-o, -i, -b), help from the same table, and a wrong number of
# arguments named as such. Memory stays inside each space at the prompt too,
# a bound that runs out during a command that does not run the target leaves
# no stop behind for the next step, and Ctrl+C at the prompt ends the
# session as the end of the input does (the last failure's status, the JSON
# result) while Ctrl+C during a run stops the target.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }

# session SIM BOUND LINES...: the command events of a prompt session on a
# simulated ICE with --timeout BOUND, one JSON object per line.
session() {
  local sim="$1" bound="$2"; shift 2
  printf '%s\n' "$@" | timeout 120 "$morvid" --sim "$sim" --timeout "$bound" --json debug 2>/dev/null |
    jq -c 'select(.event == "command")' || true
}

# Each line with the status it must end with and a jq test of its event.
printf '\x12\x34\x56' >"$work/three.bin"
lines=() checks=()
while IFS='|' read -r line check; do
  lines+=("$line"); checks+=("$check")
done <<CASES
help|.status == "ok" and (.commands | map(.name) | index("read") != null and index("go") != null and index("help") != null)
help write|.status == "ok" and .commands == [{"name":"write","usage":"write SPACE:ADDR (HEXBYTES | -i FILE)","summary":.commands[0].summary}]
help frobnicate|.status == "usage"
read|.status == "usage" and (.error | startswith("read takes SPACE:ADDR:LEN [-o FILE]"))
read data:0:1 data:1:1|.status == "usage" and (.error | contains("read takes SPACE:ADDR:LEN [-o FILE] (got 2 arguments)"))
regs now|.status == "usage" and (.error | startswith("regs takes no arguments"))
step 1 2|.status == "usage" and (.error | startswith("step takes [N]"))
until|.status == "usage" and (.error | startswith("until takes LOCATION"))
break|.status == "usage" and (.error | startswith("break takes LOCATION[:HITS[:CMD]]"))
go 0x006c|.status == "usage" and (.error | startswith("go takes [-b LOCATION[:HITS[:CMD]]]"))
read data:0:1 -i $work/three.bin|.status == "usage" and (.error | contains("unknown option '-i'"))
read data:0:1 -o|.status == "usage" and (.error | contains("-o needs FILE"))
write xdata:0x0010|.status == "usage" and (.error | contains("HEXBYTES or -i FILE"))
write xdata:0x0010 00 -i $work/three.bin|.status == "usage" and (.error | contains("not both"))
frobnicate|.status == "usage" and (.error | contains("unknown command 'frobnicate'"))
write xdata:0x0010 -i $work/three.bin|.status == "ok" and .length == 3
read xdata:0x0010:3 -o $work/back.bin|.status == "ok" and .output == "$work/back.bin"
read xdata:0x0010:3 --output=$work/back.hex|.status == "ok"
read xdata:16:3|.status == "ok" and .bytes == "123456" and .address == 16
write xdata:0x0064 aa|.status == "ok"
read xdata:0100:1|.status == "ok" and .address == 100 and .bytes == "aa"
write idata:0x100 bb|.status == "usage" and (.error | contains("0x00-0xff"))
read data:0x100:4|.status == "usage" and (.error | contains("0x00-0xff"))
write code:0 ff|.status == "usage" and (.error | contains("download"))
read code:0:1|.status == "ok" and .bytes == "02"
read idata:0:1|.status == "ok" and .bytes == "00"
go -b 0x006c:3 -b "0x0200:1:some command"|.status == "ok" and .pc == 108 and (.breakpoints | map(.address)) == [108, 512]
step 0x3|.status == "ok" and .pc == 113
CASES
events=$(session "flash=$program" 30 "${lines[@]}")
[[ $(wc -l <<<"$events") -eq ${#lines[@]} ]] || fail "expected ${#lines[@]} command events" "$events"
for i in "${!lines[@]}"; do
  event=$(sed -n "$((i + 1))p" <<<"$events")
  jq -e "(.line == \$line) and (${checks[$i]})" --arg line "${lines[$i]}" <<<"$event" >/dev/null ||
    fail "'${lines[$i]}': expected ${checks[$i]}" "$event"
done
cmp -s "$work/three.bin" "$work/back.bin" || fail "read -o did not write the bytes written with -i" "$(od -An -tx1 "$work/back.bin")"
grep -qE '^:03001000123456' "$work/back.hex" || fail "read --output=FILE.hex" "$(cat "$work/back.hex")"

# The human-readable help lists every command with its usage.
out=$(printf 'help\nhelp step\n' | timeout 60 "$morvid" --sim 1 debug 2>&1)
for usage in "read SPACE:ADDR:LEN [-o FILE]" "write SPACE:ADDR (HEXBYTES | -i FILE)" "go [-b LOCATION[:HITS[:CMD]]]..." \
             "break LOCATION[:HITS[:CMD]]... | LOCATION[:HITS[:CMD]] if COND" "step [N]" "until LOCATION" "regs" "pc" "reset" "help [COMMAND]"; do
  grep -qxF -- "$usage" <<<"$out" || fail "help does not list '$usage'" "$out"
done
[[ $(grep -cxF "step [N]" <<<"$out") -eq 2 ]] || fail "help step did not show step" "$out"

# A read slower than the bound is reported, but stops nothing: the next step
# moves the PC (from reset, over the erased flash's NOPs). Reading the 128
# special function registers costs one ICE command each.
events=$(session latency_us=20000 1 "read data:0x80:128" step pc)
jq -s -e '.[0].status == "timeout" and .[1].status == "ok" and .[1].pc == 1 and .[2].pc == 1' <<<"$events" >/dev/null ||
  fail "a late read left a stop behind" "$events"
# A run past the bound is stopped; the step after it runs one instruction.
events=$(session 1 1 go step)
jq -s -e '.[0].status == "timeout" and (.[0].error | contains("stopped")) and .[1].status == "ok" and
          .[1].pc == ((.[0].pc + 1) % 65536)' <<<"$events" >/dev/null || fail "the step after a stopped go" "$events"

# Ctrl+C: during go it stops the target and the prompt goes on; at the
# prompt it ends the session with the last failure's status and the result.
mkfifo "$work/input"
"$morvid" --sim "flash=$program" --timeout 60 --json debug <"$work/input" >"$work/interrupt.json" 2>/dev/null &
morvid_pid=$!
exec 3>"$work/input"  # the input stays open until the end
started=$(date +%s)
echo "read data:0x100:1" >&3
echo go >&3
sleep 2; kill -INT "$morvid_pid"   # during go
sleep 1; echo pc >&3
sleep 1; kill -INT "$morvid_pid"   # at the prompt
status=0; wait "$morvid_pid" || status=$?
exec 3>&-
out=$(cat "$work/interrupt.json")
(( $(date +%s) - started < 20 )) || fail "Ctrl+C did not end the session in time" "$out"
[[ $status -eq 2 ]] || fail "Ctrl+C at the prompt after a usage error gave status $status" "$out"
jq -s -e 'map(select(.event == "command")) | .[1].line == "go" and .[1].status == "ok" and .[2].pc == .[1].pc' \
  <<<"$out" >/dev/null || fail "go was not stopped by Ctrl+C, or the prompt did not go on" "$out"
[[ $(tail -n1 <<<"$out" | jq -r '[.event, .command, .status, .exit_code] | map(tostring) | join(" ")') == \
   "result debug usage 2" ]] || fail "no result after Ctrl+C at the prompt" "$out"
echo "ok"
