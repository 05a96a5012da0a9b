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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
