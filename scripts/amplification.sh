#!/usr/bin/env bash
# Runs the converter on each amplification shape in a folder of its own, once with one thread and once with 8
# workers (iThreads), and prints its time, peak memory and the bytes it wrote (the program ends with exit code 1
# after a batch, so that code is not a failure).
#
#   scripts/amplification.sh [BUILD_DIR] [EXE]   (default: build, and the converter of BUILD_DIR)
#
# EXE may be another build's converter (a baseline) run on the same shapes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
exe="${2:-$build/velouran}"
work="$(mktemp -d /tmp/velouran-amplification.XXXXXX)"
trap 'rm -rf "$work"' EXIT
shapes=$("$build/tools/make_amplification_shapes" "$work/shapes")
for threads in 1 8; do
    echo "iThreads = $threads"
    printf '%-24s %10s %12s %14s\n' shape seconds "peak KiB" "bytes written"
    for shape in $shapes; do
        dir="$work/run/$shape"
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$work/shapes/$shape/"* "$dir/"
        input="$(ls "$dir" | grep -v '^GeneralSettings.ini$')"
        [ -f "$dir/GeneralSettings.ini" ] || printf '[GENRL]\n' >"$dir/GeneralSettings.ini"
        printf 'iThreads = %s\n' "$threads" >>"$dir/GeneralSettings.ini"
        (cd "$dir" && echo | /usr/bin/time -f '%e %M' -o "$work/$shape.time" "$exe" >"$work/$shape.out" 2>&1 || true)
        read -r seconds peak < <(grep -v "^Command" "$work/$shape.time")
        written=$(find "$dir" -type f ! -name "$input" ! -name log.txt ! -name GeneralSettings.ini -printf '%s\n' |
            awk '{s += $1} END {print s + 0}')
        printf '%-24s %10s %12s %14s\n' "$shape" "$seconds" "$peak" "$written"
        rm -rf "$dir"
    done
done
