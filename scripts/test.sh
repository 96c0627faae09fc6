#!/usr/bin/env bash
# Installs, builds and runs every test, with every output held to its planned bound (VELOURAN_CHECK_BOUNDS). With
# --sanitize: a separate build under AddressSanitizer and UBSan; with --tsan: a separate build under
# ThreadSanitizer, where any data race fails the test that ran into it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
if [ "${1:-}" = "--sanitize" ]; then
  bash "$root/scripts/build.sh" build-sanitize -DVELOURAN_SANITIZE=ON -DVELOURAN_CHECK_BOUNDS=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd "$root/build-sanitize"
elif [ "${1:-}" = "--tsan" ]; then
  bash "$root/scripts/build.sh" build-tsan -DVELOURAN_TSAN=ON -DVELOURAN_CHECK_BOUNDS=ON
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cd "$root/build-tsan"
else
  bash "$root/scripts/build.sh" build -DVELOURAN_CHECK_BOUNDS=ON
  cd "$root/build"
fi
ctest --output-on-failure -j "$(nproc)"
