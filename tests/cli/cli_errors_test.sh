#!/usr/bin/env bash
# Bad input is refused with a message and a non-zero exit; nothing runs.
set -uo pipefail
host="$1"
fail=0
check() {
  local expected="$1"; shift
  local out status
  out=$("$host" "$@" 2>&1); status=$?
  if [[ $status -eq 0 ]] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "for '$*': expected a failure mentioning '$expected', got status $status:"; echo "$out"; fail=1
  fi
}
check "MORVID_SIM: count=0" --sim count=0 go
check "no ICE" go
check "bad breakpoint" --sim 1 break 0x1ffff
check "bad memory argument" --sim 1 dump nowhere:0:4
check "unknown argument" --frobnicate
exit $fail
