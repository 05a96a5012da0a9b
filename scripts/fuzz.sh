#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 15)
# over a copy of its seed corpus in fuzz/corpus/<target>. New inputs stay in
# the build folder; a crash leaves its input there and ends the script with 1.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-15}"
shift || true
build="${KAL_FUZZ_BUILD:-$top/build-fuzz}"

CXX=clang++ cmake -S "$top/fuzz" -B "$build" -G Ninja >/dev/null
cmake --build "$build"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

status=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  echo "== fuzz_$target, $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/fuzz_$target" "$work" "$top/fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" -print_final_stats=1 2>"$build/fuzz_$target.log"; then
    echo "fuzz_$target FAILED; input and log in $crashes and $build/fuzz_$target.log"
    tail -40 "$build/fuzz_$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz_$target.log" || true
  fi
done
exit $status
