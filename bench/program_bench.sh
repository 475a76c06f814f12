#!/usr/bin/env bash
# The whole program on a generated data set of 512 bins, 720 projections and
# 64 slices: once with a sinogram budget that gives one pass and once with one
# that gives four. Reports the total time, the share spent reading and
# correcting projections (measured by a run that only makes sinograms) against
# filtering and back-projecting, and the peak memory, which must stay within
# the buffers of the run plus 64 MiB.
#
#   bash bench/program_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target zef_darez zef_phantom >/dev/null
bin=$PWD/build/release
data=build/program-bench
rm -rf "$data"
"$bin/tools/phantom/zef_phantom" --out "$data" --bins 512 --slices 64 --projections 720 --no-truth >/dev/null
cd "$data"

bins=512 projections=720 slices=64
# Seconds and peak resident kilobytes of one run of PARAMETER_FILE.
measure() {
  /usr/bin/time -v "$bin/src/driver/zef_darez" "$1" >run.log 2>time.log
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}
              /Maximum resident set size/ {print $2}' time.log | paste -sd' '
}

status=0
printf '%-7s %6s %8s %10s %10s %10s %10s %8s\n' budget passes total_s read_share recon_share peak_MiB bound_MiB within
for budget in 100 22; do
  sed "s/^SINOGRAM_MEGABYTES = .*/SINOGRAM_MEGABYTES = $budget/" params.par >bench.par
  sed 's/^OUTPUT_RECONSTRUCTION = .*/OUTPUT_RECONSTRUCTION = NO/' bench.par >read_only.par
  read -r total peak_kib < <(measure bench.par)
  passes=$(grep -c '^INFO: Pass ' run.log)
  nx=$(awk '/NUM_X/ {print $3}' volume.raw.info)
  ny=$(awk '/NUM_Y/ {print $3}' volume.raw.info)
  read -r read_time _ < <(measure read_only.par)
  per_pass=$(( (slices + passes - 1) / passes ))
  if [ $(( nx * ny )) -le 722500 ]; then per_pass=$(( (per_pass + 1) / 2 * 2 )); two=2; else two=1; fi
  # Image buffers (projection, background, flat field), sinograms and slices.
  buffers=$(( 4 * (3 * bins * per_pass + bins * projections * per_pass + two * nx * ny) ))
  bound_kib=$(( buffers / 1024 + 64 * 1024 ))
  within=yes
  [ "$peak_kib" -le "$bound_kib" ] || { within=NO; status=1; }
  awk -v b="$budget" -v p="$passes" -v t="$total" -v r="$read_time" -v m="$peak_kib" -v l="$bound_kib" -v w="$within" \
    'BEGIN {printf "%-7s %6d %8.2f %10.2f %10.2f %10.1f %10.1f %8s\n", b, p, t, r / t, 1 - r / t, m / 1024, l / 1024, w}'
done
exit "$status"
