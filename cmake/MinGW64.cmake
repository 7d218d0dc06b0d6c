# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake
# Without a Qt for MinGW the build has no window (METEODAT_WITH_QT off), and the command-line
# tool and the tests are static executables that need no DLL beside them. With the one that
# scripts/build-qt-mingw makes (-DMETEODAT_WITH_QT=ON -DMETEODAT_QT_MINGW=its folder) it has
# the window, and with the QCustomPlot that the script builds into the same folder the chart
# too (the Chart window and meteodat-cli plot), beside Qt's and QCustomPlot's DLLs, which
# meteodat-cli then imports as well. GoogleTest is built from the sources of the googletest
# package. The tests run under Wine through cmake/WineRun.sh; scripts/test-windows
# does all this.
include(${CMAKE_CURRENT_LIST_DIR}/MinGW64Compilers.cmake)

# The Qt for MinGW-w64 in METEODAT_QT_MINGW, found there as its own toolchain file would: it
# remembers the Linux Qt whose tools (moc, rcc, uic) it uses.
if(METEODAT_QT_MINGW)
  list(PREPEND CMAKE_PREFIX_PATH ${METEODAT_QT_MINGW}/lib/cmake)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${METEODAT_QT_MINGW})
endif()

# The C and C++ runtimes and the threads library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/WineRun.sh)

set(METEODAT_WITH_QT OFF CACHE BOOL "Build with Qt: the window and its tests")
# The chart where the Qt folder has QCustomPlot (its CMake package), which find_package finds
# there as on Linux.
if(METEODAT_QT_MINGW AND EXISTS ${METEODAT_QT_MINGW}/lib/cmake/QCustomPlotQt6)
  set(MinGWChart ON)
else()
  set(MinGWChart OFF)
endif()
set(METEODAT_WITH_CHART ${MinGWChart} CACHE BOOL
    "Build the Chart window and meteodat-cli plot (QCustomPlot)")
set(METEODAT_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks and the sample-file generator")
set(METEODAT_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
    "GoogleTest sources to build with this compiler")
