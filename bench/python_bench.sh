#!/usr/bin/env bash
# The Python module against the program on the same data set: 1024 bins, 720
# projections, 64 slices of 1024 x 1024 voxels (16-bit projections in the
# page cache, linear interpolation, the default ramp of the phantom: RAMLAK).
# Each configuration is run REPEAT times (default 3) and the fastest kept.
#   - the program: zef_darez params.par -THREADS n
#   - the module, the same work: zef.read_projections + zef.reconstruct
#   - the module from sinograms in memory: zef.reconstruct alone
# Fails when the module's run takes more than 1.05 times the program's, or
# when its volume is not the program's byte for byte. Also prints the peak
# memory one reconstruct call adds beyond its input, against its bound: the
# output, the work block of up to 64 MiB (at least 4 sinograms), two slices,
# and the program's own per-call memory (three slices and 2 MiB per thread,
# plus 72 MiB).
#
#   bash bench/python_bench.sh [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target zef_darez zef_phantom zef_python >/dev/null
bin=$PWD/build/release
folder=$PWD/build/python-bench/1024
repeat=${REPEAT:-3}
threads=${1:-$(nproc 2>/dev/null || echo 2)}
python=/usr/bin/python3

if [ ! -f "$folder/params.par" ]; then
  rm -rf "$folder"
  "$bin/tools/phantom/zef_phantom" --out "$folder" --bins 1024 --slices 64 --projections 720 --no-truth >/dev/null
  sed -i "s/^START_VOXEL_1 = .*/START_VOXEL_1 = 1/; s/^START_VOXEL_2 = .*/START_VOXEL_2 = 1/;
          s/^END_VOXEL_1 = .*/END_VOXEL_1 = 1024/; s/^END_VOXEL_2 = .*/END_VOXEL_2 = 1024/;
          s/^SINOGRAM_MEGABYTES = .*/SINOGRAM_MEGABYTES = 800/" "$folder/params.par"
fi

best=""
for ((i = 0; i < repeat; i++)); do
  start=$(date +%s.%N)
  (cd "$folder" && "$bin/src/driver/zef_darez" params.par -THREADS "$threads" >run.log)
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$t; fi
done

read -r module extra output same < <(PYTHONPATH="$bin/python" "$python" bench/python_bench.py "$folder" files "$repeat" "$threads")
read -r memory _ _ same_memory < <(PYTHONPATH="$bin/python" "$python" bench/python_bench.py "$folder" memory "$repeat" "$threads")
ratio=$(awk -v a="$module" -v b="$best" 'BEGIN {printf "%.3f", a / b}')
slice_mib=4
bound=$(awk -v o="$output" -v t="$threads" -v s="$slice_mib" 'BEGIN {printf "%.1f", o + 64 + 2 * s + 3 * s + 2 * t + 72}')
printf '%-34s %8s %7s\n' run seconds ratio
printf '%-34s %8s %7s\n' "zef_darez ($threads threads)" "$best" 1.000
printf '%-34s %8s %7s  %s\n' "read_projections + reconstruct" "$module" "$ratio" "$same"
printf '%-34s %8s %7s  %s\n' "reconstruct from memory" "$memory" \
  "$(awk -v a="$memory" -v b="$best" 'BEGIN {printf "%.3f", a / b}')" "$same_memory"
printf 'peak memory of one reconstruct call beyond its input: %s MiB (output %s MiB, bound %s MiB)\n' \
  "$extra" "$output" "$bound"

status=0
awk -v r="$ratio" 'BEGIN {exit !(r <= 1.05)}' || { echo "FAIL: the module takes $ratio times the program's time"; status=1; }
[ "$same" = identical ] && [ "$same_memory" = identical ] || { echo "FAIL: the module's volume differs"; status=1; }
awk -v e="$extra" -v b="$bound" 'BEGIN {exit !(e <= b)}' || { echo "FAIL: peak memory beyond the bound"; status=1; }
exit "$status"
