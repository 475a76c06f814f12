#!/usr/bin/env bash
# The whole program spread over the processes of an MPI job, on the data set
# of the program benchmark (512 bins, 720 projections, 64 slices of 508 x 508
# voxels, 16-bit projections, linear interpolation, files in the page cache),
# with one thread per process: 1 and 2 processes, and with the argument "4"
# also 4 processes (beyond the cores of a 2-core machine: oversubscribed).
# Each run is made REPEAT times (default 3) and the fastest is reported; the
# volumes of every run must be byte-identical to that of one process. Fails
# when two processes are less than 1.8 times as fast as one.
#
#   bash bench/cluster_bench.sh [4]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target zef_darez zef_phantom >/dev/null
bin=$PWD/build/release
folder=$PWD/build/cluster-bench
repeat=${REPEAT:-3}
ldd "$bin/src/driver/zef_darez" | grep -q libmpi || { echo "cluster_bench.sh: this build has no MPI"; exit 1; }

if [ ! -f "$folder/params.par" ]; then
  rm -rf "$folder"
  "$bin/tools/phantom/zef_phantom" --out "$folder" --bins 512 --slices 64 --projections 720 --no-truth >/dev/null
fi
cd "$folder"
sed "s/^SINOGRAM_MEGABYTES = .*/SINOGRAM_MEGABYTES = 100/" params.par >bench.par

# Seconds of the fastest of REPEAT runs on PROCESSES processes.
measure() {
  local best=""
  for ((i = 0; i < repeat; i++)); do
    local start end
    start=$(date +%s.%N)
    mpirun --allow-run-as-root --oversubscribe --bind-to none -n "$1" "$bin/src/driver/zef_darez" bench.par \
      -THREADS 1 >run.log 2>&1 || { cat run.log; exit 1; }
    end=$(date +%s.%N)
    local t
    t=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$t; fi
  done
  echo "$best"
}

"$bin/src/driver/zef_darez" bench.par -THREADS 1 >single.log
cp volume.raw single.raw
counts=(1 2)
[ "${1:-}" = 4 ] && counts+=(4)
printf '%-10s %9s %8s %9s\n' processes total_s speedup identical
one=""
status=0
for n in "${counts[@]}"; do
  t=$(measure "$n")
  [ -z "$one" ] && one=$t
  same=yes
  cmp -s volume.raw single.raw || { same=NO; status=1; }
  speedup=$(awk -v a="$one" -v b="$t" 'BEGIN {printf "%.2f", a / b}')
  printf '%-10s %9.2f %8s %9s\n' "$n" "$t" "$speedup" "$same"
  if [ "$n" = 2 ] && awk -v s="$speedup" 'BEGIN {exit !(s < 1.8)}'; then
    echo "two processes are less than 1.8 times as fast as one"
    status=1
  fi
done
exit "$status"
