#!/usr/bin/env bash
# Builds the program and runs it on the example parameter file in demo_run/.
# Exits with the program's own exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target zef_darez

mkdir -p demo_run
cp examples/demo.par demo_run/
cd demo_run
set +e
../build/release/src/driver/zef_darez demo.par
code=$?
set -e
echo "zef_darez exit code: $code"
exit "$code"
