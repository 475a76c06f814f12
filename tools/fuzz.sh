#!/usr/bin/env bash
# Builds the libFuzzer targets of the keyword-header image reader, the HDF5
# scan reader and the TIFF reader with clang in its own build folder and runs
# each from its committed seeds: the image reader for about a minute, the
# TIFF reader for half that. Exits non-zero on any crash, sanitizer report,
# timeout or excess memory.
#
# The HDF5 reader hands the file to the HDF5 library, which has faults of its
# own on damaged files that no caller can prevent (reads through a damaged
# local heap, for one). Random runs find those sooner or later, so here the
# HDF5 target first replays the damaged files the reader must refuse, then
# makes a fixed number of runs from a fixed seed: a repeatable search (two
# runs of one build make the same inputs), so a finding is a change in this
# program, not luck. Its leaks inside the library, on files it gives up on,
# are not reported.
#
#   bash tools/fuzz.sh                     # ZEF_FUZZ_SECONDS=60 by default
#   ZEF_FUZZ_HDF5_SEED=7 ZEF_FUZZ_HDF5_RUNS=100000 bash tools/fuzz.sh
#                                          # a longer search, other inputs
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEF_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ZEF_FUZZ_SECONDS:-60}"
# The TIFF reader runs half as long: it shares the CI run's time.
container_seconds="${ZEF_FUZZ_CONTAINER_SECONDS:-$(( (seconds + 1) / 2 ))}"
hdf5_seed="${ZEF_FUZZ_HDF5_SEED:-1}"
hdf5_runs="${ZEF_FUZZ_HDF5_RUNS:-4000}"

for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is not installed" >&2; exit 1; }
done
generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEF_BUILD_FUZZ=ON -DZEF_BUILD_TESTS=OFF -DZEF_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_dravo fuzz_hdf5 fuzz_tiff -j 2

# Undefined behaviour must stop the run like any other finding.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# TARGET (its binary in the build folder) from the seeds in SEEDS; a fresh
# working corpus each run, so the committed seeds stay as they are.
fuzz() {
  local target=$1 binary=$2 seeds=$3 seconds=${4:-$seconds}
  local corpus="$build/fuzz/corpus/$target" artifacts="$build/fuzz/artifacts"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  cp "$seeds"/* "$corpus"/
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
  echo "fuzz: $target ran ${seconds} s from $(ls "$seeds" | wc -l) seeds without a finding"
}
fuzz fuzz_dravo "$build/fuzz/input/fuzz_dravo" "$root/tests/input/fuzz/seeds"

hdf5_binary="$build/fuzz/formats/fuzz_hdf5"
hdf5_corpus="$build/fuzz/corpus/fuzz_hdf5"
(
  export ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1"
  export LSAN_OPTIONS="suppressions=$root/tests/formats/fuzz/hdf5_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  "$hdf5_binary" -rss_limit_mb=2048 -timeout=10 "$root"/tests/formats/fuzz/hdf5_damaged/*
  rm -rf "$hdf5_corpus"
  mkdir -p "$hdf5_corpus" "$build/fuzz/artifacts"
  cp "$root"/tests/formats/fuzz/seeds/* "$hdf5_corpus"/
  "$hdf5_binary" -seed="$hdf5_seed" -runs="$hdf5_runs" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/fuzz/artifacts/" -print_final_stats=1 "$hdf5_corpus"
)
echo "fuzz: fuzz_hdf5 replayed $(ls "$root"/tests/formats/fuzz/hdf5_damaged | wc -l) damaged files and made" \
     "$hdf5_runs runs from seed $hdf5_seed without a finding"
fuzz fuzz_tiff "$build/fuzz/formats/fuzz_tiff" "$root/tests/formats/fuzz/tiff_seeds" "$container_seconds"
