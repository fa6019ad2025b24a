#!/usr/bin/env bash
# Installs what Vorpelix needs, builds it and renders a lo-fi demo through the built plug-in
# with the bundled host (any arguments go to the host instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc)"
# With no arguments: the built-in test signal through a lo-fi setting, into build/vorpelix-demo.wav.
if [ $# -eq 0 ]; then
  set -- --demo --out build/vorpelix-demo.wav \
    --set s.rate=0.25 --set bits=0.5 --set LinIntrp=1 --set Constant=0
fi
./build/host/vorpelix-host build/Vorpelix.so "$@"
