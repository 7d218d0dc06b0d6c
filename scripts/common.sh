# Shared by scripts/start and scripts/test: installs what the build needs and builds.

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BuildFolder="$Root/build"

# Debian/Ubuntu packages the build and the tests need (Clang and its runtime for the fuzz
# targets of scripts/test).
Packages=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev qt6-base-dev
          clang-14 libclang-rt-14-dev)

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
  "${Sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${Sudo[@]}" apt-get install -y -q --no-install-recommends "${Missing[@]}"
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
