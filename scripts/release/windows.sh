#!/usr/bin/env bash
# Builds the Windows release into OUTDIR:
#   morvid-VERSION-windows-i686.zip    morvid.exe + the product Morvid.dll (i686) + conf
#   morvid-VERSION-windows-x86_64.zip  morvid.exe + Morvid.dll (x86_64) + conf
#   morvid-VERSION-windows-setup.exe   the installer for the IDE (the i686 DLL)
# Only the shipped programs are built (build presets win32-release and
# win64-release). The binaries are stripped in the packages.
# Usage: scripts/release/windows.sh OUTDIR
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 OUTDIR" >&2; exit 64; }
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
cd "$root"

for preset in win32 win64-release; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset win32-release -j"${MORVID_JOBS:-2}"
cmake --build --preset win64-release -j"${MORVID_JOBS:-2}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
[[ -n $version ]] || { echo "no project version in build/win32/CMakeCache.txt" >&2; exit 1; }
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# package WIDTH BUILD_DIR STRIP: stages and zips one morvid.exe/Morvid.dll pair.
package() {
  local width="$1" build="$2" strip="$3"
  local name="morvid-$version-windows-$width"
  local dir="$stage/$name"
  mkdir -p "$dir"
  cp "$build/tools/morvid/morvid.exe" "$build/Morvid/Morvid.dll" "$dir/"
  "$strip" "$dir/morvid.exe" "$dir/Morvid.dll"
  cp -r "$root/conf" "$dir/conf"
  sed -e "s/@VERSION@/$version/g" -e "s/@WIDTH@/$width/g" "$root/packaging/windows/zip-README.txt" |
    sed 's/$/\r/' >"$dir/README.txt"
  rm -f "$out/$name.zip"
  (cd "$stage" && zip -qrX "$out/$name.zip" "$name")
  echo "$out/$name.zip"
}
package i686 build/win32 i686-w64-mingw32-strip
package x86_64 build/win64-release x86_64-w64-mingw32-strip

setup_exe="$stage/morvid-setup.exe"
cp build/win64-release/tools/setup-helper/morvid-setup.exe "$setup_exe"
x86_64-w64-mingw32-strip "$setup_exe"
makensis -V2 -DVERSION="$version" -DDRIVER_DLL="$stage/morvid-$version-windows-i686/Morvid.dll" \
  -DCONF_DIR="$root/conf" -DSETUP_EXE="$setup_exe" -DOUTFILE="$out/morvid-$version-windows-setup.exe" \
  "$root/packaging/windows/morvid.nsi" >/dev/null
echo "$out/morvid-$version-windows-setup.exe"
