#!/usr/bin/env bash
# Builds the libraries of scripts/deps.sh linux, then configures and builds into the folder given as $1
# (default: build); extra arguments go to cmake, and so do the
# words of VELOURAN_CMAKE_ARGS (CI sets -DVELOURAN_WERROR=ON there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
shift || true
# libsquish from Debian's source package, built as on Windows (once per tree).
bash "$root/scripts/deps.sh" linux
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELOURAN_CMAKE_ARGS:-} "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)"
