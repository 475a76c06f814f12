#!/usr/bin/env bash
# The gridding's alias terms (GRIDDING_ALIASES) against its accuracy and its
# speed.
#   - Accuracy: the phantoms of bench/program_bench.sh with their true volume
#     (1024 bins, 720 projections, 8 slices; with the argument "2048" also
#     2048 bins, 1500 projections, 4 slices; exact and with counting noise),
#     reconstructed on two threads by the direct method once and by the
#     gridding with each number of alias terms, and with 1.15 lines of
#     them and GRIDDING_SINC_POWER = 1.9 (shown as 1.15/1.9): the mean
#     absolute error against the truth, the RMS difference from the direct
#     method inside the disc as a share of the attenuation range, and the
#     10-90 % edge width (bench/gridding_quality.cpp).
#   - Speed: bench_gridding's time per slice for each on two threads,
#     beside the direct method's in the same run.
#
#   bash bench/gridding_aliases.sh [2048]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" \
  --target zef_darez zef_phantom gridding_quality bench_gridding >/dev/null
bin=$PWD/build/release
source bench/method_phantoms.sh
root=$PWD/build/program-bench
counts="0 0.5 1 1.15 1.5 2 4"

# The data set NAME in FOLDER (BINS, PROJECTIONS, SLICES, NOISE "--noise" or
# empty), shared with bench/program_bench.sh.
accuracy() {
  local name=$1 folder=$2 bins=$3 projections=$4 slices=$5 noise=$6
  method_phantom "$folder" "$bins" "$projections" "$slices" "$noise"
  cd "$folder"
  { cat params.par; echo; echo "RECONSTRUCTION_METHOD = DIRECT"; } >aliases.par
  "$bin/src/driver/zef_darez" aliases.par -THREADS 2 >run.log
  cp volume.raw aliases-direct.raw
  for setting in $counts 1.15/1.9; do
    # ALIASES, or ALIASES/SINC_POWER.
    local aliases=${setting%/*} power=""
    [ "$setting" != "$aliases" ] && power="GRIDDING_SINC_POWER = ${setting#*/}"
    { cat params.par; echo; echo "RECONSTRUCTION_METHOD = GRIDDING"; echo "GRIDDING_ALIASES = $aliases"; echo "$power"; } >aliases.par
    "$bin/src/driver/zef_darez" aliases.par -THREADS 2 >run.log
    printf '%-18s %-8s %s\n' "$name" "$setting" "$("$bin/bench/gridding_quality" truth.raw aliases-direct.raw volume.raw)"
  done
  rm -f aliases-direct.raw aliases.par
  cd - >/dev/null
}

echo "accuracy (two threads):"
each_method_phantom accuracy "${1:-}"

echo
echo "speed (bench_gridding, two threads, per slice):"
sizes="1024:720"
[ "${1:-}" = 2048 ] && sizes="$sizes 2048:1500"
for size in $sizes; do
  for aliases in $counts; do
    printf '%-5s %-6s %s\n' "${size%:*}" "$aliases" \
      "$("$bin/bench/bench_gridding" "${size%:*}" "${size#*:}" 2 1e-4 "$aliases" | grep '^plan')"
  done
done
