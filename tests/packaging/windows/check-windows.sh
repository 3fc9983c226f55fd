#!/usr/bin/env bash
# Checks the built Windows packages (scripts/release/windows.sh OUTDIR) from
# the packages alone:
#  - the i686 zip and the DLL the installer installs are the product: PE32
#    i386, exactly the twelve exports, system imports only, file version;
#  - the x86_64 zip, unpacked outside the repository, runs under wine64 from
#    another folder: --version, chips, a download into the simulated ICE and
#    a short debug session;
#  - the installer, run silently under wine64 against a fake IDE tree:
#    files in place, exactly one new TOOLS.INI entry, a second install
#    changes nothing, a changed conf\zuvo.ini survives and is listed, the
#    uninstaller restores TOOLS.INI byte for byte and keeps what was changed
#    or created; a tree whose TOOLS.INI lacks [C51] is refused untouched.
# Usage: tests/packaging/windows/check-windows.sh OUTDIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
packages="$(cd "$1" && pwd)"
program="$root/examples/counter/counter.ihx"
shopt -s nullglob
zips=("$packages"/morvid-*-windows-i686.zip)
[[ ${#zips[@]} -eq 1 ]] || { echo "expected one morvid-VERSION-windows-i686.zip in $packages"; exit 1; }
version="${zips[0]##*/morvid-}"
version="${version%-windows-i686.zip}"
i686_zip="${zips[0]}"
x64_zip="$packages/morvid-$version-windows-x86_64.zip"
installer="$packages/morvid-$version-windows-setup.exe"

work="$(mktemp -d /tmp/morvid-windows-check.XXXXXX)"
export WINEPREFIX="$work/wineprefix"
wine_run="$root/scripts/wine-run.sh"
cleanup() {
  "$wine_run" --stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $1"; [[ -n ${2:-} ]] && { echo "--- output ---"; echo "$2"; }; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }
# Every file under a folder with its checksum: the state a step must leave.
tree_state() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha256sum; find . -type d | sort); }

# --- the i686 pair: the product, checked statically ---------------------
unzip -q "$i686_zip" -d "$work/i686"
pair="$work/i686/morvid-$version-windows-i686"
for f in morvid.exe Morvid.dll README.txt conf/zuvo.ini conf/Zuvo.conf conf/ZuvoIce.bin; do
  [[ -f $pair/$f ]] || fail "i686 zip lacks $f"
done
diff -r "$root/conf" "$pair/conf" >/dev/null || fail "i686 zip's conf differs from the repository's"
check_pe32() {  # FILE
  local dump
  dump=$(i686-w64-mingw32-objdump -p "$1")
  grep -q 'file format pei-i386' <<<"$dump" || fail "$1 is not a PE i386 image"
  local allowed=" advapi32.dll kernel32.dll msvcrt.dll setupapi.dll user32.dll gdi32.dll shell32.dll ole32.dll version.dll ws2_32.dll "
  while read -r dll; do
    [[ $allowed == *" ${dll,,} "* ]] || fail "$1 imports $dll, not a Windows system DLL"
  done < <(awk '/DLL Name:/{print $3}' <<<"$dump")
}
check_pe32 "$pair/morvid.exe"
check_pe32 "$pair/Morvid.dll"
bash "$root/scripts/check-dll.sh" "$pair/Morvid.dll" >/dev/null || fail "the i686 Morvid.dll's surface" "$(bash "$root/scripts/check-dll.sh" "$pair/Morvid.dll")"
resources=$(i686-w64-mingw32-windres -i "$pair/Morvid.dll" -O rc)
grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" || fail "Morvid.dll's VERSIONINFO lacks FileVersion $version"
grep -q 'DIALOGEX' <<<"$resources" || fail "Morvid.dll lost its dialog templates"
i686-w64-mingw32-windres -i "$pair/morvid.exe" -O rc | grep -q "VALUE \"FileVersion\", \"$version\"" ||
  fail "morvid.exe's VERSIONINFO lacks FileVersion $version"
grep -q 'i686' "$pair/README.txt" && grep -q 'x86_64' "$pair/README.txt" || fail "README.txt does not say which pair is which"
echo "ok: i686 zip (PE32 i386, twelve exports, system imports, version $version)"

# --- the x86_64 pair, run under wine64 from another folder --------------
unzip -q "$x64_zip" -d "$work/x64"
x64="$work/x64/morvid-$version-windows-x86_64"
x86_64-w64-mingw32-objdump -f "$x64/Morvid.dll" | grep -q 'pei-x86-64' || fail "x86_64 zip's Morvid.dll is not x86_64"
"$wine_run" --setup
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere/ice"
cp "$program" "$elsewhere/counter.ihx"
morvid() { (cd "$elsewhere" && "$wine_run" "$(winpath "$x64/morvid.exe")" "$@" 2>&1 | tr -d '\r'); }

out=$(morvid --version) || fail "morvid --version" "$out"
grep -qx "morvid $version" <<<"$out" || fail "no program version" "$out"
grep -qE "^library .*morvid-$version-windows-x86_64\\\\Morvid\.dll $version\$" <<<"$out" ||
  fail "--version does not show the zip's own Morvid.dll at $version" "$out"
out=$(morvid chips) || fail "morvid chips" "$out"
grep -q 'TK7325' <<<"$out" || fail "chips lists no TK7325" "$out"
out=$(morvid --sim store=ice --chip TK7325 --project project download counter.ihx) || fail "download" "$out"
grep -qE '^Flash Verify Done: [0-9]+ bytes verified OK' <<<"$out" || fail "download did not verify" "$out"
grep -qx 'done: counter.ihx' <<<"$out" || fail "download did not finish" "$out"
out=$(printf 'break 0x006c:3\ngo\nread data:0x08:1\nstep 3\npc\n' | morvid --sim store=ice debug) || fail "debug" "$out"
for line in "stopped at 0x006c" "data:0008  05" "pc 0x0071"; do
  grep -qxF "$line" <<<"$out" || fail "debug session lacks: $line" "$out"
done
echo "ok: x86_64 zip under wine64 (--version, chips, download, debug)"

# --- the installer against a fake IDE tree ------------------------------
fake_ide() {  # FOLDER: an IDE installation with other drivers registered, CRLF
  mkdir -p "$1/UV4" "$1/C51/BIN" "$1/C51/INC"
  printf 'IDE' >"$1/UV4/UV4.exe"
  printf '[UV2]\r\nORGANIZATION="Lab"\r\nRTEPATH="C:\\Keil_v5\\ARM\\PACK"\r\n\r\n[C51]\r\nPATH="C:\\Keil_v5\\C51\\"\r\nVERSION=V9.60\r\n; target drivers\r\nTDRV0=BIN\\MON51.DLL ("Monitor-51 Driver")\r\nTDRV1=BIN\\ISD51.DLL ("ISD51 In-System Debugger")\r\nTDRV3=BIN\\DAS51.DLL ("Another Driver")\r\nRTOS0=Dummy.DLL ("Dummy")\r\n\r\n[ARM]\r\nTDRV0=BIN\\ULP2CM3.DLL ("Other")\r\n' >"$1/TOOLS.INI"
}

# A silent installation as a deployment script writes it: /D= last and
# unquoted, so the folder may hold spaces. A batch file passes the line as
# written (wine would quote an argument with a space).
cp "$installer" "$work/setup.exe"
run_installer() {  # FOLDER: the report in $out, the exit status in $status
  printf '@%s /S /D=%s\r\n@exit /b %%errorlevel%%\r\n' "$(winpath "$work/setup.exe")" "$(winpath "$1")" >"$work/install.bat"
  status=0
  out=$("$wine_run" cmd /c "$(winpath "$work/install.bat")" 2>&1) || status=$?
  out=$(tr -d '\r' <<<"$out")
}

ide="$work/Keil v5"
fake_ide "$ide"
cp "$ide/TOOLS.INI" "$work/TOOLS.INI.orig"
run_installer "$ide"
[[ $status -eq 0 ]] || fail "install gave status $status" "$out"
cmp -s "$ide/C51/BIN/Morvid.dll" "$pair/Morvid.dll" || fail "the installed DLL is not the i686 zip's" "$out"
check_pe32 "$ide/C51/BIN/Morvid.dll"
bash "$root/scripts/check-dll.sh" "$ide/C51/BIN/Morvid.dll" >/dev/null || fail "installed DLL's surface"
diff -r "$root/conf" "$ide/UV4/conf" >/dev/null || fail "UV4\\conf differs from the repository's conf" "$out"
added=$(diff "$work/TOOLS.INI.orig" "$ide/TOOLS.INI" | tr -d '\r' || true)
[[ $(grep -c '^[<>]' <<<"$added") -eq 1 ]] || fail "TOOLS.INI changed in more than one line" "$added"
grep -qxF '> TDRV2=BIN\Morvid.dll ("Morvid TK ICE Driver")' <<<"$added" || fail "not one TDRV2 entry for Morvid.dll" "$added"
[[ $(grep -c 'Morvid.dll' "$ide/TOOLS.INI") -eq 1 ]] || fail "more than one Morvid entry"
grep -q $'TDRV2=BIN\\\\Morvid.dll ("Morvid TK ICE Driver")\r$' "$ide/TOOLS.INI" || fail "the entry's line does not end in CR LF"
[[ -f "$ide/Morvid/Uninstall.exe" ]] || fail "no uninstaller"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvid'
"$wine_run" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "not in the list of installed programs"
echo "ok: install (files in place, one TDRV2 entry)"

before=$(tree_state "$ide")
run_installer "$ide"
[[ $status -eq 0 ]] || fail "second install gave status $status" "$out"
[[ $(tree_state "$ide") == "$before" ]] || fail "a second install changed the installation" "$out"
echo "ok: second install changes nothing"

printf '[Admin]\r\nPasswordHash=5f4dcc3b5aa765d6\r\n' >>"$ide/UV4/conf/zuvo.ini"
cp "$ide/UV4/conf/zuvo.ini" "$work/zuvo.ini.changed"
run_installer "$ide"
[[ $status -eq 0 ]] || fail "reinstall gave status $status" "$out"
cmp -s "$ide/UV4/conf/zuvo.ini" "$work/zuvo.ini.changed" || fail "reinstall overwrote the changed zuvo.ini" "$out"
grep -qF 'kept UV4\conf\zuvo.ini' <<<"$out" || fail "reinstall does not list the kept zuvo.ini" "$out"
echo "ok: a changed zuvo.ini survives a reinstall and is listed"

# What the driver creates while it is used.
mkdir -p "$ide/UV4/log" "$ide/C51/INC/TKC7300"
printf 'dump' >"$ide/UV4/log/Zuvo_RWCmpErrLog.bin"
printf 'header' >"$ide/C51/INC/TKC7300/TK7325.h"
log="$work/uninstall.log"
"$wine_run" "$(winpath "$ide/Morvid/Uninstall.exe")" /S >"$log" 2>&1 || fail "uninstaller did not start" "$(cat "$log")"
# The uninstaller runs on from a copy of itself so that it can remove its folder.
for _ in $(seq 120); do
  [[ -e "$ide/Morvid" ]] || break
  sleep 0.5
done
out=$(tr -d '\r' <"$log")
[[ ! -e "$ide/Morvid" ]] || fail "the uninstaller's folder is left" "$out"
cmp -s "$work/TOOLS.INI.orig" "$ide/TOOLS.INI" || fail "TOOLS.INI not restored byte for byte" "$(diff "$work/TOOLS.INI.orig" "$ide/TOOLS.INI")"
[[ ! -e "$ide/C51/BIN/Morvid.dll" ]] || fail "Morvid.dll left" "$out"
for f in Zuvo.conf ZuvoIce.bin; do [[ ! -e "$ide/UV4/conf/$f" ]] || fail "unchanged conf\\$f left" "$out"; done
cmp -s "$ide/UV4/conf/zuvo.ini" "$work/zuvo.ini.changed" || fail "the changed zuvo.ini was not kept" "$out"
[[ -f "$ide/UV4/log/Zuvo_RWCmpErrLog.bin" && -f "$ide/C51/INC/TKC7300/TK7325.h" ]] || fail "the driver's files were removed" "$out"
for listed in 'UV4\conf\zuvo.ini' 'UV4\log' 'C51\INC\TKC7300'; do
  grep -qF "  $listed (" <<<"$out" || fail "the uninstaller does not list $listed" "$out"
done
[[ -f "$ide/UV4/UV4.exe" && -d "$ide/C51/BIN" ]] || fail "the uninstaller removed the IDE's own files"
! "$wine_run" reg query "$uninstall_key" >/dev/null 2>&1 || fail "still in the list of installed programs"
echo "ok: uninstall (TOOLS.INI byte for byte, changed and created files kept and listed)"

# --- a tree without the 8051 toolchain is refused -----------------------
bare="$work/No C51"
mkdir -p "$bare/UV4"
printf '[UV2]\r\nORGANIZATION="Lab"\r\n\r\n[ARM]\r\nTDRV0=BIN\\ULP2CM3.DLL ("Other")\r\n' >"$bare/TOOLS.INI"
before=$(tree_state "$bare")
run_installer "$bare"
[[ $status -ne 0 ]] || fail "an installation without [C51] was not refused" "$out"
grep -qF 'has no [C51] section' <<<"$out" || fail "the refusal does not say why" "$out"
[[ $(tree_state "$bare") == "$before" ]] || fail "the refused installation changed the tree" "$out"
echo "ok: a TOOLS.INI without [C51] is refused (status $status) with: $(head -n1 <<<"$out")"
