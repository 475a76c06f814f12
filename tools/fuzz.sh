#!/usr/bin/env bash
# Builds the libFuzzer target of the keyword-header image reader with clang in
# its own build folder and runs it for about a minute from the committed
# seeds. Exits non-zero on any crash, sanitizer report, timeout or excess memory.
#
#   bash tools/fuzz.sh            # ZEF_FUZZ_SECONDS=60 by default
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEF_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ZEF_FUZZ_SECONDS:-60}"

for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is not installed" >&2; exit 1; }
done
generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEF_BUILD_FUZZ=ON -DZEF_BUILD_TESTS=OFF -DZEF_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_dravo -j 2

# A fresh working corpus each run, so the committed seeds stay as they are.
corpus="$build/fuzz/corpus/dravo"
artifacts="$build/fuzz/artifacts"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
cp "$root"/tests/input/fuzz/seeds/* "$corpus"/

# Undefined behaviour must stop the run like any other finding.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

"$build/fuzz/input/fuzz_dravo" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
echo "fuzz: fuzz_dravo ran ${seconds} s from $(ls "$root"/tests/input/fuzz/seeds | wc -l) seeds without a finding"
