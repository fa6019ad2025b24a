#!/usr/bin/env bash
# Installs what building and testing Vorpelix needs on Debian 12 (sudo where not root).
set -euo pipefail
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libcairo2-dev libfontconfig-dev libx11-dev libxext-dev libxtst-dev libsndfile1-dev
  fonts-liberation xvfb x11-apps xdotool
  clang libclang-rt-14-dev
  ardour qtractor muse
  python3 googletest valgrind
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
