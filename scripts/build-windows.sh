#!/usr/bin/env bash
# Builds the Windows program on Debian and proves it: installs the cross tools (as root, on a fresh machine),
# builds the libraries without a mingw package from Debian's source packages (scripts/deps.sh windows),
# cross-builds a static build-windows/velouran.exe and velouran-report.exe with the sample generator and the
# tests, checks that the programs import only the system's own DLLs, runs every test under wine, then converts
# the samples and a tree of damaged resources with the Linux and the Windows program, writes each tree's report
# with its system's velouran-report, and compares every output.
#
#   scripts/build-windows.sh
#
# Set VELOURAN_JOBS to limit parallel build and test jobs (default: the number of processors).
# Exits non-zero when a step fails, a test fails, the program imports another DLL, or an output differs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${VELOURAN_JOBS:-$(nproc)}"
out="$root/build-windows"

# --- Tools -------------------------------------------------------------------------------------------------------
# The Linux build's packages and the cross tools.
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest
# libsquish, meshoptimizer and libdeflate have no mingw package: built statically from Debian's source packages.
bash "$root/scripts/deps.sh" windows

# Wine: a prefix of its own in the build tree, no debug output, no prompts to install .NET or a browser engine,
# and no display, so that a message box returns at once instead of waiting for a click.
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

# --- Cross build -------------------------------------------------------------------------------------------------
mkdir -p "$out"
# Test discovery runs the test program under wine while building: set the prefix up first, once.
wine wineboot --init >/dev/null 2>&1
wineserver -w
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$jobs"

# --- Imports: only DLLs every Windows system has ------------------------------------------------------------------
# A run under wine cannot show a missing DLL (wine ships its own zlib1.dll), so read the import table.
allowed=" kernel32.dll user32.dll msvcrt.dll advapi32.dll gdi32.dll shell32.dll ole32.dll "
for exe in velouran.exe velouran-report.exe; do
    imports="$(x86_64-w64-mingw32-objdump -p "$out/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')"
    echo "$exe imports:" $imports
    for dll in $imports; do
        lower="$(echo "$dll" | tr '[:upper:]' '[:lower:]')"
        if [[ "$allowed" != *" $lower "* ]]; then
            echo "build-windows: $exe needs $dll, which is not part of Windows" >&2
            exit 1
        fi
    done
done

# --- Tests under wine (ctest runs them through the toolchain's emulator) -----------------------------------------
# A test process that wine fails to start under heavy parallel load ends at once with no output (seen once in
# about ten runs); such a test gets one more run. A test that fails twice fails the script.
(cd "$out" && ctest -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2)

# --- Outputs: Linux and Windows program on the same trees ---------------------------------------------------------
bash "$root/scripts/build.sh" build
linux_exe="$root/build/velouran"
work="$(mktemp -d /tmp/velouran-windows.XXXXXX)"
trap 'stop_wine; rm -rf "$work"' EXIT
mkdir -p "$work/trees/samples" "$work/trees/damaged"
"$root/build/tools/make_samples" "$work/trees/samples" >/dev/null
cp "$root/samples/GeneralSettings.ini" "$root/samples/col_gen_materials.dat" "$work/trees/samples/"
"$root/build/tools/make_damaged_tree" "$work/trees/damaged" >/dev/null
cp "$root/samples/col_gen_materials.dat" "$work/trees/damaged/"
# Writer errors and vehicle notices as standard-error lines on both systems (the key changes nothing on Linux);
# the damaged tree keeps every other default.
sed -i 's/^bShowMessageBoxes = 1/bShowMessageBoxes = 0/' "$work/trees/samples/GeneralSettings.ini"
grep -q '^bShowMessageBoxes = 0' "$work/trees/samples/GeneralSettings.ini"
printf '[GENRL]\nbShowMessageBoxes = 0\n' >"$work/trees/damaged/GeneralSettings.ini"

run="$work/run" # every run converts a fresh copy at this one path
# Converts tree $1 with the program given by the rest of the arguments; the outcome goes to $work/<system>.*.
convert_tree() {
    local tree="$1" system="$2"
    shift 2
    rm -rf "$run"
    cp -a "$work/trees/$tree" "$run"
    local code=0
    (cd "$run" && printf '\n' | "$@" >"$work/$system.stdout" 2>"$work/$system.stderr") || code=$?
    echo "$code" >"$work/$system.exit"
    mv "$run" "$work/$system.tree"
}

# The Windows forms of text: CR LF becomes LF, and the run folder's Windows path (drive, backslashes) its Linux
# path. Everything else must be equal byte for byte.
mkdir "$run"
windows_run_path="$(winepath -w "$run")"
rmdir "$run"
to_linux_text() {
    WIN_PATH="$windows_run_path" LINUX_PATH="$run" perl -0777 -pe '
        s/\r\n/\n/g;
        s{\Q$ENV{WIN_PATH}\E([^\s"]*)}{ my $rest = $1; $rest =~ tr{\\}{/}; "$ENV{LINUX_PATH}$rest" }ge;
    ' "$1"
}

status=0
for tree in samples damaged; do
    convert_tree "$tree" linux "$linux_exe"
    convert_tree "$tree" windows wine "$out/velouran.exe"
    # Each system's velouran-report on its own converted tree: the pages and images must be the same bytes.
    (cd "$work/linux.tree" && "$root/build/velouran-report" >/dev/null)
    (cd "$work/windows.tree" && wine "$out/velouran-report.exe" >/dev/null 2>&1)
    differences=()
    for f in exit stdout stderr; do
        if [ "$f" = exit ]; then
            cmp -s "$work/linux.$f" "$work/windows.$f" || differences+=("exit code")
        else
            cmp -s "$work/linux.$f" <(to_linux_text "$work/windows.$f") || differences+=("$f")
        fi
    done
    list_linux="$(cd "$work/linux.tree" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort)"
    list_windows="$(cd "$work/windows.tree" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort)"
    if [ "$list_linux" != "$list_windows" ]; then
        differences+=("the file lists")
    fi
    files=0
    while IFS= read -r -d '' f; do
        files=$((files + 1))
        case "$f" in
        log.txt | */log.txt | mat.mtl | */mat.mtl | *.obj)
            # Text files: CR LF on Windows (and nothing else that differs).
            cmp -s "$work/linux.tree/$f" <(to_linux_text "$work/windows.tree/$f") || differences+=("$f")
            ;;
        *)
            cmp -s "$work/linux.tree/$f" "$work/windows.tree/$f" 2>/dev/null || differences+=("$f")
            ;;
        esac
    done < <(cd "$work/linux.tree" && find . -type f -printf '%P\0' | LC_ALL=C sort -z)
    if [ "${#differences[@]}" -eq 0 ]; then
        echo "build-windows: $tree: Linux and Windows outputs equal ($files files, exit code, stdout, stderr)"
    else
        echo "build-windows: $tree: Linux and Windows differ in: ${differences[*]}" >&2
        # The start of each differing console text, so that a failed run can be told apart (a crash, a message).
        echo "build-windows: exit codes: Linux $(cat "$work/linux.exit"), Windows $(cat "$work/windows.exit")" >&2
        for f in stdout stderr; do
            diff "$work/linux.$f" <(to_linux_text "$work/windows.$f") | head -n 40 >&2 || true
        done
        status=1
    fi
    rm -rf "$work/linux".* "$work/windows".*
done
exit "$status"
