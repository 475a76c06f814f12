# Sourced by bench/program_bench.sh and bench/gridding_aliases.sh: the
# phantoms with their true volume on which the reconstruction methods are
# compared, made once in FOLDER (BINS bins, PROJECTIONS, SLICES of BINS x
# BINS voxels, NOISE "--noise" or empty) by $bin's zef_phantom and shared.
method_phantom() {
  local folder=$1 bins=$2 projections=$3 slices=$4 noise=$5
  if [ ! -f "$folder/truth.raw" ]; then
    rm -rf "$folder"
    "$bin/tools/phantom/zef_phantom" --out "$folder" --bins "$bins" --slices "$slices" \
      --projections "$projections" --budget 2000 $noise >/dev/null
  fi
}

# Calls RUN NAME FOLDER BINS PROJECTIONS SLICES NOISE for each phantom under
# $root: 1024 bins, 720 projections, 8 slices, exact and noisy, and with SIZE
# "2048" also 2048 bins, 1500 projections, 4 slices.
each_method_phantom() {
  local run=$1 size=${2:-}
  "$run" "1024x720x8" "$root/methods-1024" 1024 720 8 ""
  "$run" "1024x720x8 noisy" "$root/methods-1024-noise" 1024 720 8 --noise
  if [ "$size" = 2048 ]; then
    "$run" "2048x1500x4" "$root/methods-2048" 2048 1500 4 ""
    "$run" "2048x1500x4 noisy" "$root/methods-2048-noise" 2048 1500 4 --noise
  fi
}
