#!/usr/bin/env bash
# Image quality of the filter windows and the corrections against the true
# volume of phantom data sets (512 bins, 720 projections, 4 slices, Poisson
# noise), and, with the argument "cost", what the corrections cost on the
# program benchmark's set of 1024 bins x 720 projections x 64 slices.
#
#   bash bench/quality.sh [cost]
#
# Figures (bench/quality_figures.py says how each is taken):
#   rings    on a set with 40 detector columns of gain errors (0.5 ... 5 %),
#            and on the same set with a dead and a saturated column as well:
#            ring contrast and the mean absolute error away from the faulty
#            columns' radii, for each RING_REMOVAL;
#   zingers  on the clean set and the same set with zingers (one pixel in
#            10^4 at 10 times its signal): the mean absolute error in the
#            object without and with ZINGER_THRESHOLD = 0.5;
#   windows  on the clean set: noise in the body and the 10-90 % width of its
#            edge for every FILTER_TYPE;
#   padding  on a uniform disc 1.5 times as wide as the line: the cupping
#            with PADDING = ZERO and EDGE.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j 2 --target zef_darez zef_phantom >/dev/null
bin=$PWD/build/release
root=$PWD/build/quality
figures="python3 $PWD/bench/quality_figures.py"
mkdir -p "$root"
status=0

data() {  # FOLDER PHANTOM-OPTIONS...
  local folder=$root/$1
  shift
  if [ ! -f "$folder/params.par" ]; then
    "$bin/tools/phantom/zef_phantom" --out "$folder" --bins 512 --projections 720 --slices 4 --noise "$@" >/dev/null
  fi
}

run() {  # FOLDER VOLUME KEYWORD-LINES...: reconstructs into VOLUME
  local folder=$root/$1 volume=$2
  shift 2
  { sed "s/^OUTPUT_FILE = .*/OUTPUT_FILE = $volume/" "$folder/params.par"; printf '%s\n' "$@"; } >"$folder/run.par"
  (cd "$folder" && "$bin/src/driver/zef_darez" run.par >run.log) || { echo "run failed: $folder $*"; exit 1; }
}

check() {  # DESCRIPTION CONDITION (awk)
  if awk "BEGIN {exit !($2)}"; then echo "  ok: $1"; else echo "  NOT MET: $1"; status=1; fi
}

data clean
data gains --gain-errors 40
data faulty --gain-errors 40 --dead-columns
data zingers --zingers
data wide --wide
run clean none.raw

echo "Ring contrast of the clean set (noise alone): $($figures "$root/clean" none.raw rings)"
for set in gains faulty; do
  if [ $set = gains ]; then
    echo "Rings (40 detector columns with gain errors of 0.5 ... 5 %)"
  else
    echo "Rings (the same 40 columns, a dead and a saturated column)"
  fi
  printf '  %-12s %14s %22s\n' RING_REMOVAL "ring contrast" "MAE away from rings"
  # The median widths not given are scaled down with this line of 512 bins
  # (11 and 31 columns); ALL_21_61 gives the widths of a long line instead.
  for method in NONE SORTING FILTERING WAVELET_FFT ALL ALL_21_61; do
    if [ $method = ALL_21_61 ]; then
      run $set "$method.raw" "RING_REMOVAL = ALL" "RING_SIZE = 21" "RING_LARGE_SIZE = 61"
    else
      run $set "$method.raw" "RING_REMOVAL = $method"
    fi
    read -r contrast free < <($figures "$root/$set" "$method.raw" rings ringfree)
    printf '  %-12s %14.5f %22.5f\n' "$method" "$contrast" "$free"
    declare "contrast_$method=$contrast" "free_$method=$free"
  done
  check "ring contrast falls at least 10-fold with ALL ($contrast_NONE -> $contrast_ALL)" "$contrast_NONE >= 10 * $contrast_ALL"
  check "MAE away from rings rises at most 5 % with ALL ($free_NONE -> $free_ALL)" "$free_ALL <= 1.05 * $free_NONE"
done

echo "Zingers (one pixel in 10^4 at 10 times its signal)"
run clean none.raw
run zingers none.raw
run zingers removed.raw "ZINGER_THRESHOLD = 0.5"
clean=$($figures "$root/clean" none.raw mae)
spoilt=$($figures "$root/zingers" none.raw mae)
removed=$($figures "$root/zingers" removed.raw mae)
printf '  MAE in the object: clean %.5f, with zingers %.5f, zingers removed %.5f\n' "$clean" "$spoilt" "$removed"
check "MAE with ZINGER_THRESHOLD within 5 % of the zinger-free run" "$removed <= 1.05 * $clean"

echo "Windows (noise in the body, 10-90 % width of its edge in voxels)"
previous_noise=1e30
previous_edge=0
for window in RAMLAK SHEPP_LOGAN COSINE HAMMING HANN PARZEN; do
  run clean "$window.raw" "FILTER_TYPE = $window"
  read -r noise edge < <($figures "$root/clean" "$window.raw" noise edge)
  printf '  %-12s noise %.5f  edge %.3f\n' "$window" "$noise" "$edge"
  check "$window: noise below the window before" "$noise < $previous_noise"
  check "$window: edge at least as wide as before" "$edge >= $previous_edge"
  previous_noise=$noise
  previous_edge=$edge
done
for cutoff in 0.75 0.5; do
  run clean "hann_$cutoff.raw" "FILTER_TYPE = HANN" "FILTER_CUTOFF = $cutoff"
  read -r noise edge < <($figures "$root/clean" "hann_$cutoff.raw" noise edge)
  printf '  HANN, FILTER_CUTOFF = %s: noise %.5f  edge %.3f\n' "$cutoff" "$noise" "$edge"
done

echo "Edge padding (uniform disc 1.5 times as wide as the line)"
run wide zero.raw "PADDING = ZERO"
run wide edge.raw "PADDING = EDGE"
zero=$($figures "$root/wide" zero.raw cupping)
edge=$($figures "$root/wide" edge.raw cupping)
printf '  cupping (centre minus rim, relative to the true value): ZERO %.5f, EDGE %.5f\n' "$zero" "$edge"
check "cupping at least 5 times smaller with EDGE" "sqrt(($zero) * ($zero)) >= 5 * sqrt(($edge) * ($edge))"

if [ "${1:-}" = cost ]; then
  echo "Cost (1024 bins x 720 projections x 64 slices, 2 threads, fastest of ${REPEAT:-3})"
  folder=$root/cost
  [ -f "$folder/params.par" ] || "$bin/tools/phantom/zef_phantom" --out "$folder" --bins 1024 --projections 720 \
    --slices 64 --no-truth --zingers --gain-errors 40 --dead-columns >/dev/null
  { cat "$folder/params.par"; printf 'FILTER_TYPE = HANN\nPADDING = EDGE\nRING_REMOVAL = ALL\nZINGER_THRESHOLD = 0.5\n'; } \
    >"$folder/on.par"
  best_off="" best_on=""
  for ((i = 0; i < ${REPEAT:-3}; i++)); do
    for which in off on; do
      par=params.par
      [ $which = on ] && par=on.par
      start=$(date +%s.%N)
      (cd "$folder" && "$bin/src/driver/zef_darez" $par -THREADS 2 >/dev/null)
      t=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
      eval "best=\$best_$which"
      if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then eval "best_$which=$t"; fi
    done
  done
  printf '  without corrections %.2f s, with every correction %.2f s: %.2f times\n' "$best_off" "$best_on" \
    "$(awk -v a="$best_on" -v b="$best_off" 'BEGIN {print a / b}')"
  check "every correction on costs at most 1.25 times the run without" "$best_on <= 1.25 * $best_off"
fi
exit $status
