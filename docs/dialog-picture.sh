#!/usr/bin/env bash
# Renders docs/register-config.png: the TK7326 Register Config dialog drawn by
# the real dialog code under wine on a virtual X display.
# Usage: docs/dialog-picture.sh [BUILD_DIR]   (an x86_64 MinGW build with tests)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/win64}"
ninja -C "$build" dialog_picture >/dev/null
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[[ -x $server ]] || server=/usr/lib/wine/wineserver
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX="$work/prefix" "$server" -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot -i >/dev/null 2>&1 || true
# No window manager runs on the virtual display: wine draws the frame and caption itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
cp "$build/tests/dialogs/dialog_picture.exe" "$work/"
cp -r "$build/tests/dialogs/conf" "$work/"
(cd "$work" && "$wine" ./dialog_picture.exe picture.bmp)
convert "$work/picture.bmp" -alpha off -strip "$root/docs/register-config.png"
echo "wrote docs/register-config.png"
