#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz, and runs each one for SECONDS (default 60), two at a time, each reported as it
# ends. Each starts from its seed corpus in tests/fuzz/corpus/<target>/; what it learns stays in
# build/fuzz/corpus/.
# Any finding (a crash, a sanitizer report, a broken invariant, a timeout, running out of
# memory) fails the run; the input that caused it is saved in build/fuzz/findings/<target>/
# and printed as base64 (inputs are at most 4 KiB), with the one command that replays it, so
# that the log alone is enough to replay it on another machine.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]     (FUZZ_JOBS=N runs N targets at a time)
#        scripts/fuzz.sh --replay TARGET BASE64     builds, then runs TARGET once on the input
#                                                   under the run's limits; fails as the run did
#
# Runs use a fixed seed (FUZZ_SEED, default 1), so a run can be repeated; FUZZ_SEED=0 lets
# libFuzzer pick one for a wider search.
#
# The timeout is one input's wall time: a target that spends more than 10 s (limits below) on one
# input (fuzz_loopback: two requests to its server on 127.0.0.1) is a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
replaying=0
replay=""
if [ "${1:-}" = "--replay" ]; then
    [ $# -eq 3 ] || { echo "usage: scripts/fuzz.sh --replay TARGET BASE64" >&2; exit 2; }
    replaying=1
    replay=$3
    set -- 0 "$2"
fi
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-2}
seed=${FUZZ_SEED:-1}
build=build/fuzz

scripts/install-deps.sh clang-14 libclang-rt-14-dev llvm-14 cmake make pkg-config \
    libcurl4-openssl-dev libidn2-dev libgtest-dev libgmock-dev
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_BUILD_TESTS=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DVH_SANITIZE=address -DVH_BUILD_EXAMPLES=OFF >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
grep -q '^VH_HAVE_LIBFUZZER:INTERNAL=1' "$build/CMakeCache.txt" ||
    { echo "fuzz: clang-14 cannot link -fsanitize=fuzzer"; exit 1; }
cmake --build "$build" -j2 --target vh_fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in tests/fuzz/corpus/*/; do
        name=$(basename "$dir")
        [ -x "$build/tests/fuzz/$name" ] && targets+=("$name")
    done
fi

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}
# The limits of every run and every replay: one input's wall time, memory.
limits=(-timeout=10 -rss_limit_mb=2048)

if [ "$replaying" -eq 1 ]; then
    name=${targets[0]}
    [ -x "$build/tests/fuzz/$name" ] || { echo "fuzz: no target $name" >&2; exit 2; }
    input="$build/replay/$name.input"
    mkdir -p "$build/replay"
    base64 -d <<<"$replay" >"$input"
    echo "fuzz: replaying $(wc -c <"$input") bytes through $name"
    exec "$build/tests/fuzz/$name" "${limits[@]}" "$input"
fi

# Prints each input the log of a target says it saved: as base64, and the command that
# replays it from a fresh clone.
print_findings() {
    local name=$1 unit
    local units
    units=$(grep -o 'Test unit written to .*' "$build/logs/$name.log" | sed 's/^Test unit written to //')
    if [ -z "$units" ]; then
        echo "fuzz: $name: no input was saved (see the log)"
        return
    fi
    while IFS= read -r unit; do
        [ -f "$unit" ] || continue
        case "$(basename "$unit")" in slow-unit-*) continue ;; esac
        local encoded
        encoded=$(base64 -w0 "$unit")
        echo "fuzz: $name: input $(basename "$unit") ($(wc -c <"$unit") bytes, base64): $encoded"
        echo "fuzz: $name: replay: scripts/fuzz.sh --replay $name ${encoded:-\"\"}"
    done <<<"$units"
}

# Runs one target; its log goes to build/fuzz/logs/<target>.log.
run_one() {
    local name=$1
    local work="$root/$build/corpus/$name" findings="$root/$build/findings/$name"
    local dict=()
    [ -f "$root/tests/fuzz/$name.dict" ] && dict=(-dict="$root/tests/fuzz/$name.dict")
    mkdir -p "$work" "$findings" "$root/$build/logs"
    "$root/$build/tests/fuzz/$name" "$work" "$root/tests/fuzz/corpus/$name" "${dict[@]}" \
        -max_total_time="$seconds" -seed="$seed" "${limits[@]}" -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$root/$build/logs/$name.log" 2>&1
}

# Reports one target as it ends: how many inputs it ran and for how long, or its finding.
report() {
    local name=$1 status=$2 took=$3 runs
    local where="[$finished/${#targets[@]}] $name"
    if [ "$status" -eq 0 ]; then
        runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$name.log" |
            awk '{print $2}' || true)
        echo "fuzz: $where: ${runs:-?} runs in ${took}s, no finding"
    else
        failed+=("$name")
        echo "fuzz: $where: FINDING after ${took}s (log: $build/logs/$name.log)"
        grep -E 'ERROR|invariant broken|runtime error|Test unit written' \
            "$build/logs/$name.log" | head -20 || true
        print_findings "$name"
    fi
}

echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
start=$(date +%s)
declare -A names=() began=()
failed=()
next=0
finished=0
while [ "$finished" -lt ${#targets[@]} ]; do
    while [ "$next" -lt ${#targets[@]} ] && [ ${#names[@]} -lt "$jobs" ]; do
        run_one "${targets[$next]}" &
        names[$!]=${targets[$next]}
        began[$!]=$(date +%s)
        next=$((next + 1))
    done
    pid=""
    status=0
    wait -n -p pid "${!names[@]}" || status=$?
    [ -n "$pid" ] || { echo "fuzz: lost track of the running targets" >&2; exit 1; }
    finished=$((finished + 1))
    report "${names[$pid]}" "$status" $(($(date +%s) - began[$pid]))
    unset "names[$pid]"
done
echo "fuzz: ${#targets[@]} targets for ${seconds}s each took $(( $(date +%s) - start ))s"
[ ${#failed[@]} -eq 0 ] || echo "fuzz: findings in ${failed[*]}"
echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
