#!/usr/bin/env bash
# Failures end with their documented exit status, a message on standard
# error, and with --json a result object naming the same status; each case
# runs in bounded time.
set -uo pipefail
morvid="$1"
program="$2"
beyond="$3"  # 20 KB of code: more than the TK2410's 6 KB flash
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
# case NAME STATUS STATUS_NAME TEXT ARGS...: the plain run shows TEXT and
# exits with STATUS; the --json run's last line is a result with both.
case_() {
  local name="$1" status="$2" status_name="$3" text="$4"; shift 4
  local out got json
  out=$(timeout 60 "$morvid" "$@" 2>&1 </dev/null); got=$?
  if [[ $got -ne $status ]] || ! grep -qF -- "$text" <<<"$out"; then
    echo "$name: expected status $status and '$text', got $got:"; echo "$out"; fail=1; return
  fi
  json=$(timeout 60 "$morvid" --json "$@" 2>/dev/null </dev/null); got=$?
  if [[ $got -ne $status ]] || [[ $(tail -n1 <<<"$json" | jq -r '.event + " " + .status + " " + (.exit_code|tostring)') \
        != "result $status_name $status" ]] || ! jq -s -e 'all(type == "object")' <<<"$json" >/dev/null; then
    echo "$name (--json): expected a $status_name result with exit code $status, got $got:"; echo "$json"; fail=1
  fi
}
proj=(--project "$work/project")
case_ "malformed simulator options" 4 no-ice "MORVID_SIM: count=0" --sim count=0 go
case_ "no ICE for a debug command" 4 no-ice "no ICE found" regs
case_ "no ICE for a download" 4 no-ice "does not response" --chip TK7325 "${proj[@]}" download "$program"
case_ "a serial no ICE has" 4 no-ice "no ICE found" --sim count=2 --serial SIMICE0000000007 regs
case_ "breakpoint beyond code space" 2 usage "bad breakpoint" --sim 1 break 0x1ffff
case_ "unknown memory space" 2 usage "unknown memory space" --sim 1 read nowhere:0:4
case_ "read past the space" 2 usage "bad length" --sim 1 read xdata:0xfff0:0x20
case_ "odd hex digits" 2 usage "bad hex bytes" --sim 1 write xdata:0 abc
case_ "chip name near miss" 2 usage "did you mean TK7342?" --chip TK7352 download "$program"
case_ "chip name far off" 2 usage "unknown chip 'Z80'" --chip Z80 download "$program"
case_ "download without a chip" 2 usage "download needs --chip" download "$program"
case_ "--all with a debug command" 2 usage "--all works with" --sim 1 --all regs
# The simulated target is a TK7325: the ICE's identity check refuses a TK2410 download.
case_ "wrong chip" 1 failed "This device is not supported" --sim chip=TK7325 --chip TK2410 "${proj[@]}" download "$program"
case_ "HEX file beyond the flash" 1 failed "could not be built" --sim chip=TK2410 --chip TK2410 "${proj[@]}" download "$beyond"
case_ "missing HEX file" 1 failed "cannot read" --sim 1 --chip TK7325 "${proj[@]}" download "$work/none.hex"
# A HEX file that is not well-formed is refused before the ICE is touched,
# with the line at fault named; a concatenated file is never downloaded
# without its tail, with or without the verify.
lines=$(wc -l <"$program")
{ cat "$program"; echo ":01200000A53A"; echo ":00000001FF"; } >"$work/concatenated.hex"
for verify in --no-verify ""; do
  # shellcheck disable=SC2086
  case_ "data after the end record ${verify:-verified}" 1 failed \
    "line $((lines + 1)) holds data after the end-of-file record of line $lines" \
    --sim 1 --chip TK7325 "${proj[@]}" download $verify "$work/concatenated.hex"
done
sed '2s/..$/00/' "$program" >"$work/checksum.hex"
case_ "a wrong record checksum" 1 failed "the record at line 2 has the checksum 0x00" \
  --sim 1 --chip TK7325 "${proj[@]}" download "$work/checksum.hex"
sed '3s/$/ trailing text/' "$program" >"$work/trailing.hex"
case_ "text after a record" 1 failed "the record at line 3 is longer" \
  --sim 1 --chip TK7325 "${proj[@]}" verify "$work/trailing.hex"
# An ICE pulled out at any stage of a download (after the given number of
# answers: while connecting, while erasing, while programming, while
# verifying) fails the download, never hangs, and a fresh project folder each
# time shows no state is carried over.
for n in 3 12 16 20 25; do
  case_ "ICE gone after $n commands" 1 failed "failed" --sim "unplug_after=$n" --chip TK7325 \
    --project "$work/unplugged$n" download "$program"
done
case_ "ICE gone in a debug command" 4 no-ice "ICE lost" --sim unplug_after=1 regs
# The ICE leaving after each answer in turn, up to past the end of the run:
# a read either completes (status 0, every value shown) or ends with the
# no-ICE status, and never prints the values it did not get.
for cmd in regs "read data:0:8"; do
  for n in $(seq 1 14); do
    # shellcheck disable=SC2086
    out=$(timeout 60 "$morvid" -q --sim "unplug_after=$n" $cmd 2>&1 </dev/null); got=$?
    if [[ $got -eq 0 ]]; then
      if grep -qE '=$' <<<"$out"; then echo "$cmd, ICE gone after $n: status 0 with an empty value:"; echo "$out"; fail=1; fi
    elif [[ $got -eq 4 ]]; then
      if grep -qE '=|^data:' <<<"$out"; then echo "$cmd, ICE gone after $n: values shown after the loss:"; echo "$out"; fail=1; fi
    else
      echo "$cmd, ICE gone after $n: status $got:"; echo "$out"; fail=1
    fi
  done
done
# A target that never stops and an ICE that answers slower than the bound
# (a dead probe) end with the timeout status, well before ctest's limit.
case_ "go without a breakpoint" 5 timeout "no answer within" --sim 1 --timeout 1 go
case_ "an ICE too slow for the bound" 5 timeout "no answer within" --sim latency_us=200000 --timeout 1 --chip TK7325 \
  "${proj[@]}" download "$program"

# Unknown options are usage errors; --help is not an error.
out=$("$morvid" --frobnicate 2>&1); got=$?
[[ $got -eq 2 ]] || { echo "unknown option gave $got: $out"; fail=1; }
for sub in "" download erase verify read write regs step go until break reset debug chips list; do
  out=$("$morvid" $sub --help 2>&1); got=$?
  [[ $got -eq 0 ]] && grep -q "Usage" <<<"$out" || { echo "'$sub --help' gave $got: $out"; fail=1; }
done
exit $fail
