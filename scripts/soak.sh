#!/usr/bin/env bash
# A long random walk through the whole program on the headless backend, built
# with AddressSanitizer and UndefinedBehaviorSanitizer:
#   scripts/soak.sh SEED STEPS [-v] [-e]
# The same seed walks the same way. On a failure it prints the seed, the last
# steps and the screen, and ends with 1. -v prints every step, -e starts
# without result files of earlier runs.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 SEED STEPS [-v] [-e]" >&2
  exit 2
fi
build="${KAL_SOAK_BUILD:-$top/build-soak}"
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$top" -B "$build" -G Ninja -DKAL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKAL_SANITIZE=ON -DKAL_BENCHMARKS=OFF -DKAL_WINDOW=OFF >/dev/null
cmake --build "$build" --target kal_soak >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/tests/kal_soak" "$@"
