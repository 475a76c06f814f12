#!/usr/bin/env bash
# Accuracy of zef_axis on generated data sets whose axis is known: 256 bins,
# 8 slices, 16-bit projections with background and flat field, 360
# projections over 180 degrees or 720 over 360, axis offsets 0, +-0.25,
# +-3.7 and +-40 pixels from the line's centre, three objects (the default
# phantom around the axis, a smaller one off the axis, one wider than the
# line), without and with Poisson counting noise. Prints one row per case
# and fails when an estimate lies further from the truth than 0.1 pixel
# without noise or 0.25 pixel with noise.
#
#   bash bench/axis_accuracy.sh [METHOD]      (VO by default, or PAIR)
set -euo pipefail
cd "$(dirname "$0")/.."
method=${1:-VO}
if [ -z "${ZEF_NO_BUILD:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j 2 --target zef_axis zef_phantom >/dev/null
fi
bin=$PWD/build/release
root=$PWD/build/axis-bench
mkdir -p "$root"

bins=256
failed=0
printf '%-10s %-6s %-5s %-7s %10s %10s %8s  %s\n' object range noise offset truth estimate error method
for object in centred off-axis wide; do
  case $object in
    centred) object_args=() ;;
    off-axis) object_args=(--object-scale 0.5 --object-shift 30 -18) ;;
    wide) object_args=(--object-scale 1.5) ;;
  esac
  for range in 180 360; do
    projections=$((range * 2))
    for noise in no yes; do
      noise_args=()
      tolerance=0.1
      if [ $noise = yes ]; then noise_args=(--noise); tolerance=0.25; fi
      for offset in 0 0.25 -0.25 3.7 -3.7 40 -40; do
        axis=$(awk -v b=$bins -v o="$offset" 'BEGIN {printf "%.2f", b / 2 + o}')
        dir=$root/set
        rm -rf "$dir"
        "$bin/tools/phantom/zef_phantom" --out "$dir" --bins $bins --slices 8 --projections $projections \
          --range $range --axis "$axis" --no-truth "${object_args[@]}" "${noise_args[@]}" >/dev/null
        out=$(cd "$dir" && "$bin/src/axis/zef_axis" params.par -METHOD "$method" 2>&1 || true)
        estimate=$(sed -n 's/^ROTATION_AXIS_POSITION = //p' <<<"$out")
        used=$(sed -n 's/^INFO: Method \([A-Z]*\),.*/\1/p' <<<"$out")
        if [ -z "$estimate" ]; then
          printf '%-10s %-6s %-5s %-7s %10s %10s %8s  %s\n' $object $range $noise $offset "$axis" none - \
            "$(grep ERROR <<<"$out" | head -1)"
          failed=$((failed + 1))
          continue
        fi
        error=$(awk -v e="$estimate" -v a="$axis" 'BEGIN {printf "%+.3f", e - a}')
        mark=$(awk -v d="$error" -v t=$tolerance 'BEGIN {print (d <= t && d >= -t) ? "" : "  FAIL"}')
        [ -n "$mark" ] && failed=$((failed + 1))
        printf '%-10s %-6s %-5s %-7s %10s %10s %8s  %s%s\n' $object $range $noise $offset "$axis" "$estimate" \
          "$error" "$used" "$mark"
      done
    done
  done
done
rm -rf "$root/set"
echo "cases outside the tolerance: $failed"
[ $failed -eq 0 ]
