#!/usr/bin/env bash
# purumokka.exe imports only DLLs every Windows has, so that the zip runs
# where it is unpacked: SDL2, its libraries and the C++ runtime are linked in.
#   system_dlls_test.sh OBJDUMP EXE
set -euo pipefail
objdump=$1
exe=$2
# Windows' own: what the program, SDL2 and MinGW's runtime call.
allowed='^(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|version|setupapi|shell32|advapi32|msvcrt|cfgmgr32|comdlg32|ws2_32|dwmapi|uxtheme|api-ms-win-[a-z0-9-]+)\.dll$'

imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$(basename "$exe") imports:" $imports
# An empty list means the table was not read, not that nothing is imported.
grep -qix 'kernel32\.dll' <<<"$imports" || { echo "no KERNEL32.dll among the imports"; exit 1; }
foreign=$(grep -viE "$allowed" <<<"$imports" || true)
if [ -n "$foreign" ]; then
  echo "not a DLL of Windows' own:" $foreign
  exit 1
fi
