#!/usr/bin/env bash
# Runs a 64-bit Windows program under wine64, headless, in the prefix named by
# WINEPREFIX (default: build/wineprefix). --setup creates the prefix with the
# null display driver and starts a persistent wineserver; --stop ends it.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-$PWD/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
SERVER=/usr/lib/wine/wineserver64
[[ -x $SERVER ]] || SERVER=/usr/lib/wine/wineserver

setup() {
  if [[ ! -f "$WINEPREFIX/.morvid-ready" ]]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1 || true
    "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    "$SERVER" -k >/dev/null 2>&1 || true
    "$SERVER" -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.morvid-ready"
  fi
  # A persistent server keeps each test's start-up short. The prefix's helper
  # processes (services, device host) are started here, with their output on
  # /dev/null: started by a test instead, they would inherit the test's
  # output pipe and hold it open after the test ends.
  "$SERVER" -p >/dev/null 2>&1 </dev/null &
  "$WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

case "${1:-}" in
  --setup) setup; exit 0 ;;
  --stop) "$SERVER" -k >/dev/null 2>&1 || true; exit 0 ;;
esac
[[ -f "$WINEPREFIX/.morvid-ready" ]] || setup
exec "$WINE" "$@"
