#!/usr/bin/env bash
# Configures and builds into the folder given as $1 (default: build); extra arguments go to cmake, and so do the
# words of VELOURAN_CMAKE_ARGS (CI sets -DVELOURAN_WERROR=ON there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
shift || true
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELOURAN_CMAKE_ARGS:-} "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)"
