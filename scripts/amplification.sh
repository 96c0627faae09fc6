#!/usr/bin/env bash
# Runs the converter on each amplification shape in a folder of its own, once with one thread, once with 8
# workers (iThreads) and once with 8 workers and the batch report (bWriteReport = 1), and prints its time, peak
# memory and the bytes it wrote, the report's folder left out (the program ends with exit code 1 after a batch,
# so that code is not a failure). The third run also times velouran-report alone on the converted folder: the
# images of the one input, drawn on one thread (report seconds, peak and images).
#
#   scripts/amplification.sh [BUILD_DIR] [EXE]   (default: build, and the converter of BUILD_DIR)
#
# EXE may be another build's converter (a baseline) run on the same shapes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
exe="${2:-$build/velouran}"
report_exe="$build/velouran-report"
work="$(mktemp -d /tmp/velouran-amplification.XXXXXX)"
trap 'rm -rf "$work"' EXIT
shapes=$("$build/tools/make_amplification_shapes" "$work/shapes")
for mode in 1 8 8+report; do
    threads="${mode%%+*}"
    report=0
    [ "$mode" != "$threads" ] && report=1
    echo "iThreads = $threads, bWriteReport = $report"
    printf '%-24s %10s %12s %14s' shape seconds "peak KiB" "bytes written"
    [ "$report" = 1 ] && printf ' %9s %12s %7s' "report s" "report KiB" images
    printf '\n'
    for shape in $shapes; do
        dir="$work/run/$shape"
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$work/shapes/$shape/"* "$dir/"
        input="$(ls "$dir" | grep -v '^GeneralSettings.ini$')"
        [ -f "$dir/GeneralSettings.ini" ] || printf '[GENRL]\n' >"$dir/GeneralSettings.ini"
        printf 'iThreads = %s\nbWriteReport = %s\n' "$threads" "$report" >>"$dir/GeneralSettings.ini"
        (cd "$dir" && echo | /usr/bin/time -f '%e %M' -o "$work/$shape.time" "$exe" >"$work/$shape.out" 2>&1 || true)
        read -r seconds peak < <(grep -v "^Command" "$work/$shape.time")
        written=$(find "$dir" -path "$dir/velouran-report" -prune -o -type f ! -name "$input" ! -name log.txt \
            ! -name GeneralSettings.ini -printf '%s\n' |
            awk '{s += $1} END {print s + 0}')
        printf '%-24s %10s %12s %14s' "$shape" "$seconds" "$peak" "$written"
        if [ "$report" = 1 ]; then
            (cd "$dir" && /usr/bin/time -f '%e %M' -o "$work/$shape.report" "$report_exe" >/dev/null 2>&1 || true)
            read -r rseconds rpeak < <(grep -v "^Command" "$work/$shape.report")
            images=0
            [ -d "$dir/velouran-report" ] && images=$(find "$dir/velouran-report" -name '*.png' | wc -l)
            printf ' %9s %12s %7s' "$rseconds" "$rpeak" "$images"
        fi
        printf '\n'
        rm -rf "$dir"
    done
done
