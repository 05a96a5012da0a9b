#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev ncurses-term libcairo2-dev libfreetype-dev fonts-dejavu-core
  libsdl2-dev zlib1g-dev console-data libsodium-dev libboost-dev
  libgtest-dev libbenchmark-dev
  libvterm-dev poppler-utils python3
  clang libclang-rt-14-dev
  dialog locales xvfb
  dpkg-dev file lintian appstream desktop-file-utils librsvg2-bin man-db
  systemd nginx-light openssl
  chromium
)
# The browser tests run on the machine's Node.js where it has one (node 20 or
# later for playwright-core); Debian's own otherwise.
command -v node >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# playwright-core for the browser tests, from the npm registry as the lock file
# pins it; it drives the chromium above and downloads no browser of its own.
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [ -f "$browser_tests/package-lock.json" ] && [ ! -d "$browser_tests/node_modules" ]; then
  (cd "$browser_tests" && npm ci --no-audit --no-fund)
fi
