# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/start and scripts/test: installs what the build needs and builds.

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BuildFolder="$Root/build"

# Debian/Ubuntu packages the build and the tests need (Clang and its runtime for the fuzz
# targets of scripts/test). The chart draws with QCustomPlot (libqcustomplot-dev, its Qt 6
# build); meteodat-cli plot writes SVG through Qt SVG. The package part
# of scripts/test needs dpkg-dev (dpkg-shlibdeps finds the package's dependencies), the
# validators of desktop-file-utils and appstream, man-db and groff-base for the manual pages,
# file, lintian, and shared-mime-info and xdg-utils for the MIME type. The build draws the icon
# with rsvg-convert (librsvg2-bin) and, for Windows, puts it into an .ico with icotool
# (icoutils).
Packages=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev qt6-base-dev
          libqcustomplot-dev qt6-svg-dev libcli11-dev libsqlite3-dev tzdata clang-14
          libclang-rt-14-dev dpkg-dev desktop-file-utils appstream man-db groff-base file
          lintian shared-mime-info xdg-utils librsvg2-bin icoutils)

# EnsurePackages [EXTRA...]: installs whatever of Packages and EXTRA is missing.
EnsurePackages() {
  local Wanted=("${Packages[@]}" "$@")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "This script installs its packages with apt-get on Debian or Ubuntu;" \
         "elsewhere install: ${Wanted[*]}" >&2
    return 0
  fi
  local Missing=() Package
  for Package in "${Wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$Package" 2>/dev/null | grep -q "install ok installed" ||
      Missing+=("$Package")
  done
  [ ${#Missing[@]} -eq 0 ] && return 0
  local Sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "Need root or sudo to install: ${Missing[*]}" >&2; exit 1; }
    Sudo=(sudo)
  fi
  echo "Installing ${Missing[*]}"
  AptGet "${Sudo[@]}" -- update -q &&
    AptGet "${Sudo[@]}" -- install -y -q --no-install-recommends "${Missing[@]}"
}

# AptGet [sudo] -- ARGS...: apt-get ARGS, waiting up to five minutes for another package
# manager to finish (an automatic update often holds the lock for minutes after boot). The
# install waits by itself (DPkg::Lock::Timeout); the update of the package lists does not, so a
# run that failed on a held lock is tried again.
AptGet() {
  local Sudo=() Log Code Waited=0
  while [ "$1" != "--" ]; do Sudo+=("$1"); shift; done
  shift
  Log=$(mktemp)
  while true; do
    "${Sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@" 2>&1 |
      tee "$Log"
    Code=${PIPESTATUS[0]}
    if [ "$Code" -eq 0 ] || ! grep -q "Could not get lock" "$Log" || [ "$Waited" -ge 300 ]; then
      rm -f "$Log"
      return "$Code"
    fi
    echo "Waiting for the package manager that holds the lock"
    sleep 5
    Waited=$((Waited + 5))
  done
}

# FindQtMinGW: sets where the Qt for MinGW-w64 of scripts/build-qt-mingw is, which
# scripts/test-windows uses: QtMinGW, its folder ($METEODAT_QT_MINGW, or in the user's cache
# with the version of the Linux Qt in its name), QtMinGWMark, the file in it that says the build
# of Qt and QCustomPlot is complete, QtMinGWBaseMark, the one that says Qt is (a new kind of
# folder gets new names, so that an older folder is built anew), SqliteMinGWMark, the one that
# says SQLite is, QtVersion and QtPackageVersion,
# those of the Linux Qt (qt6-base-dev), and QtHostCMake, the folder of the Linux Qt's CMake
# packages.
FindQtMinGW() {
  QtPackageVersion=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
  QtVersion=${QtPackageVersion%%[+-]*}
  QtHostCMake=$(dirname "$(dirname "$(dpkg-query -L qt6-base-dev 2>/dev/null |
                                         grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")
  QtMinGW=${METEODAT_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/meteodat/qt-${QtVersion:-6}-mingw64}
  QtMinGWMark=meteodat-qt-qcustomplot-build.txt
  QtMinGWBaseMark=meteodat-qt-printsupport-build.txt
  SqliteMinGWMark=meteodat-sqlite-build.txt
}

# Build [cmake options...]: configures the build folder and builds everything.
Build() {
  BuildIn "$BuildFolder" "$@"
}

# BuildIn FOLDER [cmake options...] [-- TARGET...]: configures FOLDER and builds the targets
# (everything when none is named).
BuildIn() {
  local Folder=$1 Options=() Targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do Options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  Targets=("$@")
  cmake -S "$Root" -B "$Folder" -G Ninja "${Options[@]}" &&
    cmake --build "$Folder" ${Targets[@]+--target "${Targets[@]}"}
}
