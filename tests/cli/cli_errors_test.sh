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
# A range must lie inside what the driver reaches of its space, or it would
# wrap onto the register banks, read zeros or write nothing; the refusal
# names the space's limits.
case_ "read past the space" 2 usage "0x4000-0x40ff" --sim 1 read xdata:0xfff0:0x20
case_ "read across the external-data gap" 2 usage "0x0000-0x0fff or 0x4000-0x40ff" --sim 1 read xdata:0x0ff0:0x20
case_ "read past data" 2 usage "0x00-0xff" --sim 1 read data:0x100:4
case_ "read running off data" 2 usage "0x00-0xff" --sim 1 read data:0xfe:4
case_ "write past idata" 2 usage "0x00-0xff" --sim 1 write idata:0x100 bb
case_ "read past pdata" 2 usage "0x00-0xff" --sim 1 read pdata:0xff:2
case_ "write to pdata" 2 usage "read-only" --sim 1 write pdata:0 00
case_ "write to code" 2 usage "programmed by download" --sim 1 write code:0 00
case_ "read past the chip's flash" 2 usage "0x0000-0x17ff" --sim chip=TK2410 --chip TK2410 read code:0x1800:1
case_ "read past the mapped code" 2 usage "0x0000-0x7fff" --sim 1 read code:0x7ff0:0x20
# Numbers are decimal or 0x hexadecimal, nothing else.
case_ "binary prefix" 2 usage "bad address '0b1'" --sim 1 read xdata:0b1:1
case_ "hexadecimal suffix" 2 usage "bad address '08x'" --sim 1 read xdata:08x:1
case_ "octal step count prefix" 2 usage "bad step count '0o7'" --sim 1 step 0o7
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
# An ICE pulled out after each answer of a download in turn (while
# connecting, erasing, programming, at the checksum verify, during the
# read-back), up to the first count the whole download needs: every such run
# fails with "failed" or "no ICE", never as a verify mismatch (the flash is
# right: each run starts from a fresh project) and never as a success; no run
# hangs. From that count on the download succeeds.
complete=0
for n in $(seq 1 200); do
  rm -rf "$work/unplugged"
  out=$(timeout 60 "$morvid" --sim "unplug_after=$n" --chip TK7325 --project "$work/unplugged" download "$program" 2>&1 \
        </dev/null); got=$?
  if [[ $got -eq 0 ]]; then complete=$n; break; fi
  if [[ $got -ne 1 && $got -ne 4 ]]; then echo "ICE gone after $n answers of a download: status $got:"; echo "$out"; fail=1; fi
done
if [[ $complete -lt 20 ]]; then echo "a download completed after only $complete answers"; fail=1; fi
for n in $((complete + 1)) $((complete + 2)); do
  rm -rf "$work/unplugged"
  timeout 60 "$morvid" -q --sim "unplug_after=$n" --chip TK7325 --project "$work/unplugged" download "$program" \
    >/dev/null 2>&1 </dev/null || { echo "a download with $n answers failed after one with $complete passed"; fail=1; }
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

# --timeout from a millisecond to a day: below, the bound would round to none.
for seconds in 0 0.0004 -1 86401 1e9 nan; do
  out=$("$morvid" --sim 1 --timeout "$seconds" regs 2>&1 </dev/null); got=$?
  [[ $got -eq 2 ]] && grep -qF "0.001 to 86400" <<<"$out" || { echo "--timeout $seconds gave $got: $out"; fail=1; }
done
# A script asking for JSON gets its result line for a refused command line too.
for args in "--timeout 0 regs" "--frobnicate regs" "read"; do
  # shellcheck disable=SC2086
  json=$("$morvid" --json $args 2>/dev/null </dev/null); got=$?
  [[ $got -eq 2 && $(tail -n1 <<<"$json" | jq -r '.event + " " + .status + " " + (.exit_code|tostring)') == \
     "result usage 2" ]] || { echo "--json $args gave $got: $json"; fail=1; }
done
[[ $("$morvid" --json read 2>/dev/null | jq -r .command) == read ]] || { echo "--json read: no command named"; fail=1; }

# Unknown options are usage errors; --help is not an error.
out=$("$morvid" --frobnicate 2>&1); got=$?
[[ $got -eq 2 ]] || { echo "unknown option gave $got: $out"; fail=1; }
for sub in "" download erase verify read write regs step go until break reset debug chips list; do
  out=$("$morvid" $sub --help 2>&1); got=$?
  [[ $got -eq 0 ]] && grep -q "Usage" <<<"$out" || { echo "'$sub --help' gave $got: $out"; fail=1; }
done
exit $fail
