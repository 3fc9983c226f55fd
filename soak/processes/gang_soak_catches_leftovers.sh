#!/usr/bin/env bash
# The gang soak notices what a round leaves behind: one round, something of
# each kind left on purpose after it; the soak must fail and name it.
set -euo pipefail
soak="$(dirname "$0")/gang_soak.sh"
morvid="$1"
program="$2"
declare -A expected=(
  [temp]="left behind: temporary entries planted"
  [project]="left behind: project folder differs from what it keeps by design: > SIMICE0000000001/planted"
  [store]="left behind: store folder: > planted"
  [home]="left behind: home folder: .cache .cache/planted"
  [process]="left behind: morvid processes [0-9]+"
)
for kind in temp project store home process; do
  status=0
  out=$(bash "$soak" "$morvid" "$program" --rounds 1 --kill-at 0 --term-at 0 --leave "$kind@1" 2>&1) || status=$?
  if ((status != 1)) || ! grep -qE "^round 1: ${expected[$kind]}" <<<"$out" ||
     ! grep -q "^  left behind: 1$" <<<"$out"; then
    echo "a $kind leftover was not reported as one (status $status)"
    echo "$out"
    exit 1
  fi
done
echo "ok"
