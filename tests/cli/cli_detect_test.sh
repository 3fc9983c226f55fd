#!/usr/bin/env bash
# --chip auto: the chip named from the identity bytes the ICE's target
# reports. Every model of the catalogue on the simulated ICE: a model with
# bytes of its own is named and the command runs; models sharing their
# bytes are named as candidates and nothing is done to the ICE. A boot-mode
# ICE is told to name the chip and stays in boot mode; with --all each
# worker detects the chip of its own ICE.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }

# Models that report the same identity bytes, each group as the candidates
# are listed (catalogue order).
shared_group() {
  case "$1" in
    TK7320|TK7310) echo "TK7320,TK7310" ;;
    TK7326|TK7356) echo "TK7326,TK7356" ;;
    TK9121|TK9131) echo "TK9121,TK9131" ;;
    TK9120|TK9130) echo "TK9120,TK9130" ;;
    *) echo "" ;;
  esac
}

chips=$("$morvid" --json chips | jq -r '.chips[].chip')
[[ $(wc -l <<<"$chips") -eq 15 ]] || fail "morvid chips does not list the catalogue" "$chips"
for chip in $chips; do
  store="$work/store-$chip"
  mkdir "$store"
  status=0
  out=$(timeout 60 "$morvid" --json --sim "chip=$chip,store=$store" --chip auto --project "$work/p-$chip" erase \
        2>"$work/err") || status=$?
  group=$(shared_group "$chip")
  if [[ -z "$group" ]]; then
    [[ $status -eq 0 ]] || fail "erase with --chip auto on a $chip gave status $status" "$out $(cat "$work/err")"
    [[ $(jq -r 'select(.event=="result") | .detected.chip' <<<"$out") == "$chip" ]] ||
      fail "a $chip was not named" "$out"
    [[ -e "$store/SIMICE0000000001.flash" ]] || fail "the erase of a $chip did not reach the ICE" "$(ls "$store")"
  else
    [[ $status -eq 2 ]] || fail "a $chip (bytes shared with others) gave status $status" "$out"
    result=$(jq -c 'select(.event=="result")' <<<"$out")
    [[ $(jq -r '.detected.candidates | join(",")' <<<"$result") == "$group" ]] ||
      fail "a $chip: candidates are not $group" "$result"
    for candidate in ${group//,/ }; do
      [[ $(jq -r .error <<<"$result") == *"--chip $candidate"* ]] || fail "a $chip: $candidate not offered" "$result"
    done
    [[ ! -e "$store/SIMICE0000000001.flash" ]] || fail "a $chip was erased without its name" "$(ls "$store")"
  fi
done

# A download, then a verify and a debugging command in later processes, all
# naming the chip from the target; the human form says which chip it found.
mkdir "$work/ice"
sim="chip=TK7335,store=$work/ice"
out=$(timeout 60 "$morvid" --sim "$sim" --chip auto --project "$work/p" download "$program" 2>&1) ||
  fail "download with --chip auto failed" "$out"
[[ "$out" == *"chip: TK7335 (reported by the ICE's target)"* ]] || fail "the download does not name the chip" "$out"
out=$(timeout 60 "$morvid" --sim "$sim" --chip AUTO --project "$work/p" verify "$program" 2>&1) ||
  fail "verify with --chip AUTO failed" "$out"
out=$(timeout 60 "$morvid" --json --sim "$sim" --chip auto regs 2>/dev/null) || fail "regs with --chip auto failed" "$out"
[[ $(jq -r 'select(.event=="result") | .detected.chip' <<<"$out") == "TK7335" ]] || fail "regs: no chip" "$out"
out=$(timeout 60 "$morvid" -q --sim "$sim" --chip auto regs 2>&1) || fail "quiet regs failed" "$out"
[[ "$out" != *"chip: TK7335"* ]] || fail "--quiet printed the detected chip" "$out"

# The ICE picked by --serial is the one whose target is read.
out=$(timeout 60 "$morvid" --json --sim count=2 --serial SIMICE0000000002 --chip auto regs 2>/dev/null) ||
  fail "regs on the second ICE failed" "$out"
[[ $(jq -r 'select(.event=="result") | .detected.serial' <<<"$out") == "SIMICE0000000002" ]] ||
  fail "the second ICE was not the one read" "$out"
status=0
out=$(timeout 60 "$morvid" --json --sim count=2 --serial NOSUCHICE --chip auto regs 2>/dev/null) || status=$?
[[ $status -eq 4 ]] || fail "an absent serial gave status $status" "$out"

# Boot mode: told to name the chip, the ICE left in boot mode; once a
# download with the chip named installed the firmware, auto works.
mkdir "$work/boot"
sim="boot=1,store=$work/boot"
status=0
out=$(timeout 60 "$morvid" --sim "$sim" --chip auto --project "$work/pb" download "$program" 2>&1) || status=$?
[[ $status -eq 2 ]] || fail "boot mode with --chip auto gave status $status" "$out"
[[ "$out" == *"boot loader"*"--chip MODEL for its first download"* ]] || fail "boot mode: no advice" "$out"
[[ ! -e "$work/boot/SIMICE0000000001.firmware" ]] || fail "detection installed the firmware" "$(ls "$work/boot")"
out=$(timeout 60 "$morvid" --sim "$sim" list 2>&1) || fail "list after the refusal failed" "$out"
[[ "$out" == "SIMICE0000000001  boot   chip not readable in boot mode" ]] || fail "the ICE left boot mode" "$out"
timeout 120 "$morvid" -q --sim "$sim" --chip TK7325 --project "$work/pb" download "$program" >/dev/null 2>&1 ||
  fail "the first download with the chip named failed" ""
out=$(timeout 60 "$morvid" --sim "$sim" --chip auto --project "$work/pb" verify "$program" 2>&1) ||
  fail "auto after the firmware was installed failed" "$out"

# --all: every worker reads its own ICE's target.
mkdir "$work/gang"
out=$(timeout 120 "$morvid" --json --sim "count=3,chip=TK2410,store=$work/gang" --all --chip auto \
      --project "$work/pg" download "$program" 2>/dev/null) || fail "--all with --chip auto failed" "$out"
[[ $(jq -c 'select(.event=="result") | [.ices[] | [.serial, .detected.serial, .detected.chip]]' <<<"$out") == \
   '[["SIMICE0000000001","SIMICE0000000001","TK2410"],["SIMICE0000000002","SIMICE0000000002","TK2410"],["SIMICE0000000003","SIMICE0000000003","TK2410"]]' ]] ||
  fail "--all: each ICE must name its own chip" "$out"
status=0
out=$(timeout 120 "$morvid" --json --sim "count=2,chip=TK9130" --all --chip auto erase 2>/dev/null) || status=$?
[[ $status -eq 2 ]] || fail "--all over TK9130s gave status $status" "$out"
[[ $(jq -c 'select(.event=="result") | [.ices[].status]' <<<"$out") == '["usage","usage"]' ]] ||
  fail "--all over TK9130s: every ICE must ask for the chip" "$out"
echo "ok"
