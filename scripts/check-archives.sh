#!/usr/bin/env bash
# Unpacks each release archive of dist/ (made by scripts/package.sh) into a fresh folder and runs its program
# on the bundled samples with the archive's own settings files: the Linux one directly, the Windows one under
# wine. Each must exit with 1 and write the model, texture and collision files that build/velouran writes; the
# Linux ones must be the same bytes. Then each archive's velouran-report must write a report of that folder
# whose page and images are the same bytes as build/velouran-report's report of the reference folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" build
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes the samples and the archive's settings files into a new folder $1 beside the unpacked folder $2.
samples() {
  mkdir -p "$1"
  "$root/build/tools/make_samples" "$1" >/dev/null
  cp "$2/GeneralSettings.ini" "$2/col_gen_materials.dat" "$1/"
}

# Runs a command in folder $1 feeding the final Enter; it must exit with 1.
expect_exit_1() {
  local dir=$1 rc=0
  shift
  (cd "$dir" && echo | "$@" >/dev/null 2>&1) || rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "check-archives: $* exited with $rc in $dir" >&2
    exit 1
  fi
}

# The binary outputs of a converted folder, as relative paths.
outputs() {
  (cd "$1" && find . -type f \( -name '*.dff' -o -name '*.txd' -o -name '*.col' \) | sort)
}

# Checks that folder $1 holds the binary outputs that folder $2 holds.
same_files() {
  if [ -z "$(outputs "$1")" ] || [ "$(outputs "$1")" != "$(outputs "$2")" ]; then
    echo "check-archives: $1 and $2 hold different output files" >&2
    exit 1
  fi
}

# Checks that folder $1 holds the binary outputs of folder $2 with the same bytes.
same_outputs() {
  same_files "$1" "$2"
  local f
  while IFS= read -r f; do
    cmp -s "$1/$f" "$2/$f" || { echo "check-archives: $f differs from build/velouran's" >&2; exit 1; }
  done < <(outputs "$1")
}

# Checks that the report in folder $1 holds the page and images of the reference report, byte for byte.
same_report() {
  local mine="$1/velouran-report" theirs="$reference/velouran-report"
  if [ ! -f "$mine/index.html" ] || [ "$(cd "$mine" && ls)" != "$(cd "$theirs" && ls)" ]; then
    echo "check-archives: $mine does not hold the reference report's files" >&2
    exit 1
  fi
  local f
  for f in $(cd "$theirs" && ls); do
    cmp -s "$mine/$f" "$theirs/$f" || { echo "check-archives: report file $f differs from build/velouran-report's" >&2; exit 1; }
  done
}

reference="$work/reference"
samples "$reference" "$root/samples"
expect_exit_1 "$reference" "$root/build/velouran"
(cd "$reference" && "$root/build/velouran-report" >/dev/null)

checked=0
for archive in "$root"/dist/velouran-*-linux-x86_64.tar.gz; do
  [ -e "$archive" ] || continue
  mkdir -p "$work/linux"
  tar -C "$work/linux" -xzf "$archive"
  folder="$work/linux/$(basename "$archive" .tar.gz)"
  samples "$work/linux/resources" "$folder"
  expect_exit_1 "$work/linux/resources" "$folder/velouran"
  same_outputs "$work/linux/resources" "$reference"
  (cd "$work/linux/resources" && "$folder/velouran-report" >/dev/null)
  same_report "$work/linux/resources"
  echo "checked $(basename "$archive")"
  checked=$((checked + 1))
done

for archive in "$root"/dist/velouran-*-windows-x86_64.zip; do
  [ -e "$archive" ] || continue
  if ! command -v wine >/dev/null || ! command -v unzip >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends wine wine64 unzip
  fi
  mkdir -p "$work/windows"
  unzip -q "$archive" -d "$work/windows"
  folder="$work/windows/$(basename "$archive" .zip)"
  samples "$work/windows/resources" "$folder"
  export WINEDEBUG=-all WINEPREFIX="$work/wineprefix"
  expect_exit_1 "$work/windows/resources" timeout 600 wine "$folder/velouran.exe"
  same_files "$work/windows/resources" "$reference"
  (cd "$work/windows/resources" && timeout 600 wine "$folder/velouran-report.exe" >/dev/null 2>&1)
  same_report "$work/windows/resources"
  echo "checked $(basename "$archive")"
  checked=$((checked + 1))
done

if [ "$checked" -eq 0 ]; then
  echo "check-archives: no archive in dist/" >&2
  exit 1
fi
