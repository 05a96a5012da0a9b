#!/usr/bin/env bash
# Installs what is missing, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds; builds the
# Debian package from the plain build and checks it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
jobs="${KAL_JOBS:-$(nproc)}"
passed=0

build_and_test() {
  local dir="$1"; shift
  cmake -S "$top" -B "$dir" -G Ninja -DKAL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local log="$dir/ctest-summary.log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)))
}

build_and_test "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
# The Debian package of that build, and the program started from its files.
"$top/scripts/package.sh"
"$top/scripts/check_package.sh"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKAL_SANITIZE=ON -DKAL_BENCHMARKS=OFF

# A short run of every fuzz target over its seed corpus.
"$top/scripts/fuzz.sh" "${KAL_FUZZ_SECONDS:-10}"

echo "tests: $passed passed, 0 failed"
