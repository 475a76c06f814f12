#!/usr/bin/env bash
# Speed of zef_axis -METHOD VO on 2048 bins x 1500 projections over 180
# degrees (16-bit projections of 8 slices, files in the page cache): the
# whole program, reading the 5 slices it needs from every projection,
# correcting them and searching. The fastest of REPEAT runs (default 3); the
# script fails above LIMIT seconds (default 2).
#
#   bash bench/axis_speed.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZEF_NO_BUILD:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j 2 --target zef_axis zef_phantom >/dev/null
fi
bin=$PWD/build/release
dir=$PWD/build/axis-speed-bench
repeat=${REPEAT:-3}
limit=${LIMIT:-2}
if [ ! -f "$dir/params.par" ]; then
  "$bin/tools/phantom/zef_phantom" --out "$dir" --bins 2048 --slices 8 --projections 1500 --axis 1031.3 \
    --no-truth >/dev/null
fi
cd "$dir"
cat proj_*.edf >/dev/null  # into the page cache
best=""
cpu=""
for ((i = 0; i < repeat; i++)); do
  /usr/bin/time -f "%e %U %S" -o time.log "$bin/src/axis/zef_axis" params.par -METHOD VO >run.log
  read -r t user system <time.log
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then
    best=$t
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}')
  fi
done
grep -E "^(INFO: Method|ROTATION_AXIS_POSITION)" run.log
echo "zef_axis -METHOD VO, 2048 bins x 1500 projections (true axis 1031.3): fastest of $repeat runs ${best} s" \
  "(processor time ${cpu} s; load average $(cut -d' ' -f1 /proc/loadavg)); limit ${limit} s"
awk -v t="$best" -v l="$limit" 'BEGIN {exit !(t <= l)}'
