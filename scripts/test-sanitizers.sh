#!/usr/bin/env bash
# Builds the Linux tree with sanitizers and runs its tests there:
#   build/asan  AddressSanitizer + UndefinedBehaviorSanitizer, every test; built without the
#               shared trust store
#   build/tsan  ThreadSanitizer, the multi-thread tests: those labelled "threads" and those
#               whose name holds "Thread" or "thread"
# Any sanitizer report fails the run, also one from a process whose exit code a test does
# not look at: reports go to files under build/<kind>/sanitizer-reports/, printed at the end.
#
# Usage: scripts/test-sanitizers.sh [address] [thread]     (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

scripts/install-deps.sh cmake make g++ pkg-config libcurl4-openssl-dev libidn2-dev libssl-dev \
    libgtest-dev libgmock-dev python3 openssl

# The functions below run where set -e does not apply (left of ||): each step checks itself.

# Prints and counts the reports a run left behind; fails when there is one.
check_reports() {
    local dir=$1
    local reports=()
    mapfile -t reports < <(find "$dir" -type f 2>/dev/null | sort)
    [ ${#reports[@]} -eq 0 ] && return 0
    for report in "${reports[@]}"; do
        echo "---- $report"
        head -60 "$report"
    done
    echo "sanitizers: ${#reports[@]} report(s) in $dir"
    return 1
}

run_address() {
    local build=build/asan reports="$root/build/asan/sanitizer-reports"
    # Without the shared trust store (VH_SHARED_TRUST_STORE=OFF): the other builds have it, so
    # the path where libcurl reads the trust store for each TLS connection is tested here.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_SANITIZE=address \
        -DVH_BUILD_TESTS=ON -DVH_BUILD_EXAMPLES=ON -DVH_SHARED_TRUST_STORE=OFF >/dev/null \
        || return 1
    cmake --build "$build" -j2 || return 1
    rm -rf "$reports" && mkdir -p "$reports"
    local status=0
    # verify_asan_link_order=0: the install test builds plain host programs that load the
    # instrumented library, so the runtime comes in with the library rather than first.
    ASAN_OPTIONS="verify_asan_link_order=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:log_path=$reports/asan" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
        ctest --test-dir "$build" --output-on-failure -j2 -LE windows || status=$?
    check_reports "$reports" || status=1
    return "$status"
}

run_thread() {
    local build=build/tsan reports="$root/build/tsan/sanitizer-reports"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_SANITIZE=thread \
        -DVH_BUILD_TESTS=ON -DVH_BUILD_EXAMPLES=OFF >/dev/null || return 1
    cmake --build "$build" -j2 || return 1
    rm -rf "$reports" && mkdir -p "$reports"
    # tests/tsan.supp: OpenSSL's own work on TLS sessions shared between threads, which
    # ThreadSanitizer cannot follow in a library not built for it.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp:log_path=$reports/tsan"
    local status=0 found=0 count
    # Labelled ones first, then those named for threads that carry no such label.
    for selection in labelled named; do
        local -a args=(-L threads)
        [ "$selection" = named ] && args=(-R '[Tt]hread' -LE 'threads|windows')
        count=$(ctest --test-dir "$build" -N "${args[@]}" | sed -n 's/^Total Tests: //p')
        [ "${count:-0}" -gt 0 ] || continue
        found=$((found + count))
        ctest --test-dir "$build" --output-on-failure -j2 "${args[@]}" || status=$?
    done
    [ "$found" -gt 0 ] || echo "sanitizers: no multi-thread tests are registered yet"
    unset TSAN_OPTIONS
    check_reports "$reports" || status=1
    return "$status"
}

failed=()
for kind in "${kinds[@]}"; do
    start=$(date +%s)
    case "$kind" in
        address) run_address || failed+=(address) ;;
        thread) run_thread || failed+=(thread) ;;
        *) echo "unknown sanitizer: $kind (address or thread)"; exit 2 ;;
    esac
    echo "sanitizers: $kind took $(( $(date +%s) - start ))s"
done
[ ${#failed[@]} -eq 0 ] || { echo "sanitizers: failed: ${failed[*]}"; exit 1; }
echo "sanitizers: ${kinds[*]} clean"
