#!/usr/bin/env bash
# Quick start: installs, builds, writes the bundled sample resources into build/samples and converts them there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build
out="$root/build/samples"
rm -rf "$out"
mkdir -p "$out"
"$root/build/tools/make_samples" "$out"
cp "$root/samples/GeneralSettings.ini" "$root/samples/col_gen_materials.dat" "$out/"
cd "$out"
# The converter waits for Enter at the end; feed it.
echo | "$root/build/velouran" || true
echo
echo "Outputs in $out:"
find "$out" -type f \( -name '*.txd' -o -name '*.dff' -o -name '*.col' -o -name '*.obj' -o -name '*.mtl' \) | sort
if [ -f "$out/velouran-report/index.html" ]; then
  echo "Report: $out/velouran-report/index.html"
fi
