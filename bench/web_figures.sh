#!/usr/bin/env bash
# Figures of the browser front end beside the terminal's: memory of a session,
# bytes on the wire, key to canvas in Chromium (bench/web_figures/web_figures.js).
#   bench/web_figures.sh [build-directory] [--keys N] [--sessions N]
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
[ $# -gt 0 ] && shift
if ! command -v node >/dev/null || [ ! -d "$top/tests/browser/node_modules" ]; then
  echo "not measured: node or playwright-core is missing (scripts/deps.sh installs them)"
  exit 0
fi
if ! cmake --build "$build" --target kalviren-web kalviren manualfile >/dev/null 2>&1; then
  echo "not measured: kalviren-web did not build"
  exit 0
fi
KAL_BUILD_DIR="$build" node "$top/bench/web_figures/web_figures.js" "$@" ||
  echo "(the browser figures did not finish)"
exit 0
