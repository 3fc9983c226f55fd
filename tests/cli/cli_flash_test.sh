#!/usr/bin/env bash
# The flash commands against a simulated ICE whose flash lives in a folder,
# checked on the flash file itself: verify passes after a download and
# reports a mismatch (status 3) once a byte of the stored flash changes;
# --skip-identical reprograms only then; --no-erase and --verify-only leave
# the flash alone; erase clears it.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ice"
flash="$work/ice/SIMICE0000000001.flash"
run() { "$morvid" --sim "store=$work/ice" --chip TK7325 --project "$work/project" --json "$@" 2>"$work/stderr"; }
fail() { echo "$1"; echo "--- output ---"; echo "$2"; cat "$work/stderr"; exit 1; }
# result FIELD... prints the result object's fields, space-separated.
result() { tail -n1 <<<"$1" | jq -r "[$2] | map(tostring) | join(\" \")"; }
flip_byte() { # flips the byte at offset $1 of the stored flash
  printf "$(printf '\\x%02x' $(( 0x$(od -An -tx1 -j "$1" -N1 "$flash" | tr -d ' ') ^ 0xff )))" |
    dd of="$flash" bs=1 seek="$1" conv=notrunc status=none
}

out=$(run download "$program") || fail "download failed" "$out"
[[ $(result "$out" '.status, .skipped, (.steps|join("+"))') == "ok false erase+program+verify" ]] || fail "download result" "$out"
jq -s -e 'map(select(.event == "progress" and .phase == "program" and .percent == 100)) | length == 1' <<<"$out" \
  >/dev/null || fail "no program progress to 100%" "$out"
programmed=$(md5sum <"$flash")
[[ $(od -An -tx1 -N1 "$flash" | tr -d ' ') != "00" ]] || fail "the flash does not hold the program" "$out"

out=$(run verify "$program") || fail "verify of a programmed flash failed" "$out"
[[ $(result "$out" '.status, .exit_code') == "ok 0" ]] || fail "verify result" "$out"

# A changed byte: verify reports a mismatch, distinct from other failures.
flip_byte 32
status=0; out=$(run verify "$program") || status=$?
[[ $status -eq 3 ]] || fail "verify after a flash change gave status $status" "$out"
[[ $(result "$out" '.status, .exit_code') == "verify-mismatch 3" ]] || fail "mismatch result" "$out"
status=0; out=$(run download --verify-only "$program") || status=$?
[[ $status -eq 3 ]] || fail "--verify-only gave status $status" "$out"
[[ $(md5sum <"$flash") != "$programmed" ]] || fail "--verify-only reprogrammed the flash" "$out"

# --skip-identical reprograms the changed flash, then skips the identical one.
out=$(run download --skip-identical "$program") || fail "--skip-identical download failed" "$out"
[[ $(result "$out" '.skipped') == "false" ]] || fail "a changed flash was skipped" "$out"
[[ $(md5sum <"$flash") == "$programmed" ]] || fail "the flash was not reprogrammed" "$out"
out=$(run download --skip-identical "$program") || fail "second --skip-identical download failed" "$out"
[[ $(result "$out" '.skipped, (.steps|join("+"))') == "true verify" ]] || fail "an identical flash was not skipped" "$out"

# erase clears the whole flash (erased flash reads 0x00 here); verify then fails.
out=$(run erase) || fail "erase failed" "$out"
[[ -z $(od -An -tx1 -v "$flash" | tr -d ' 0\n') ]] || fail "the flash is not erased" "$out"
status=0; out=$(run verify "$program") || status=$?
[[ $status -eq 3 ]] || fail "verify of an erased flash gave status $status" "$out"

# --no-erase --no-verify on an erased flash programs it; the verify then passes.
out=$(run download --no-erase --no-verify "$program") || fail "--no-erase --no-verify failed" "$out"
[[ $(result "$out" '(.steps|join("+"))') == "program" ]] || fail "steps of --no-erase --no-verify" "$out"
out=$(run verify "$program") || fail "verify after --no-erase programming failed" "$out"

# --run: the target is reset after the download.
out=$(run download --run "$program") || fail "download --run failed" "$out"
[[ $(result "$out" '.running, .pc') == "true 0" ]] || fail "download --run result" "$out"
# morvid chips gives each chip's flash size: a TK2410 ICE stores exactly that.
mkdir -p "$work/small"
size=$("$morvid" --json chips | jq -r '.chips[] | select(.chip == "TK2410") | .flash_bytes')
"$morvid" --sim "chip=TK2410,store=$work/small" --chip tk2410 --project "$work/small-project" -q erase >/dev/null 2>&1 ||
  fail "erase of a TK2410 failed" ""
[[ $(stat -c %s "$work/small/SIMICE0000000001.flash") == "$size" && $size == 6144 ]] ||
  fail "the TK2410 flash is not the $size bytes morvid chips gives" ""
echo "ok"
