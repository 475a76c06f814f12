#!/usr/bin/env bash
# Builds the program, its tests and benchmarks, runs every test, then builds
# and runs the tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a third time under ThreadSanitizer. The two sanitizer builds leave MPI
# out: they are also the proof that the program builds and passes its tests
# without it. They also leave the Python module out (an extension module
# under the sanitizers would need their runtimes preloaded into the
# interpreter): its tests (pytest, counted by CTest) run in the Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEF_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEF_WERROR=ON \
      -DZEF_SANITIZE=ON -DZEF_BUILD_BENCH=OFF -DZEF_WITH_MPI=OFF -DZEF_WITH_PYTHON=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEF_WERROR=ON \
      -DZEF_TSAN=ON -DZEF_BUILD_BENCH=OFF -DZEF_WITH_MPI=OFF -DZEF_WITH_PYTHON=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs"
