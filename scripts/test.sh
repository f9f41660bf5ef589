#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds, and runs the tests.
#   scripts/test.sh          everything: the Linux build and all its tests, the C# and Pascal
#                            hosts on it, a Release build of every Linux target, the sanitizer
#                            runs, fuzzing, the Windows DLL with its tests under Wine, and the
#                            release packages
#   scripts/test.sh --quick  the Linux build of what the unit, library, transport, host and proxy
#                            tests need, and those tests (without valgrind); nothing for Windows
#
# The run is a list of stages. Each is announced as it starts ("== [4/8] address sanitizer
# build and tests") and ends with its result and elapsed time; a table of all of them comes last.
# The first stage that fails stops the run: the table shows it and the stages left out, and
# the run exits with that stage's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

jobs=$(nproc)

# The stages' own steps, for those that are more than one command.
quick_build() {
  scripts/install-deps.sh cmake make g++ pkg-config libgtest-dev libgmock-dev \
    libcurl4-openssl-dev libidn2-dev zlib1g-dev libssl-dev python3 openssl groff-base man-db
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
  cmake --build build/linux -j"$jobs" --target vh_quick_tests
}
quick_tests() {
  ctest --test-dir build/linux --output-on-failure -j"$jobs" \
    -L '^(unit|library|transport|host|proxy)$' -LE valgrind
}
linux_tests() {
  scripts/install-deps.sh
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
  cmake --build build/linux -j"$jobs"
  ctest --test-dir build/linux --output-on-failure -j"$jobs"
}
# Every Linux target again as a user's Release build (-O3) with warnings as errors: some
# warnings appear only with the optimiser's view of the code.
release_tests() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
  cmake --build build/release -j"$jobs"
  ctest --test-dir build/release --output-on-failure -j"$jobs" \
    -L '^(unit|transport|host|proxy|hostile|arguments)$' -LE valgrind
}

# `stage TITLE COMMAND [ARGUMENT...]` adds a stage; they run in the order added.
titles=()
commands=()
stage() {
  titles+=("$1")
  shift
  commands+=("$(printf '%q ' "$@")")
}

if [ "$quick" -eq 1 ]; then
  stage "Linux build of the quick tests" quick_build
  stage "unit, library, transport and host tests" quick_tests
else
  stage "Linux build and tests" linux_tests
  stage "C# and Free Pascal hosts" scripts/test-hosts.sh build/linux/src/platform/linux
  stage "Release build and tests" release_tests
  stage "address sanitizer build and tests" scripts/test-sanitizers.sh address
  stage "thread sanitizer build and tests" scripts/test-sanitizers.sh thread
  stage "fuzzing, every target for 60 s" scripts/fuzz.sh 60
  stage "Windows DLL and tests under Wine" scripts/test-windows.sh
  stage "release packages" scripts/test-packages.sh
fi

# 75 -> "1m15s", 9 -> "9s".
elapsed() {
  if [ "$1" -ge 60 ]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

count=${#titles[@]}
results=()
times=()
status=0
run_start=$SECONDS
for i in "${!titles[@]}"; do
  label="[$((i + 1))/$count] ${titles[$i]}"
  if [ "$status" -ne 0 ]; then
    results+=("not run")
    times+=("")
    continue
  fi
  printf '\n== %s\n' "$label"
  start=$SECONDS
  # In a subshell of its own, outside any `||`, so that set -e holds inside the stage.
  set +e
  (
    set -e
    eval "${commands[$i]}"
  )
  status=$?
  set -e
  times+=("$(elapsed $((SECONDS - start)))")
  if [ "$status" -eq 0 ]; then
    results+=("passed")
    printf '== %s: passed in %s\n' "$label" "${times[$i]}"
  else
    results+=("FAILED")
    printf '== %s: FAILED (exit %d) after %s\n' "$label" "$status" "${times[$i]}"
  fi
done

width=5
for title in "${titles[@]}"; do
  [ ${#title} -le "$width" ] || width=${#title}
done
width=$((width + 7))
printf '\n== summary\n%-*s  %-7s  %7s\n' "$width" "stage" "result" "time"
for i in "${!titles[@]}"; do
  printf '%-*s  %-7s  %7s\n' "$width" "[$((i + 1))/$count] ${titles[$i]}" "${results[$i]}" \
    "${times[$i]}"
done
total=$(elapsed $((SECONDS - run_start)))
if [ "$status" -eq 0 ]; then
  printf '%-*s  %-7s  %7s\n' "$width" "all $count stages" "passed" "$total"
else
  printf '%-*s  %-7s  %7s\n' "$width" "the run" "FAILED" "$total"
fi
exit "$status"
