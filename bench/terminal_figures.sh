#!/usr/bin/env bash
# Prints figures of the terminal front end, measured through a pseudo-terminal
# and a terminal emulator: time from the start to the menu, processor time while
# the menu waits (target below 0.1 % of one core), bytes sent for one typed
# character in the name field, peak memory. Figures only, no pass or fail.
#
#   bench/terminal_figures.sh [build-directory] [seconds the menu waits, default 60]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
seconds="${2:-60}"
cmake --build "$build" --target kal_terminal_figures kalviren manualfile >/dev/null
echo "Terminal front end ($(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) cores)"
"$build/tests/kal_terminal_figures" "$seconds"
