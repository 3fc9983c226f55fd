#!/usr/bin/env bash
# morvid dap against the simulated ICE, driven by an independent debug
# adapter client (@vscode/debugadapter-testsupport) under mocha.
# Usage: run-tests.sh MORVID NESTED_DIR COUNTER_IHX
#   NESTED_DIR holds nested.ihx, nested.cdb and nested.c (sdcc --debug).
# Exit status 77 (skipped) when node or npm is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "skipped: node and npm are needed for the debug adapter client (scripts/install-deps.sh installs them)"
  exit 77
fi
if [[ ! -f "$here/node_modules/@vscode/debugadapter-testsupport/package.json" ]]; then
  "$here/install.sh"
fi
cd "$here"
# A ThreadSanitizer build of morvid writes its reports here; the client never
# sees the adapter's exit status, so the reports decide.
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }log_path=$reports/race"
status=0
MORVID="$1" NESTED_DIR="$2" COUNTER="$3" node node_modules/mocha/bin/mocha.js || status=$?
if compgen -G "$reports/race*" >/dev/null; then
  cat "$reports"/race*
  echo "ThreadSanitizer reported data races in morvid dap"
  status=1
fi
exit "$status"
