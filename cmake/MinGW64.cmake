# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64), as static
# executables that need no DLL beside them:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake
# The posix-threads compilers, for std::thread. There is no Qt for MinGW here, so the build has
# no window (METEODAT_WITH_QT off) and builds GoogleTest from the sources of the googletest
# package. The tests run under Wine through cmake/WineRun.sh; scripts/test-windows does all this.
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

# The C and C++ runtimes and the threads library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/WineRun.sh)

set(METEODAT_WITH_QT OFF CACHE BOOL "Build with Qt: the window and its tests")
set(METEODAT_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks and the sample-file generator")
set(METEODAT_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
    "GoogleTest sources to build with this compiler")
