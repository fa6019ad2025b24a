#!/usr/bin/env bash
# Builds Vorpelix and runs every test: under AddressSanitizer and UndefinedBehaviorSanitizer (all but
# the 4.4 GB render, label large), the thread tests under ThreadSanitizer, a minute of fuzzing, the
# Windows DLL cross-built with mingw-w64 with its tests under Wine, then everything in a plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

build build-asan -DVORPELIX_SANITIZE=address,undefined -DVORPELIX_BENCH=OFF
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -LE large

build build-tsan -DVORPELIX_SANITIZE=thread -DVORPELIX_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L thread --no-tests=error --timeout 600

# The fuzz target, built with clang's libFuzzer, seeded with the kept inputs of tests/fuzz/corpus.
# What it finds lands in build-fuzz/artifacts/; copy such a file into tests/fuzz/corpus to keep it
# as a regression case once it is fixed.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVORPELIX_FUZZ=ON -DVORPELIX_TESTS=OFF -DVORPELIX_BENCH=OFF \
  -DVORPELIX_SANITIZE=address,undefined > build-fuzz.configure.log 2>&1 || { cat build-fuzz.configure.log; exit 1; }
cmake --build build-fuzz -j "$jobs" --target vorpelix_fuzz
rm -rf build-fuzz/found && mkdir -p build-fuzz/found build-fuzz/artifacts
# The effect's start-up banner goes to standard error once per input: -close_fd_mask=2 keeps it out
# of the log while libFuzzer and the sanitizers still report. The closing statistics give the
# inputs run and the inputs per second (stat::average_exec_per_sec).
build-fuzz/tests/fuzz/vorpelix_fuzz -max_total_time=60 -close_fd_mask=2 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/found tests/fuzz/corpus

# The Windows DLL and its tests under Wine, in one Wine prefix and one Xvfb display for the run.
build build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
ctest --test-dir build-win --output-on-failure -j "$jobs" --no-tests=error --timeout 600

# Last, the plain build, whose CTest summary closes the run.
build build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
