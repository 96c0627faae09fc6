#!/usr/bin/env bash
# Builds the release archives into dist/:
#   velouran-<version>-linux-x86_64.tar.gz    a build with static libraries and C++ runtime (build-release/)
#   velouran-<version>-windows-x86_64.zip     build-windows/velouran.exe and velouran-report.exe, made by
#                                             scripts/build-windows.sh when missing
# Each unpacks into one folder velouran-<version>-<os>-x86_64/ holding the program, velouran-report, the example
# GeneralSettings.ini and col_gen_materials.dat, and README.md. <version> is the CMake project version.
# Arguments: linux and/or windows to build only those archives (default: both).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then targets=(linux windows); fi
for t in "${targets[@]}"; do
  case "$t" in
    linux | windows) ;;
    *) echo "package.sh: unknown archive '$t' (linux or windows)" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/setup.sh" zip

# What the static archive needs and Debian ships no static library of (meshoptimizer), and libsquish as on
# every system: built from Debian's source packages into build-deps/linux-static.
bash "$root/scripts/deps.sh" linux-static
release="$root/build-release"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOURAN_STATIC=ON -DVELOURAN_TESTS=OFF >/dev/null
# The VERSION of the project() call (read from the file: a cache keeps a version that was taken out).
version="$(tr '\n' ' ' <"$root/CMakeLists.txt" | sed -n 's/.*project([^)]*VERSION[[:space:]]\{1,\}\([0-9][0-9.]*\).*/\1/p')"
if [ -z "$version" ]; then
  echo "package.sh: the project() line of CMakeLists.txt gives no VERSION" >&2
  exit 1
fi

dist="$root/dist"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
mkdir -p "$dist"

# Lays out the folder of one archive: stage <os> <program file> <name in the archive> <report program file>
# <its name>; prints the folder name.
stage() {
  local folder="velouran-$version-$1-x86_64"
  rm -rf "${staging:?}/$folder"
  mkdir -p "$staging/$folder"
  cp "$2" "$staging/$folder/$3"
  cp "$4" "$staging/$folder/$5"
  cp "$root/samples/GeneralSettings.ini" "$root/samples/col_gen_materials.dat" "$root/README.md" "$staging/$folder/"
  echo "$folder"
}

for t in "${targets[@]}"; do
  if [ "$t" = linux ]; then
    cmake --build "$release" -j "$(nproc)" --target velouran velouran-report
    folder="$(stage linux "$release/velouran" velouran "$release/velouran-report" velouran-report)"
    strip "$staging/$folder/velouran" "$staging/$folder/velouran-report"
    archive="$dist/$folder.tar.gz"
    tar -C "$staging" --sort=name --owner=0 --group=0 --numeric-owner -czf "$archive" "$folder"
  else
    if [ ! -f "$root/build-windows/velouran.exe" ] || [ ! -f "$root/build-windows/velouran-report.exe" ]; then
      if [ ! -f "$root/scripts/build-windows.sh" ]; then
        echo "package.sh: build-windows/velouran.exe or velouran-report.exe is missing and there is no scripts/build-windows.sh" >&2
        exit 1
      fi
      bash "$root/scripts/build-windows.sh"
    fi
    folder="$(stage windows "$root/build-windows/velouran.exe" velouran.exe "$root/build-windows/velouran-report.exe" \
      velouran-report.exe)"
    archive="$dist/$folder.zip"
    rm -f "$archive"
    (cd "$staging" && zip -qrX "$archive" "$folder")
  fi
  echo "wrote $archive"
done
