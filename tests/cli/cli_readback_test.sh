#!/usr/bin/env bash
# verify and --skip-identical read every programmed byte back, the
# configuration bytes included, on the chips whose ICE checksum covers only
# part of the flash (TK9120: 8 of 16 KB; TK9130, TK9131, TK7335: 16 of 32 KB;
# Verify PRam: 2 KB, any checksum accepted). A byte changed in the simulated
# ICE's stored flash outside that part is a mismatch (status 3) with its
# address and the count; --skip-identical then programs. An ICE in boot mode
# and a project that protects the chip's code cannot be read back (status 6).
set -euo pipefail
morvid="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
# result FIELDS OUTPUT: the result object's fields, space-separated.
result() { tail -n1 <<<"$2" | jq -r "[$1] | map(tostring) | join(\" \")"; }

# record ADDRESS COUNT: one Intel HEX data record of COUNT varied bytes.
record() {
  awk -v at="$1" -v n="$2" 'BEGIN {
    sum = n + int(at / 256) + at % 256; line = sprintf(":%02X%04X00", n, at)
    for (i = 0; i < n; i++) { b = (at + i) * 13 % 251 + 1; line = line sprintf("%02X", b); sum += b }
    printf "%s%02X\n", line, (256 - sum % 256) % 256 }'
}
# flip STOREFILE OFFSET: inverts one byte of the stored flash.
flip() {
  printf "$(printf '\\x%02x' $(( 0x$(od -An -tx1 -j "$2" -N1 "$1" | tr -d ' ') ^ 0xff )))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# chip  project option (key=value of the chip options, or -)
cases=(
  "TK9120 -"
  "TK9130 -"
  "TK9131 -"
  "TK7335 -"
  "TK9121 WDT_RST_EN=1"
)
for entry in "${cases[@]}"; do
  read -r chip option <<<"$entry"
  size=$("$morvid" --json chips | jq -r --arg c "$chip" '.chips[] | select(.chip == $c) | .flash_bytes')
  far=$((size * 3 / 4))  # outside every partial checksum
  dir="$work/$chip"
  mkdir -p "$dir/ice"
  { record 0 16; record "$far" 16; echo ":00000001FF"; } >"$dir/program.hex"
  flash="$dir/ice/SIMICE0000000001.flash"
  run() { "$morvid" --sim "chip=$chip,store=$dir/ice" --chip "$chip" --project "$dir/project" --json "$@" 2>/dev/null; }
  label="$chip${option/#-/}"

  out=$(run download "$dir/program.hex") || fail "$label: download failed" "$out"
  if [[ $option != - ]]; then
    sed -i "s/^${option%%=*} = .*/${option%%=*} = ${option#*=}/" "$dir/project/Kv73ProjCfg.ini"
    out=$(run download "$dir/program.hex") || fail "$label: download with $option failed" "$out"
  fi
  # 32 program bytes and the 4 configuration bytes.
  out=$(run verify "$dir/program.hex") || fail "$label: verify of the programmed flash failed" "$out"
  [[ $(result '.status, .verify, .verified_bytes' "$out") == "ok read-back 36" ]] || fail "$label: verify result" "$out"

  for at in "$far" $((size - 3)); do
    flip "$flash" "$at"
    status=0; out=$(run verify "$dir/program.hex") || status=$?
    [[ $status -eq 3 && $(result '.status, .first_difference, .differing_bytes' "$out") == "verify-mismatch $at 1" ]] ||
      fail "$label: verify after a change at $at gave status $status" "$out"
    status=0; out=$(run download --skip-identical "$dir/program.hex") || status=$?
    [[ $status -eq 0 && $(result '.skipped, .before.first_difference, .verified_bytes' "$out") == "false $at 36" ]] ||
      fail "$label: --skip-identical after a change at $at gave status $status" "$out"
    out=$(run download --skip-identical "$dir/program.hex") || fail "$label: second --skip-identical failed" "$out"
    [[ $(result '.skipped' "$out") == "true" ]] || fail "$label: an identical flash was programmed" "$out"
  done
done

# Two changes (a program byte and a configuration byte): the count and the
# lower address.
dir="$work/TK9120"
flip "$dir/ice/SIMICE0000000001.flash" $((0x3005))
flip "$dir/ice/SIMICE0000000001.flash" $((0x4000 - 2))
status=0
out=$("$morvid" --sim "chip=TK9120,store=$dir/ice" --chip TK9120 --project "$dir/project" --json verify "$dir/program.hex" \
      2>/dev/null) || status=$?
[[ $status -eq 3 && $(result '.first_difference, .differing_bytes, .verified_bytes' "$out") == "$((0x3005)) 2 36" ]] ||
  fail "TK9120: two changes gave status $status" "$out"

# An ICE in boot mode cannot read the target: verify says so; a download
# with --skip-identical installs the firmware and programs.
hex="$work/TK9120/program.hex"
status=0; out=$("$morvid" --sim boot=1 --chip TK7325 --project "$work/boot" --json verify "$hex" 2>/dev/null) || status=$?
[[ $status -eq 6 && $(result '.status' "$out") == "unverifiable" ]] && grep -q "boot mode" <<<"$out" ||
  fail "verify on a boot-mode ICE gave status $status" "$out"
out=$("$morvid" --sim boot=1 --chip TK7325 --project "$work/boot" --json download --skip-identical "$hex" 2>/dev/null) ||
  fail "--skip-identical on a boot-mode ICE failed" "$out"
[[ $(result '.skipped, .before.verify' "$out") == "false read-back" ]] || fail "boot-mode --skip-identical result" "$out"

# A protected project: its code is hidden from reads, so verify cannot
# answer; a download keeps the ICE's checksum verify; --skip-identical programs.
mkdir -p "$work/locked/ice"
locked=(--sim "store=$work/locked/ice" --chip TK7325 --project "$work/locked/project" --json)
"$morvid" "${locked[@]}" download "$hex" >/dev/null 2>&1 || fail "first download of the protected project failed" ""
sed -i 's/^LOCK_ENABLE = .*/LOCK_ENABLE = 1/' "$work/locked/project/Kv73ProjCfg.ini"
out=$("$morvid" "${locked[@]}" download "$hex" 2>/dev/null) || fail "download of a protected project failed" "$out"
[[ $(result '.verify' "$out") == "checksum" ]] || fail "protected download result" "$out"
status=0; out=$("$morvid" "${locked[@]}" verify "$hex" 2>/dev/null) || status=$?
[[ $status -eq 6 ]] && grep -q "protects" <<<"$out" || fail "verify of a protected project gave status $status" "$out"
out=$("$morvid" "${locked[@]}" download --skip-identical "$hex" 2>/dev/null) || fail "protected --skip-identical failed" "$out"
[[ $(result '.skipped' "$out") == "false" ]] || fail "a protected flash was skipped as identical" "$out"
echo "ok"
