#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that building and testing the project need, and only
# those that are missing; prints nothing when none is. Runs as root, or through sudo for a normal
# user. Both commands of the README and the CI script start with it.
set -euo pipefail

usage="usage: tools/install-deps.sh
Installs the Debian or Ubuntu packages that building and testing the project need, those that
are missing, through apt-get (as root, or through sudo); takes no arguments."
if [ $# -gt 0 ]; then
  case "$1" in
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    *)
      echo "$usage" >&2
      echo "install-deps: unknown argument $1" >&2
      exit 2
      ;;
  esac
fi

packages=(
  cmake ninja-build g++ python3  # the build
  zlib1g-dev libdeflate-dev      # the engine (libdeflate compresses the frame images)
  libpng-dev                     # the tests, which read the frame images back
  libsquish-dev                  # the texture tools and tests
  libgtest-dev                   # the tests
  libbenchmark-dev               # the benchmarks (left out of the build without it)
  libsdl2-dev                    # the optional window (left out of the build without it)
  lld                            # the faster linker the build uses when it is there
  clang libclang-rt-dev          # the fuzz targets (libFuzzer and the sanitizers' runtimes)
)

# Installs the named packages through apt-get, as root or through sudo.
install() {
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps: run as root, or install sudo, to install: $*" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "install-deps: installing $*"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: not a Debian or Ubuntu system; install these yourself: ${packages[*]}" >&2
  exit 0
fi

# One query for all: "installed:<name>" for each package that is installed.
installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for package in "${packages[@]}"; do
  [[ $installed == *" installed:$package "* ]] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}"
fi

# The presets need CMake 3.25 or newer (Debian 12, Ubuntu 24.04 and later have it).
cmake_version=$(cmake --version | sed -n 's/^cmake version \([0-9.]*\).*/\1/p')
if [ "$(printf '%s\n' 3.25 "$cmake_version" | sort -V | head -1)" != 3.25 ]; then
  echo "install-deps: CMake $cmake_version is too old: the build needs 3.25 or newer" >&2
  exit 1
fi
