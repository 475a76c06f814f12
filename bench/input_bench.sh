#!/usr/bin/env bash
# Reading the same data set from the keyword-header image files, from one
# HDF5 file (DXchange and NXtomo, uncompressed, one projection per chunk),
# from numbered TIFF files (16-bit, LZW strips of three rows, as the phantom
# writes them) and from one multi-page TIFF file of those pages (joined by
# libtiff's tiffcp), side by side in one run: runs that only make sinograms (OUTPUT_RECONSTRUCTION
# = NO), so that the time is that of reading and correcting projections.
# Data set: 512 bins, 64 slices, 720 projections of 16 bits (files in the
# page cache), one pass (a budget of 64 MiB) and four passes (16 MiB). Each
# run is made REPEAT times (default 3) and the fastest is reported; fails
# when an HDF5 scan file takes more than 1.2 times the image files (the TIFF
# columns are for comparison: LZW costs its decoding).
#
#   bash bench/input_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j 2 --target zef_darez zef_phantom >/dev/null
bin=$PWD/build/release
folder=$PWD/build/input-bench
repeat=${REPEAT:-3}
if [ ! -f "$folder/params_stack.par" ]; then
  rm -rf "$folder"
  "$bin/tools/phantom/zef_phantom" --out "$folder" --bins 512 --slices 64 --projections 720 --no-truth --hdf5 \
    --tiff >/dev/null
  (
    cd "$folder"
    tiffcp proj_*.edf.tif stack.tif
    tiffcp flat.edf.tif stack_flats.tif
    tiffcp dark.edf.tif stack_darks.tif
    { cat params_dxchange.par
      printf 'INPUT_FILE = stack.tif\nINPUT_FLATS_FILE = stack_flats.tif\nINPUT_DARKS_FILE = stack_darks.tif\n'
      printf 'OUTPUT_FILE = volume_stack.raw\n'; } >params_stack.par
  )
fi
cd "$folder"
cat proj_* stack*.tif scan_*.h5 >/dev/null  # into the page cache

seconds() {
  local best=""
  for ((i = 0; i < repeat; i++)); do
    local start end t
    start=$(date +%s.%N)
    "$bin/src/driver/zef_darez" "$1" -THREADS "$2" >run.log
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$t; fi
  done
  echo "$best"
}

status=0
printf '%-7s %7s %6s %9s %10s %9s %7s %8s %7s %7s %7s %7s\n' budget threads passes images_s dxchange_s nxtomo_s tiff_s \
  stack_s dx/img nx/img tif/img stk/img
for budget in 64 16; do
  for threads in 1 2; do
    for p in params params_dxchange params_nxtomo params_tiff params_stack; do
      sed "s/^SINOGRAM_MEGABYTES = .*/SINOGRAM_MEGABYTES = $budget/; s/^OUTPUT_RECONSTRUCTION = .*/OUTPUT_RECONSTRUCTION = NO/" \
        "$p.par" >"bench_$p.par"
    done
    images=$(seconds bench_params.par "$threads")
    passes=$(grep -c '^INFO: Pass ' run.log)
    dxchange=$(seconds bench_params_dxchange.par "$threads")
    nxtomo=$(seconds bench_params_nxtomo.par "$threads")
    tiff=$(seconds bench_params_tiff.par "$threads")
    stack=$(seconds bench_params_stack.par "$threads")
    read -r dx nx tf st < <(awk -v i="$images" -v d="$dxchange" -v n="$nxtomo" -v t="$tiff" -v s="$stack" \
      'BEGIN {printf "%.2f %.2f %.2f %.2f\n", d / i, n / i, t / i, s / i}')
    printf '%-7s %7s %6s %9s %10s %9s %7s %8s %7s %7s %7s %7s\n' "$budget" "$threads" "$passes" "$images" "$dxchange" \
      "$nxtomo" "$tiff" "$stack" "$dx" "$nx" "$tf" "$st"
    if awk -v a="$dx" -v b="$nx" 'BEGIN {exit !(a > 1.2 || b > 1.2)}'; then status=1; fi
  done
done
[ "$status" -eq 0 ] && echo "Every scan file within 1.2 times the image files" || echo "A scan file took more than 1.2 times the image files"
exit "$status"
