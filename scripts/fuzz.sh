#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, fuzzer coverage in every
# product library) into build-fuzz and runs each of them.
#
#   scripts/fuzz.sh [SECONDS]   each target mutates for SECONDS (default 60) from the committed corpus; what it
#                               finds new is kept in build-fuzz/corpus/<target>, crashes in build-fuzz/findings
#   scripts/fuzz.sh --ci        deterministic: a fixed -seed and -runs over the committed corpus and the
#                               regression cases, so a run fails only on what the tree itself does
#
# FUZZ_BUILD_DIR chooses another build folder, FUZZ_BUILD_JOBS the build's parallel jobs (default 6).
# Any finding (crash, sanitizer report, leak, timeout, out-of-memory) ends the script with a failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=time
seconds=60
if [ "${1:-}" = "--ci" ]; then
    mode=ci
elif [ -n "${1:-}" ]; then
    seconds="$1"
fi
jobs="${FUZZ_BUILD_JOBS:-6}"

if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        bash "$root/scripts/setup.sh" clang libclang-rt-14-dev
    else
        echo "fuzz.sh: needs clang and libclang-rt-14-dev" >&2
        exit 2
    fi
fi

build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
bash "$root/scripts/deps.sh" linux
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOURAN_FUZZ=ON -DVELOURAN_CHECK_BOUNDS=ON ${VELOURAN_CMAKE_ARGS:-} \
    -DVELOURAN_TESTS=OFF -DVELOURAN_TOOLS=ON >/dev/null
targets=(loader ytd ydr ydd yft report)
cmake --build "$build" -j "$jobs" --target fuzz_inflate_diff make_fuzz_seeds \
    $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

corpus="$root/tests/fuzz/corpus"
regressions="$root/tests/fuzz/regressions"
findings="$build/findings"
mkdir -p "$findings"
common=(-rss_limit_mb=2048 -timeout=10 -malloc_limit_mb=2048 -print_final_stats=1)
failed=0
run() {
    local name="$1"
    shift
    local log="$findings/$name.log"
    if ! "$build/tests/fuzz/$name" "${common[@]}" -artifact_prefix="$findings/$name-" "$@" >"$log" 2>&1; then
        echo "fuzz.sh: $name found a fault (see $log):" >&2
        grep -E "ERROR|SUMMARY|runtime error" "$log" | head -5 >&2 || true
        failed=1
    else
        echo "$name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions"
    fi
}

for t in "${targets[@]}"; do
    sources=("$corpus/$t")
    [ -d "$regressions/$t" ] && sources+=("$regressions/$t")
    if [ "$mode" = ci ]; then
        # A scratch copy: the committed corpus is read, never grown.
        scratch="$(mktemp -d)"
        run "fuzz_$t" -seed=1 -runs=20000 "$scratch" "${sources[@]}"
        rm -rf "$scratch"
    else
        mkdir -p "$build/corpus/$t"
        run "fuzz_$t" -max_total_time="$seconds" "$build/corpus/$t" "${sources[@]}"
    fi
done
# The two inflate paths over the loader's corpus and the streams they are known to treat differently.
if [ "$mode" = ci ]; then
    scratch="$(mktemp -d)"
    run fuzz_inflate_diff -seed=1 -runs=20000 "$scratch" "$corpus/loader" "$root/tests/fuzz/inflate_diff_regressions"
    rm -rf "$scratch"
else
    mkdir -p "$build/corpus/inflate_diff"
    run fuzz_inflate_diff -max_total_time="$seconds" "$build/corpus/inflate_diff" "$corpus/loader" \
        "$root/tests/fuzz/inflate_diff_regressions"
fi
exit "$failed"
