#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Windows program of ours runs from a bare folder: it may import system DLLs only, never a
# MinGW runtime (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) that the user would not have.
# Usage: system-imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift

# The DLLs every Windows 10/11 has, in lower case.
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll shell32.dll winmm.dll msvcrt.dll
    advapi32.dll ole32.dll "

status=0
for program in "$@"; do
    imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imports" ]; then
        echo "$program: no DLL imports found: not a Windows program?"
        status=1
        continue
    fi
    while read -r dll; do
        lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
        case "$system_dlls" in
        *[[:space:]]"$lower"[[:space:]]*) ;;
        *)
            echo "$program imports $dll, which is not a system DLL"
            status=1
            ;;
        esac
    done <<<"$imports"
    echo "$(basename "$program"):" $imports
done
exit "$status"
