#!/usr/bin/env bash
# Compares two builds of the converter: both run on the same input trees and must give the same exit code,
# standard output, standard error, log.txt and files, byte for byte.
#
#   scripts/compare-builds.sh OLD_EXE NEW_EXE
#
# Trees: the bundled samples (written by the sample generator of the NEW build, with the sample settings and
# collision rules beside them) and a tree of damaged resources from a fixed seed (make_damaged_tree). Each tree
# is converted with its own settings, then with them and the opt-in keys (bConvertUnreadableTextures,
# bFitLargeCollision, bWriteReport) explicitly 0, then with most switches on, then with them on and collision
# optimisation off, and then with some of these at several iThreads values. Every run starts from a fresh copy of
# the tree at the same absolute path, with "\n" on standard input.
# The generators are taken from tools/ beside NEW_EXE; set VELOURAN_TOOLS_DIR to use others.
# Prints the first difference of every run that differs; exits 0 only when all runs are equal. A change to what an
# opt-in key does shows in the samples tree's own-settings runs alone (the example settings turn the keys on).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 OLD_EXE NEW_EXE" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
old_exe="$(absolute "$1")"
new_exe="$(absolute "$2")"
tools_dir="${VELOURAN_TOOLS_DIR:-$(dirname "$new_exe")/tools}"
for exe in "$old_exe" "$new_exe" "$tools_dir/make_samples" "$tools_dir/make_damaged_tree"; do
    if [ ! -x "$exe" ]; then
        echo "compare-builds: $exe is not an executable" >&2
        exit 2
    fi
done

work="$(mktemp -d /tmp/velouran-compare.XXXXXX)"
trap 'rm -rf "$work"' EXIT
trees="$work/trees"
run="$work/run"
results="$work/results"
mkdir -p "$trees/samples" "$trees/damaged" "$work/settings" "$results"

"$tools_dir/make_samples" "$trees/samples" >/dev/null
cp "$root/samples/GeneralSettings.ini" "$root/samples/col_gen_materials.dat" "$trees/samples/"
"$tools_dir/make_damaged_tree" "$trees/damaged"
cp "$root/samples/col_gen_materials.dat" "$trees/damaged/"

cat >"$work/settings/switches.ini" <<'EOF'
[GENRL]
bEnableLog = 1
bHashedFileNames = 1
iLodLevel = 1
fScaleMultiplier = 1.5
iAnisotropyLevel = 4
iBaseTextureLevel = 1
bExtendTextureName = 1
bExportSkeleton = 1
bExportNormalMap = 1
bGenerateDPForDynamicObjects = 1
bGenerateNPForDynamicObjects = 1
iPrelightSunColorR = 200
bGenerateCollision = 1
iCollisionModelLighting = 128
bOptimizeCollisionMesh = 1
bGenerateCollisionAABBTree = 1
bSkipLargeCol = 1
bFitLargeCollision = 0
bGenerateBreakableModel = 1
iFirstUVChannel = 1
iSecondUVChannel = 0
bExportAsVehicle = 1
EOF
sed -e 's/^bOptimizeCollisionMesh = 1/bOptimizeCollisionMesh = 0/' \
    -e 's/^bGenerateCollisionAABBTree = 1/bGenerateCollisionAABBTree = 0/' \
    -e 's/^bSkipLargeCol = 1/bSkipLargeCol = 0/' \
    "$work/settings/switches.ini" >"$work/settings/unoptimised.ini"

# The opt-in keys that change output by design; the example settings turn them on.
opt_in_keys=(bConvertUnreadableTextures bFitLargeCollision bWriteReport)
# Prints settings file $1 (none: an empty [GENRL] section) with every opt-in key set to 0.
keys_off() {
    local text="[GENRL]" key
    [ -f "$1" ] && text="$(cat "$1")"
    for key in "${opt_in_keys[@]}"; do
        if grep -qi "^$key[[:space:]]*=" <<<"$text"; then
            text="$(sed "s/^$key[[:space:]]*=.*/$key = 0/I" <<<"$text")"
        else
            # The first value of a key wins: set it right below the section line.
            text="$(sed "0,/^\[GENRL\]/I s//&\n$key = 0/" <<<"$text")"
        fi
    done
    printf '%s\n' "$text"
}

# Runs exe on a fresh copy of tree $1 with settings variant $2 and moves the outcome to $3.
convert_tree() {
    local tree="$1" variant="$2" exe="$3" dest="$4"
    rm -rf "$run"
    cp -a "$trees/$tree" "$run"
    # A variant "<settings>+<N>" is those settings with iThreads = N added.
    local settings="${variant%%+*}"
    if [ "$settings" = keysoff ]; then
        keys_off "$trees/$tree/GeneralSettings.ini" >"$run/GeneralSettings.ini"
    elif [ "$settings" != own ]; then
        cp "$work/settings/$settings.ini" "$run/GeneralSettings.ini"
    fi
    if [ "$settings" != "$variant" ]; then
        printf '\niThreads = %s\n' "${variant#*+}" >>"$run/GeneralSettings.ini"
    fi
    local code=0
    (cd "$run" && printf '\n' | timeout 600 "$exe" >"$dest.stdout" 2>"$dest.stderr") || code=$?
    echo "$code" >"$dest.exit"
    mv "$run" "$dest.tree"
}

# Prints where two files first differ ("byte offset N", counted from 0); nothing when they are equal.
first_difference() {
    local out
    if out="$(cmp -- "$1" "$2" 2>&1)"; then
        return 1
    fi
    case "$out" in
    *"differ: byte "*)
        local byte="${out#*differ: byte }"
        byte="${byte%%,*}"
        echo "byte offset $((byte - 1))"
        ;;
    *"EOF on "*)
        # cmp: "EOF on FILE after byte N" (or "... which is empty"): the shorter file ends at offset N.
        local shorter="old"
        case "$out" in *"EOF on $2"*) shorter="new" ;; esac
        local after=0
        case "$out" in *"after byte "*) after="${out##*after byte }"; after="${after%%[!0-9]*}" ;; esac
        echo "byte offset $after (the $shorter output ends there)"
        ;;
    *) echo "$out" ;;
    esac
    return 0
}

# Compares the outcome of the old and the new run of one tree; prints the first difference.
compare_runs() {
    local label="$1" a="$2" b="$3" where
    if [ "$(cat "$a.exit")" != "$(cat "$b.exit")" ]; then
        echo "$label: exit code: old $(cat "$a.exit"), new $(cat "$b.exit")"
        return 1
    fi
    local stream
    for stream in stdout stderr; do
        if where="$(first_difference "$a.$stream" "$b.$stream")"; then
            echo "$label: $stream: $where"
            return 1
        fi
    done
    if [ -f "$a.tree/log.txt" ] && [ -f "$b.tree/log.txt" ] &&
        where="$(first_difference "$a.tree/log.txt" "$b.tree/log.txt")"; then
        echo "$label: log.txt: $where"
        return 1
    fi
    # Entries as "<type> <path>", type f (file), d (directory) or another letter of find -printf %y.
    local list_a list_b
    list_a="$(cd "$a.tree" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort)"
    list_b="$(cd "$b.tree" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort)"
    if [ "$list_a" != "$list_b" ]; then
        local only
        only="$(LC_ALL=C comm -23 <(echo "$list_a") <(echo "$list_b") | head -n 1)"
        if [ -n "$only" ]; then
            echo "$label: only the old run has ${only#? } (${only%% *})"
        else
            only="$(LC_ALL=C comm -13 <(echo "$list_a") <(echo "$list_b") | head -n 1)"
            echo "$label: only the new run has ${only#? } (${only%% *})"
        fi
        return 1
    fi
    # One pass over both trees finds the differing files; the first in name order is shown.
    local differing
    differing="$(LC_ALL=C diff -rq "$a.tree" "$b.tree" | sed -n "s|^Files $a.tree/\(.*\) and $b.tree/.* differ\$|\1|p" |
        LC_ALL=C sort | head -n 1)" || true
    if [ -n "$differing" ]; then
        where="$(first_difference "$a.tree/$differing" "$b.tree/$differing")" || true
        echo "$label: $differing: $where"
        return 1
    fi
    return 0
}

status=0
runs=0
for tree in samples damaged; do
    for variant in own keysoff switches unoptimised own+1 own+2 switches+8 own+15 unoptimised+3; do
        label="$tree tree, $variant settings"
        convert_tree "$tree" "$variant" "$old_exe" "$results/old"
        convert_tree "$tree" "$variant" "$new_exe" "$results/new"
        runs=$((runs + 1))
        if ! compare_runs "$label" "$results/old" "$results/new"; then
            status=1
        fi
        rm -rf "$results/old".* "$results/new".*
    done
done
if [ "$status" -eq 0 ]; then
    echo "compare-builds: no difference in $runs runs"
else
    echo "compare-builds: the builds differ"
fi
exit "$status"
