#!/usr/bin/env bash
# Browser check of the batch report: converts the bundled samples with the example settings (bWriteReport = 1)
# in two trees, the samples alone and the samples with a .ytd whose texture is named
# "<img src=x onerror=alert(1)>", and opens each tree's velouran-report/index.html headless in Chromium through
# playwright-core (tests/browser): every image loaded at its size, the markup name shown as text, no script run.
# Screenshots go to build/browser-check/; with --docs the samples' one also becomes docs/report.png.
#
# Installs nothing: it needs Chromium on PATH (or CHROMIUM) and `npm ci` run in tests/browser (.ci/run does both).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
docs=0
[ "${1:-}" = "--docs" ] && docs=1

if [ ! -d "$root/tests/browser/node_modules/playwright-core" ]; then
  echo "browser-check: playwright-core is not installed: run 'npm ci' in tests/browser" >&2
  exit 1
fi
if [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
  echo "browser-check: no chromium on PATH (Debian's package chromium), nor CHROMIUM set" >&2
  exit 1
fi
for exe in "$build/velouran" "$build/tools/make_samples" "$build/tests/browser/browser_markup_ytd"; do
  if [ ! -x "$exe" ]; then
    echo "browser-check: $exe is missing: build first (bash scripts/test.sh)" >&2
    exit 1
  fi
done

work="$build/browser-check"
rm -rf "$work"
mkdir -p "$work"
markup='<img src=x onerror=alert(1)>'

# convert NAME [markup]: the samples (and the markup .ytd) converted in $work/NAME; the report's console line
# must be there.
convert() {
  local tree="$work/$1" rc=0
  mkdir -p "$tree"
  "$build/tools/make_samples" "$tree" >/dev/null
  cp "$root/samples/GeneralSettings.ini" "$root/samples/col_gen_materials.dat" "$tree/"
  if [ "${2:-}" = markup ]; then
    mkdir -p "$tree/markup"
    "$build/tests/browser/browser_markup_ytd" "$tree/markup/markup.ytd"
  fi
  (cd "$tree" && echo | "$build/velouran" >"$work/$1.out" 2>&1) || rc=$?
  if [ "$rc" -ne 1 ] || ! grep -q '^Report: velouran-report/index.html$' "$work/$1.out"; then
    echo "browser-check: converting $1 gave exit code $rc without the report line:" >&2
    tail -n 5 "$work/$1.out" >&2
    exit 1
  fi
}

convert samples
convert markup markup
cd "$root/tests/browser"
node check_report.mjs "$work/samples/velouran-report/index.html" "$work/samples.png" --min-images 20
node check_report.mjs "$work/markup/velouran-report/index.html" "$work/markup.png" --min-images 21 --text "$markup"
if [ "$docs" -eq 1 ]; then
  cp "$work/samples.png" "$root/docs/report.png"
  echo "browser-check: docs/report.png written"
fi
echo "browser-check: passed (screenshots in $work)"
