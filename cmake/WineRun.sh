#!/bin/sh
# Runs a program of the Windows build under Wine: the emulator that cmake/MinGW64.cmake gives
# ctest, and what scripts/test-windows runs meteodat-cli with. Headless (a Wine console program
# needs no display), with standard input empty, Wine's own messages off, in the Wine prefix
# $WINEPREFIX, by default wine-prefix in the build folder (the folder above the program's bin/).
# The arguments pass as UTF-8 (Wine's user locale is then en-US).
#
# On at most two CPUs: Wine's heap takes one lock for every allocation, so that programs that
# allocate on many threads at once run slower on more CPUs, not faster (the number-text
# comparison of presentation_tests takes seconds on two and many minutes on sixteen).
Program=$1
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$Program")/.." && pwd)/wine-prefix"
  export WINEPREFIX
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# The first two CPUs this process may run on, as taskset takes them ("0,1").
FirstTwoCpus() {
  Chosen="" Count=0
  for Range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    Cpu=${Range%-*} Last=${Range#*-}
    while [ "$Cpu" -le "$Last" ] && [ "$Count" -lt 2 ]; do
      Chosen="$Chosen${Chosen:+,}$Cpu" Count=$((Count + 1)) Cpu=$((Cpu + 1))
    done
  done
  echo "$Chosen"
}

Cpus=$(FirstTwoCpus)
if [ -n "$Cpus" ] && command -v taskset >/dev/null 2>&1; then
  exec taskset -c "$Cpus" wine "$@" </dev/null
fi
exec wine "$@" </dev/null
