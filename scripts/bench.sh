#!/usr/bin/env bash
# The benchmark table: the program beside a peer terminal program (dialog with
# an input box), both measured through a pseudo-terminal in one run, with the
# targets printed beside the figures. Never fails on a figure.
#   scripts/bench.sh [--idle S] [--ticker S] [--saver shift|real|off] [--saver-seconds S]
# --idle: how long both wait for a key (default 60); --ticker: how long the
# praise ticker is measured (10); --saver shift (default) starts the program
# with its clocks jumping 190 s ahead after 5 s, so the screen saver starts
# after 20 s; real waits the real 200 s; off skips it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAL_BUILD:-$top/build}"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DKAL_WERROR=ON >/dev/null
log="$build/bench-build.log"
if ! { cmake --build "$build" --target kalviren manualfile kalpty &&
       cmake -S "$top/bench/peer_figures" -B "$build/peer_figures" -G Ninja -DKAL_BUILD="$build" &&
       cmake --build "$build/peer_figures"; } >"$log" 2>&1; then
  tail -30 "$log"
  echo "the benchmark programs did not build (log: $log)"
  exit 1
fi

if ! command -v dialog >/dev/null; then
  echo "dialog is missing: apt-get install dialog (scripts/deps.sh installs it)"
  exit 0
fi
echo "KALVIREN beside dialog --inputbox, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) cores, $(uname -r)"
echo "through a pseudo-terminal and libvterm, TERM=xterm-256color, 80 x 25"
"$build/peer_figures/peer_figures" --shim "$build/peer_figures/libpeer_timeshift.so" "$@" ||
  echo "(some figures could not be measured; see the problems above)"
exit 0
