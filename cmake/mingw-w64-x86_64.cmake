# SPDX-License-Identifier: MIT
# Cross-builds the Windows edition on Debian with MinGW-w64 (posix threads flavour). The C and
# C++ runtimes and winpthread are linked in statically, so a program imports only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORLIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLL beside a program. (-municode, for wWinMain, is the program's own: the
# test programs keep the main() of gtest_main.) No link time in the PE header either, so the
# same sources link to the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static -Wl,--no-insert-timestamp")

# Test programs run under Wine, in the prefix the caller's WINEPREFIX names.
find_program(QUORLIN_WINE NAMES wine wine64)
if(QUORLIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_WINE})
endif()
