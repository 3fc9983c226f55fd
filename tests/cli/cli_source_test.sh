#!/usr/bin/env bash
# C-level debugging at the prompt on the simulated ICE, with the symbols of a
# program built by sdcc --debug (programs/nested.c): breakpoints by function
# and by line, where through three nested calls, finish, delete, next over a
# call into a long loop (bounded: a single-stepped loop would outlast the
# command bound many times), a hit-count breakpoint inside a call that next
# runs through, next over a recursive call, the fifth breakpoint refused, and
# debug files that do not belong to the program refused.
set -euo pipefail
morvid="$1"
built="$2"     # nested.ihx, nested.cdb and nested.c
counter="$3"   # the bundled example, counter.ihx with counter.cdb beside it
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }

# Every command of a prompt session as one JSON array, in order. A command
# latency of 0.5 ms makes a single-stepped run of the long loop take minutes.
session() {
  { "$morvid" --sim "flash=$built/nested.ihx,latency_us=500" --timeout 20 --symbols "$built/nested.cdb" --json debug \
      2>/dev/null || true; } | jq -s -c '[.[] | select(.event == "command")]'
}
# check JSON FILTER: the filter must hold on the session's commands.
check() { jq -e "$2" <<<"$1" >/dev/null || fail "does not hold: $2" "$(jq -c '.[]' <<<"$1")"; }
line_of() { grep -n -- "$1" "$built/nested.c" | head -n1 | cut -d: -f1; }
loop_line=$(line_of 'long_loop();')
call_line=$(line_of 'P1 = outer(rounds);')
recursion_line=$(line_of 'return (unsigned char)(countdown(n - 1) + 1);')
leaf_line=$(line_of 'trail\[v & 7\] = v;')

# By function and by line; where through three nested calls; finish; delete
# (the next go passes leaf and stops at the line breakpoint one round later).
out=$(session <<COMMANDS
break leaf
go
where
finish
info breakpoints
delete 1
info breakpoints
break nested.c:$loop_line
go
read data:0x30:1
go
read data:0x30:1
COMMANDS
)
check "$out" 'all(.status == "ok")'
check "$out" ".[1].location == {\"function\": \"leaf\", \"file\": \"nested.c\", \"line\": $leaf_line}"
check "$out" '[.[2].frames[].function] == ["leaf", "middle", "outer", "main"]'
check "$out" ".[2].frames[3].line == $call_line"
check "$out" '.[3].location.function == "middle" and .[3].pc == .[2].frames[1].pc and .[3].steps == 0'
check "$out" '(.[4].breakpoints | length) == 1 and .[4].breakpoints[0].number == 1'
check "$out" '.[5].deleted == 1 and (.[6].breakpoints | length) == 0'
check "$out" ".[8].location.function == \"main\" and .[8].location.line == $loop_line"
check "$out" ".[10].location.line == $loop_line"
rounds_before=$((16#$(jq -r '.[9].bytes' <<<"$out")))
rounds_after=$((16#$(jq -r '.[11].bytes' <<<"$out")))
[[ $rounds_after -eq $((rounds_before + 1)) ]] || fail "the deleted breakpoint in leaf still stopped a go" "$out"

# next over the long loop runs to the return address (a few single steps at
# most); the loop ran all its 20000 passes meanwhile. A hit-count breakpoint
# in the function the loop calls stops next at its fifth pass, as in a go.
out=$(session <<COMMANDS
until nested.c:$loop_line
read data:0x31:2
next
read data:0x31:2
until nested.c:$loop_line
read data:0x31:2
break bump:5
next
where
read data:0x31:2
COMMANDS
)
check "$out" 'all(.status == "ok")'
check "$out" ".[0].location.line == $loop_line and .[2].location.line == $((loop_line + 1))"
check "$out" '.[2].steps <= 8 and .[2].runs >= 1'
bumps() { local hex; hex=$(jq -r ".[$1].bytes" <<<"$out"); echo $((16#${hex:2:2}${hex:0:2})); }
[[ $(( ($(bumps 3) - $(bumps 1) + 65536) % 65536 )) -eq 20000 ]] || fail "next did not run the loop through" "$out"
check "$out" '.[7].location.function == "bump" and .[7].reason == "breakpoint"'
check "$out" '[.[8].frames[].function] == ["bump", "long_loop", "main"]'
[[ $(( ($(bumps 9) - $(bumps 5) + 65536) % 65536 )) -eq 4 ]] || fail "the hit count did not count the passes" "$out"

# next over a recursive call stops in the same call, not in an inner one
# returning to the same address: the recursion went down to 1 meanwhile.
out=$(session <<COMMANDS
until nested.c:$recursion_line
where
next
where
read data:0x33:1
COMMANDS
)
check "$out" 'all(.status == "ok")'
check "$out" '[.[1].frames[].function] == ["countdown", "main"]'
check "$out" ".[2].location.line == $((recursion_line + 1)) and ([.[3].frames[].function] == [\"countdown\", \"main\"])"
check "$out" '.[4].bytes == "01"'

# into enters the function called and stops at its first line; source marks
# the line; disassemble names call targets.
out=$(session <<COMMANDS
until nested.c:$call_line
into
source
disassemble main 40
COMMANDS
)
check "$out" 'all(.status == "ok")'
check "$out" '.[1].location.function == "outer"'
outer_line=$(line_of 'unsigned char r = middle(v);')
check "$out" ".[1].location.line == $outer_line and .[2].location.line == $outer_line"
check "$out" "any(.[2].lines[]; .line == $outer_line and (.text | contains(\"middle(v)\")))"
check "$out" '[.[3].instructions[].text] | any(. == "LCALL outer") and any(. == "LCALL long_loop")'

# Four breakpoints are the limit: the fifth is refused with the reason.
out=$(session <<'COMMANDS'
break leaf middle outer bump
break long_loop
COMMANDS
)
check "$out" '.[0].status == "ok" and (.[0].breakpoints | length) == 4'
check "$out" '.[1].status != "ok" and (.[1].error | contains("four breakpoints are the limit"))'

# A condition in C, evaluated by the host where the breakpoint stops: the
# go passes the stops where it is false; one naming nothing stops and says why.
out=$( { "$morvid" --sim "flash=$counter" --timeout 20 --symbols "${counter%.ihx}.cdb" --json debug 2>/dev/null \
         || true; } <<'COMMANDS' | jq -s -c '[.[] | select(.event == "command")]'
break accumulate if i == 5
go
print i
print total
delete 1
break accumulate if nosuch == 1
go
COMMANDS
)
check "$out" '.[1].status == "ok" and .[1].location.function == "accumulate"'
check "$out" '(.[2].value.value | startswith("5 ")) and (.[3].value.value | startswith("35 "))'
check "$out" '.[6].status != "ok" and (.[6].error | contains("nosuch"))'

# FILE:LINE against ADDR:HITS: a number before the first ':' is an address.
out=$(session <<COMMANDS
break 0x62:3
break nested.c:$leaf_line:2
break nosuch.c:3
COMMANDS
)
check "$out" '.[0].breakpoints[0].address == 98 and .[0].breakpoints[0].hits == 3'
check "$out" '.[1].breakpoints[0].hits == 2'
check "$out" '.[2].status == "usage" and (.[2].error | contains("nosuch.c"))'

# The .cdb beside the downloaded HEX file is found without asking; one of
# another build is refused, so is a HEX file changed since the download.
mkdir -p "$work/ice" "$work/good" "$work/other"
cp "$counter" "${counter%.ihx}.cdb" "${counter%/*}/counter.c" "$work/good/"
cp "$counter" "$work/other/"
cp "$built/nested.cdb" "$work/other/counter.cdb"
sim=(--sim "chip=TK7325,store=$work/ice" --chip TK7325)
"$morvid" "${sim[@]}" -q --project "$work/project" download "$work/good/counter.ihx" >/dev/null 2>&1
json=$(printf 'break accumulate\ngo\n' | "$morvid" "${sim[@]}" --project "$work/project" --json debug 2>/dev/null)
jq -s -e 'any(.event == "symbols" and .loaded) and
          any(.event == "command" and .line == "go" and .location.function == "accumulate")' <<<"$json" >/dev/null ||
  fail "the debug file beside the downloaded HEX file was not used" "$json"

"$morvid" "${sim[@]}" -q --project "$work/project2" download "$work/other/counter.ihx" >/dev/null 2>&1
json=$(printf 'pc\n' | "$morvid" "${sim[@]}" --project "$work/project2" --json debug 2>/dev/null)
jq -s -e 'any(.event == "symbols" and (.loaded | not) and (.reason | contains("belongs to another build")))' \
  <<<"$json" >/dev/null || fail "a debug file of another build was used" "$json"
status=0
json=$(printf 'pc\n' | "$morvid" "${sim[@]}" --project "$work/project" --symbols "$built/nested.cdb" --json debug \
       2>/dev/null) || status=$?
[[ $status -eq 2 ]] || fail "--symbols of another build gave status $status" "$json"

printf ':0100000000FF\n:00000001FF\n' >"$work/good/counter.ihx"
json=$(printf 'pc\n' | "$morvid" "${sim[@]}" --project "$work/project" --json debug 2>/dev/null)
jq -s -e 'any(.event == "symbols" and (.loaded | not) and (.reason | contains("no longer matches")))' \
  <<<"$json" >/dev/null || fail "a HEX file changed since the download was trusted" "$json"
echo ok
