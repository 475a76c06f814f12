#!/usr/bin/env bash
# Half acquisition against a centred scan of the same object: a 360-degree
# scan of BINS pixels (default 256) with the axis at 10 % of the line,
# reconstructed with HALF_ACQUISITION = YES over the doubled disc, and the
# same phantom (same voxels, same true volume) scanned over 180 degrees on a
# line as wide as the joined one, with the axis at the same place of it and
# the same angle step. Prints zef_compare's figures of both and the ratio of
# their mean absolute errors, which must be at most 1.5.
#
#   bash bench/half_acquisition_quality.sh [BINS]
set -euo pipefail
cd "$(dirname "$0")/.."
bins=${1:-256}
if [ -z "${ZEF_NO_BUILD:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j 2 --target zef_darez zef_phantom zef_compare >/dev/null
fi
bin=$PWD/build/release
root=$PWD/build/half-acquisition-bench
rm -rf "$root"
mkdir -p "$root"
axis=$(awk -v b="$bins" 'BEGIN {printf "%.1f", 0.1 * b}')
projections=$((bins * 3))
"$bin/tools/phantom/zef_phantom" --out "$root/half" --bins "$bins" --slices 4 --projections $projections \
  --range 360 --axis "$axis" --half-acquisition >/dev/null
# The joined line: W + ceil(W - 2A) bins, its axis at A + ceil(W - 2A).
read -r joined joined_axis < <(awk -v b="$bins" -v a="$axis" \
  'BEGIN {e = b - 2 * a; c = int(e); if (c < e) c++; printf "%d %.1f\n", b + c, a + c}')
"$bin/tools/phantom/zef_phantom" --out "$root/centred" --bins "$joined" --slices 4 \
  --projections $((projections / 2)) --range 180 --axis "$joined_axis" >/dev/null
cmp -s "$root/half/truth.raw" "$root/centred/truth.raw" || { echo "the two true volumes differ"; exit 1; }
for set in half centred; do
  (cd "$root/$set" && "$bin/src/driver/zef_darez" params.par >run.log && "$bin/tools/phantom/zef_compare" volume.raw truth.raw >compare.log)
done
echo "half acquisition: $bins bins, axis $axis, $projections projections over 360 degrees (joined: $joined bins, axis $joined_axis)"
head -3 "$root/half/compare.log"
echo "centred: $joined bins, axis $joined_axis, $((projections / 2)) projections over 180 degrees"
head -3 "$root/centred/compare.log"
half=$(awk '/Mean absolute error/ {print $4}' "$root/half/compare.log")
centred=$(awk '/Mean absolute error/ {print $4}' "$root/centred/compare.log")
awk -v h="$half" -v c="$centred" 'BEGIN {r = h / c; printf "ratio of mean absolute errors: %.3f (at most 1.5)\n", r; exit !(r <= 1.5)}'
