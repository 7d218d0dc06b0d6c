#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a program of the Windows build under Wine: the emulator that cmake/MinGW64.cmake gives
# ctest, and what scripts/test-windows runs meteodat-cli with. Headless (a Wine console program
# needs no display), with standard input empty, Wine's own messages off, in the Wine prefix
# $WINEPREFIX, by default wine-prefix in the build folder (the folder above the program's bin/).
# The arguments pass as UTF-8 (Wine's user locale is then en-US).
#
# On one CPU, picked by the process number among those it may run on: Wine's heap serialises
# allocations, and threads that allocate at once on several CPUs wait on one another in the
# kernel; the number-text comparison of presentation_tests takes about a minute on one CPU and
# five or more on two. ctest runs several such programs side by side.
Program=$1
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$Program")/.." && pwd)/wine-prefix"
  export WINEPREFIX
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# One of the CPUs this process may run on, by its process number.
OneCpu() {
  Cpus=""
  for Range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    Cpu=${Range%-*} Last=${Range#*-}
    while [ "$Cpu" -le "$Last" ]; do Cpus="$Cpus $Cpu" Cpu=$((Cpu + 1)); done
  done
  set -- $Cpus
  [ $# -gt 0 ] || return
  shift $(($$ % $#))
  echo "$1"
}

Cpu=$(OneCpu)
if [ -n "$Cpu" ] && command -v taskset >/dev/null 2>&1; then
  exec taskset -c "$Cpu" wine "$@" </dev/null
fi
exec wine "$@" </dev/null
