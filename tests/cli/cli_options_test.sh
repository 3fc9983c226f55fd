#!/usr/bin/env bash
# Chip options from the command line, for one chip of every Register Config
# class: every option the class lets change is set by name, one after the
# other (each one checked against the options as they are then); the
# project file keeps them; a download on a simulated ICE of that chip
# programs the configuration bytes `options` says they encode to. Then
# download --option (one download, the project file untouched), the header
# folder, and the usage errors.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
flash_bytes() { od -An -tx1 -v -j "$2" -N4 "$1" | tr -d ' \n'; }
json_bytes() { jq -r '.config_bytes | map(. as $b | "0123456789abcdef" | .[($b/16|floor):($b/16|floor)+1] +
                 .[($b%16):($b%16)+1]) | join("")' <<<"$1"; }
options() { "$morvid" --chip "$chip" --project "$work/$chip" --json options "$@" 2>/dev/null; }

for chip in TKC7300 TK7320 TK7321 TK7342 TK2410 TK7310 TK7325 TK9120 TK9121 TK7335 TK7326 TK7356 TK7371; do
  # Each step sets the next option (in record order) the class lets change
  # now to its highest value (a sector to 7), from the options the last
  # command showed.
  shown=$(options)
  done_names=" "
  wanted="{}"
  while next=$(jq -r --arg done "$done_names" '[.options[] | .name as $n | select(.settable and (($done | contains(" " + $n + " ")) | not))
                 | {name, target: (if .values then (.values | map(.value) | max) else 7 end), value}
                 | select(.target != .value)] | first // empty | "\(.name)=\(.target)"' <<<"$shown") && [[ -n $next ]]; do
    shown=$(options set "$next") || fail "$chip: options set $next refused" "$shown"
    done_names+="${next%%=*} "
    wanted=$(jq -c --arg n "${next%%=*}" --argjson v "${next#*=}" '. + {($n): $v}' <<<"$wanted")
  done
  (( $(jq length <<<"$wanted") >= 4 )) || fail "$chip: only $wanted could be set" "$shown"
  shown=$(options)
  kept=$(jq -c --argjson w "$wanted" '[.options[] | select($w[.name] != null and $w[.name] != .value) | .name]' <<<"$shown")
  [[ $kept == "[]" ]] || fail "$chip: the project does not keep $kept as set ($wanted)" "$shown"
  [[ $(ls -A "$work/$chip") == "Kv73ProjCfg.ini" ]] || fail "$chip: the project folder holds more than its file" \
    "$(ls -A "$work/$chip")"

  mkdir -p "$work/ice-$chip"
  out=$("$morvid" --sim "store=$work/ice-$chip,chip=$chip" --chip "$chip" --project "$work/$chip" --json \
        download "$program" 2>/dev/null) || fail "$chip: download failed" "$out"
  address=$(jq -r .config_address <<<"$shown")
  programmed=$(flash_bytes "$work/ice-$chip/SIMICE0000000001.flash" "$address")
  [[ $programmed == "$(json_bytes "$shown")" ]] ||
    fail "$chip: the ICE holds $programmed at $address, options says $(json_bytes "$shown")" "$shown"
done

# download --option: the project's protection off for one download only; the
# bytes are those `options set` stores for the same change.
chip=TK7325
project="$work/TK7325/Kv73ProjCfg.ini"
before=$(md5sum <"$project")
listing=$(ls -A "$work/TK7325")
cp -r "$work/TK7325" "$work/copy"
expected=$(json_bytes "$("$morvid" --chip TK7325 --project "$work/copy" --json options set LOCK_ENABLE=0 WDT_EN=0)")
out=$("$morvid" --sim "store=$work/ice-TK7325,chip=TK7325" --chip TK7325 --project "$work/TK7325" --json \
      download --option LOCK_ENABLE=0 --option wdt_en=0 "$program" 2>/dev/null) || fail "download --option failed" "$out"
[[ $(flash_bytes "$work/ice-TK7325/SIMICE0000000001.flash" $((0x7ffc))) == "$expected" ]] ||
  fail "download --option did not program $expected" "$out"
[[ $(md5sum <"$project") == "$before" ]] || fail "download --option changed the project file" "$(cat "$project")"
[[ $(ls -A "$work/TK7325") == "$listing" ]] || fail "download --option left files in the project" "$(ls -A "$work/TK7325")"
[[ -z $(ls -d "${TMPDIR:-/tmp}"/morvid-options-* 2>/dev/null || true) ]] || fail "a scratch folder was left" ""

# The header goes only where --header-dir says.
out=$(options set WDT_EN=1 --header-dir "$work/include") || fail "options set --header-dir failed" "$out"
header=$(tail -n1 <<<"$out" | jq -r .header)
grep -q "SysTable\[5\] _at_ 0x7ffb;" "$header" || fail "header $header" "$(cat "$header")"
[[ $(ls "$work/include") == "$(basename "$header")" ]] || fail "header folder" "$(ls "$work/include")"

# Usage errors: status 2, a message naming the problem, nothing changed.
before=$(md5sum <"$project")
flash=$(md5sum <"$work/ice-TK7325/SIMICE0000000001.flash")
while IFS='|' read -r args message; do
  status=0
  args=${args//PROGRAM/$program}
  out=$("$morvid" --chip TK7325 --project "$work/TK7325" $args 2>&1) || status=$?
  [[ $status -eq 2 ]] || fail "'$args' gave status $status" "$out"
  grep -qF -- "$message" <<<"$out" || fail "'$args' does not say '$message'" "$out"
done <<'CASES'
options set NO_SUCH=1|'NO_SUCH' is not an option of the TK7325 Register Config
options set LVR_SEL=1|'1' is not a value of LVR_SEL
options set LOCK_END_SEC=256|'256' is not a value of LOCK_END_SEC (0 to 255)
options set LVD_EN=1|LVD_EN is locked
options set LVW_EN=0 LVW_SEL=0|LVW_SEL can be set to 0 only with LVW_EN=1
options set WDT_EN|'WDT_EN' is not NAME=VALUE
options set|NAME=VALUE is required
download --option LVD_EN=1 PROGRAM|LVD_EN is locked
CASES
[[ $(md5sum <"$project") == "$before" ]] || fail "a refused set changed the project file" "$(cat "$project")"
[[ $(md5sum <"$work/ice-TK7325/SIMICE0000000001.flash") == "$flash" ]] || fail "a refused download programmed" ""
status=0
out=$("$morvid" --project "$work/TK7325" options 2>&1) || status=$?
[[ $status -eq 2 ]] && grep -q "needs --chip" <<<"$out" || fail "options without --chip gave $status" "$out"
echo "ok"
