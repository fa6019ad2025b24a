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

# A picture of the editor window: on the display there is, or else on an Xvfb of its own.
snapshot=build/editor.png
host=(./build/host/vorpelix-host build/Vorpelix.so --snapshot "$snapshot")
if [ -n "${DISPLAY:-}" ]; then
  "${host[@]}" > /dev/null
elif command -v Xvfb > /dev/null; then
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$number_file" > /dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2> /dev/null; rm -f "$number_file"' EXIT
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$number_file")" "${host[@]}" > /dev/null
else
  snapshot=""
  echo "No X display and no Xvfb: no picture of the editor."
fi
if [ -n "$snapshot" ]; then echo "Editor snapshot written to $snapshot"; fi
