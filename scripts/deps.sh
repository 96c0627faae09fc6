#!/usr/bin/env bash
# Builds the libraries that Debian ships in no form the program can use, from Debian's own source packages,
# as static archives into build-deps/<system>, where CMake finds them (VELOURAN_DEPS_PREFIX):
#
#   scripts/deps.sh linux          libsquish (Debian's binary package is built with SSE2 and OpenMP, which
#                                  change the encoded bytes; this one is built without both, as on Windows)
#   scripts/deps.sh linux-static   libsquish and meshoptimizer (Debian ships no static meshoptimizer)
#   scripts/deps.sh windows        libsquish, meshoptimizer and libdeflate for the mingw-w64 target
#
# The sources come through a deb-src entry and `apt-get source` (the entry is added, as root, when missing)
# and are kept in build-deps/src. A library already built with the same version and flags is not built again.
# meshoptimizer is installed with its CMake package files, so find_package(meshoptimizer CONFIG) finds it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
system="${1:?usage: scripts/deps.sh linux|linux-static|windows}"
case "$system" in
linux) libraries=(libsquish) ;;
linux-static) libraries=(libsquish meshoptimizer) ;;
windows) libraries=(libsquish meshoptimizer libdeflate) ;;
*)
    echo "deps.sh: unknown system '$system' (linux, linux-static or windows)" >&2
    exit 2
    ;;
esac
jobs="${VELOURAN_JOBS:-$(nproc)}"
deps="$root/build-deps"
prefix="$deps/$system"
sources="$deps/src"
mkdir -p "$prefix" "$sources"

# One build at a time per tree (test.sh and test.sh --sanitize may run side by side).
exec 9>"$deps/.lock"
flock 9

# Reproducible floating point, as for the program itself.
flags="-O2 -ffp-contract=off"
cmake_target=()
if [ "$system" = windows ]; then
    cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake")
fi

# Fetches the Debian source package $1 into build-deps/src (once); prints its unpacked folder.
fetch_source() {
    local package="$1" folder
    folder="$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1)"
    if [ -n "$folder" ]; then
        echo "$folder"
        return
    fi
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        if [ "$(id -u)" != 0 ]; then
            echo "deps.sh: no deb-src entry for apt-get source, and not root to add one" >&2
            exit 1
        fi
        # A source entry beside each binary one, on the same mirrors.
        local list entries
        entries="$(mktemp)"
        for list in /etc/apt/sources.list.d/*.sources; do
            [ -f "$list" ] || continue
            sed 's/^Types:[[:space:]]*deb$/Types: deb-src/' "$list"
            echo
        done >"$entries"
        mv "$entries" /etc/apt/sources.list.d/velouran-sources.sources
        chmod 644 /etc/apt/sources.list.d/velouran-sources.sources
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/velouran-sources.list
        fi
        apt-get update >/dev/null
    fi
    command -v dpkg-source >/dev/null || bash "$root/scripts/setup.sh" dpkg-dev
    (cd "$sources" && apt-get source --download-only "$package" >/dev/null 2>&1) ||
        (apt-get update >/dev/null && cd "$sources" && apt-get source --download-only "$package" >/dev/null)
    local dsc
    dsc="$(ls "$sources"/"${package}"_*.dsc | sort | tail -n 1)"
    (cd "$sources" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
    find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1
}

# Builds a CMake source folder $2 for library $1 with the extra cmake arguments that follow.
build_cmake() {
    local name="$1" src="$2"
    shift 2
    local build="$deps/build/$system/$name"
    rm -rf "$build"
    mkdir -p "$build"
    {
        cmake -S "$src" -B "$build" "${cmake_target[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" &&
            cmake --build "$build" -j "$jobs" && cmake --install "$build"
    } >"$build/velouran-build.log" 2>&1 || {
        cat "$build/velouran-build.log" >&2
        echo "deps.sh: building $name failed" >&2
        exit 1
    }
}

for library in "${libraries[@]}"; do
    src="$(fetch_source "$library")"
    stamp="$prefix/.built-$(basename "$src")"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$flags" ]; then
        continue
    fi
    echo "deps.sh: building $(basename "$src") for $system into $prefix"
    case "$library" in
    libsquish)
        build_cmake squish "$src" -DBUILD_SQUISH_WITH_SSE2=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF \
            -DBUILD_SQUISH_WITH_ALTIVEC=OFF -DBUILD_SQUISH_EXTRA=OFF -DBUILD_SHARED_LIBS=OFF
        ;;
    meshoptimizer)
        build_cmake meshoptimizer "$src" -DMESHOPT_BUILD_SHARED_LIBS=OFF -DMESHOPT_BUILD_DEMO=OFF \
            -DMESHOPT_BUILD_GLTFPACK=OFF
        ;;
    libdeflate)
        # Its Makefile builds the static library alone; installed as libdeflate.a beside its header.
        build="$deps/build/$system/libdeflate"
        rm -rf "$build"
        cp -a "$src" "$build"
        make -C "$build" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar CFLAGS="$flags" \
            libdeflatestatic.lib >/dev/null
        mkdir -p "$prefix/lib" "$prefix/include"
        cp "$build/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
        cp "$build/libdeflate.h" "$prefix/include/"
        ;;
    esac
    echo "$flags" >"$stamp"
done
