#!/usr/bin/env bash
# Checks the product DLL's surface: exactly the twelve exports, undecorated,
# and imports from Windows system DLLs only (the C++ runtime is linked in).
set -euo pipefail
dll="$1"
objdump=i686-w64-mingw32-objdump
dump=$("$objdump" -p "$dll")

expected="AG_AllReg AG_BpInfo AG_BreakFunc AG_GoStep AG_HistFunc AG_Init AG_MemAcc AG_MemAtt AG_RegAcc AG_Serial DllUv3Cap EnumUv351"
exports=$(awk '/Ordinal\/Name Pointer/{on=1; next} on && /^[[:space:]]*\[/{print $NF} on && /^[[:space:]]*$/{on=0}' <<<"$dump" | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$exports" != "$expected" ]]; then
  echo "export table differs:"; echo "  got:      $exports"; echo "  expected: $expected"; exit 1
fi

allowed="ADVAPI32.dll KERNEL32.dll msvcrt.dll SETUPAPI.dll USER32.dll GDI32.dll SHELL32.dll OLE32.dll OLEAUT32.dll COMDLG32.dll"
status=0
while read -r name; do
  found=0
  for ok in $allowed; do [[ "${name,,}" == "${ok,,}" ]] && found=1; done
  if ((found == 0)); then echo "unexpected import: $name"; status=1; fi
done < <(awk '/DLL Name:/{print $3}' <<<"$dump")
if ! grep -q 'Magic.*010b' <<<"$dump"; then echo "not a 32-bit (PE32) image"; status=1; fi
((status == 0)) && echo "Morvid.dll: 12 exports, system imports only, PE32"
exit $status
