#!/usr/bin/env bash
# Runs the converter on each amplification shape in a folder of its own and prints its time, peak memory and the
# bytes it wrote (the program ends with exit code 1 after a batch, so that code is not a failure).
#
#   scripts/amplification.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d /tmp/velouran-amplification.XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf '%-22s %10s %12s %14s\n' shape seconds "peak KiB" "bytes written"
for shape in $("$build/tools/make_amplification_shapes" "$work"); do
    dir="$work/$shape"
    input="$(ls "$dir" | grep -v "^GeneralSettings.ini$")"
    (cd "$dir" && echo | /usr/bin/time -f '%e %M' -o "$work/$shape.time" "$build/velouran" >"$work/$shape.out" || true)
    read -r seconds peak < <(grep -v "^Command" "$work/$shape.time")
    written=$(find "$dir" -type f ! -name "$input" ! -name log.txt ! -name GeneralSettings.ini -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    printf '%-22s %10s %12s %14s\n' "$shape" "$seconds" "$peak" "$written"
done
