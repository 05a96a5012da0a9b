#!/usr/bin/env bash
# Installs what is missing, builds, and writes the Debian package
# build/kalviren_VERSION_ARCH.deb; install it with
#   sudo apt install ./build/kalviren_*.deb
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
jobs="${KAL_JOBS:-$(nproc)}"
# The package's folders are compiled into the program, so the build must use them.
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$top/build" -j "$jobs"
rm -f "$top"/build/kalviren_*.deb
(cd "$top/build" && cpack -G DEB >/dev/null)
ls "$top"/build/kalviren_*.deb
