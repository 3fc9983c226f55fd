#!/usr/bin/env bash
# A breakpoint the driver does not grant is a failure, not a "breakpoint N at":
# an address past the code the driver maps (0x8000 up) and a fifth user
# breakpoint (the ICE has four user slots). The single command exits with
# status 1 without running the target and its JSON output carries a
# breakpoint event and a result saying granted false; at the prompt the
# refusal fails that command and the session goes on with the granted ones.
set -euo pipefail
morvid="$1"
program="$2"
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }

for address in 0x8000 0x9abc 0xffff; do
  status=0
  out=$(timeout 60 "$morvid" --sim "flash=$program" break "$address" 2>&1) || status=$?
  [[ $status -eq 1 ]] || fail "break $address gave status $status" "$out"
  grep -qF "the driver refused the breakpoint at $address" <<<"$out" || fail "break $address: no refusal" "$out"
  ! grep -qE "^(breakpoint [0-9]+ at|stopped at)" <<<"$out" || fail "break $address was reported granted or ran" "$out"

  status=0
  json=$(timeout 60 "$morvid" --sim "flash=$program" --json break "$address" 2>/dev/null) || status=$?
  [[ $status -eq 1 ]] || fail "--json break $address gave status $status" "$json"
  event=$(jq -c 'select(.event == "breakpoint")' <<<"$json")
  [[ $(jq -r '[.address, .granted] | map(tostring) | join(" ")' <<<"$event") == "$((address)) false" ]] ||
    fail "--json break $address: breakpoint event" "$json"
  [[ $(tail -n1 <<<"$json" | jq -r '[.status, .breakpoints[0].granted, .breakpoints[0].reason != null] | map(tostring) |
       join(" ")') == "failed false true" ]] || fail "--json break $address: result" "$json"
done

# The highest mapped address is granted; the program never reaches it, so
# the run ends at a short bound and only the grant is checked.
status=0
out=$(timeout 60 "$morvid" --sim "flash=$program" --timeout 2 break 0x7fff 2>&1) || status=$?
grep -qxF "breakpoint 1 at 0x7fff" <<<"$out" || fail "break 0x7fff was not granted" "$out"

# At the prompt: four granted, the fifth and one past the code refused; the
# granted one at 0x006c still stops the target on its third pass.
status=0
out=$(timeout 60 "$morvid" --sim "flash=$program" debug 2>&1 <<'COMMANDS'
break 0x0100
break 0x0200
break 0x0300
break 0x006c:3
break 0x0400
break 0x8000
go
COMMANDS
) || status=$?
[[ $status -eq 1 ]] || fail "refused breakpoints at the prompt gave status $status" "$out"
number=0
for address in 0x0100 0x0200 0x0300 0x006c; do
  number=$((number + 1))
  grep -qxF "breakpoint $number at $address" <<<"$out" || fail "breakpoint $address not granted" "$out"
done
grep -qF "refused the breakpoint at 0x0400: four breakpoints are the limit" <<<"$out" || fail "fifth granted" "$out"
grep -qF "refused the breakpoint at 0x8000" <<<"$out" || fail "0x8000 granted at the prompt" "$out"
grep -qxF "stopped at 0x006c" <<<"$out" || fail "the granted breakpoint did not stop the target" "$out"
! grep -qF "does not exits in tbl" <<<"$out" || fail "a refused breakpoint stayed in the host's list" "$out"
echo "ok"
