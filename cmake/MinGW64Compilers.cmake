# SPDX-License-Identifier: GPL-3.0-or-later
# The compilers of Debian's MinGW-w64 for 64-bit Windows and where they find their libraries:
# the toolchain of every cross build, the project's (MinGW64.cmake) and that of the Qt it
# builds (scripts/build-qt-mingw). The posix-threads compilers, for std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MinGWPrefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MinGWPrefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MinGWPrefix}-g++-posix)
set(CMAKE_RC_COMPILER ${MinGWPrefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MinGWPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
