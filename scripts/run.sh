#!/usr/bin/env bash
# Installs what Vorpelix needs, builds it and runs the bundled host on the built plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc)"
./build/host/vorpelix-host build/Vorpelix.so "$@"
