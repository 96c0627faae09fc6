#!/usr/bin/env bash
# Read-back check: converts the bundled samples under several settings (and a few unusual resources), reads
# every .dff, .txd, .obj and mat.mtl back with independent readers (tests/readback) and compares what they
# report with the summary of the project's own chunk reader; then runs the check's own test. Builds into
# build/ first. Any parse error or mismatch fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

# Node and npm: the ones on the PATH, else Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends nodejs npm
fi
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build
(cd "$root/tests/readback" && npm ci --no-audit --no-fund --loglevel=error)

work="$build/readback"
rm -rf "$work"
mkdir -p "$work"

# Runs the converter in folder $1 with the remaining arguments; it must end with its exit code 1.
run() {
  local dir=$1 rc=0
  shift
  (cd "$dir" && echo | "$build/velouran" "$@" >/dev/null 2>&1) || rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "velouran exited with $rc in $dir" >&2
    exit 1
  fi
}

# convert NAME [KEY=VALUE...]: writes the samples and the unusual resources to $work/NAME/tree with the example
# settings changed by the given keys (no settings file at all for NAME defaults) and converts the tree. Each
# drawable is then converted once more on its own folder, because every drawable replaces mat.mtl.
convert() {
  local name=$1
  shift
  local tree="$work/$name/tree"
  mkdir -p "$tree"
  "$build/tools/make_samples" "$tree" >/dev/null
  "$build/tests/readback/readback_edge_samples" "$tree/unusual"
  cp "$root/samples/col_gen_materials.dat" "$tree/"
  if [ "$name" != defaults ]; then
    # The first value of a repeated key wins, so the changed keys go before the example file.
    {
      echo "[GENRL]"
      local setting
      for setting in "$@"; do echo "${setting%%=*} = ${setting#*=}"; done
      cat "$root/samples/GeneralSettings.ini"
    } >"$tree/GeneralSettings.ini"
  fi
  run "$tree"
  local ydr one
  while IFS= read -r ydr; do
    one="$work/$name/drawables/$(basename "$ydr" .ydr)"
    mkdir -p "$one"
    cp "$tree/col_gen_materials.dat" "$one/"
    if [ -f "$tree/GeneralSettings.ini" ]; then cp "$tree/GeneralSettings.ini" "$one/"; fi
    run "$one" "$ydr"
  done < <(find "$tree" -name '*.ydr' | sort)
}

# The example settings: skeleton, normal maps and vehicle export on.
convert samples
# Every key at its default: no skeleton, no vehicle export, no normal maps, day and night prelight.
convert defaults
# Fragments merged with skin and breakable data, prelight for dynamic objects, a second UV set.
convert skinned bExportSkeleton=1 bExportAsVehicle=0 bGenerateBreakableModel=1 bGenerateDPForDynamicObjects=1 \
  bGenerateNPForDynamicObjects=1 iSecondUVChannel=1
# Hashed names, no prelight, normals or colours, long texture names, anisotropy, dropped mip levels, a coarser
# level of detail, scaled positions.
convert hashed bHashedFileNames=1 bExportSkeleton=0 bExportNormalMap=0 bExportAsVehicle=0 bGenerateDayPrelight=0 \
  bGenerateNightPrelight=0 bExportNormals=0 bExportVertexColors=0 bExtendTextureName=1 iAnisotropyLevel=4 \
  iBaseTextureLevel=1 iLodLevel=1 fScaleMultiplier=2

cd "$root/tests/readback"
node readback.mjs "$build/tests/readback/readback_summary" "$work"
READBACK_SUMMARY="$build/tests/readback/readback_summary" READBACK_OUTPUTS="$work/samples" node --test
