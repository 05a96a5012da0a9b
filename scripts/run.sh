#!/usr/bin/env bash
# Installs what is missing, builds, and starts KALVIREN in this terminal.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target kalviren manualfile
cd "$top/build/bin"
exec ./kalviren "$@"
