#!/usr/bin/env bash
# Whole-process benchmark of osm2dex on the Harrisburg extract, against two floors:
#   - osm_read_floor: the extract read once with every object decoded (a true lower bound of the
#     conversion, which reads every object at least once);
#   - osmium cat EXTRACT -f opl -o /dev/null (Debian osmium-tool), the common yardstick.
# Each command runs REPS times (default 11) after one warm-up run; the wall times and maximum
# resident sizes printed are the medians of the repetitions, and each ratio is the median time of
# osm2dex over the median time of the floor.
#   bench/osm2dex_bench.sh [BUILD_DIR] [EXTRACT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
testdata=${QUENDREL_TESTDATA:-$here/../shared/testdata}
extract=${2:-$testdata/osm/harrisburg-pa/harrisburg.osm.pbf}
reps=${REPS:-11}
osm2dex=$build/tools/osm2dex/osm2dex
floor=$build/bench/osm_read_floor
for tool in "$osm2dex" "$floor"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build $build --target osm2dex osm_read_floor" >&2; exit 1; }
done
command -v osmium >/dev/null || { echo "osmium-tool is missing (make deps)" >&2; exit 1; }
[ -f "$extract" ] || { echo "no extract $extract (QUENDREL_TESTDATA)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs "$@" REPS times; prints "median_seconds median_maxrss_kb".
measure() {
  "$@" >/dev/null 2>&1
  local times=() rss=()
  for ((i = 0; i < reps; i++)); do
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
    rss+=($(cat "$work/rss"))
  done
  local mt mr
  mt=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((reps + 1) / 2))p")
  mr=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "$(((reps + 1) / 2))p")
  echo "$mt $mr"
}

convert() {
  rm -rf "$work/drive" && mkdir "$work/drive"
  "$osm2dex" --drive "$work/drive" "$extract"
}
export -f convert
export osm2dex extract work

read -r t_conv r_conv < <(measure bash -c convert)
read -r t_floor r_floor < <(measure "$floor" "$extract")
read -r t_cat r_cat < <(measure osmium cat "$extract" -f opl -o /dev/null --overwrite)
# The osm2dex runs include making an empty drive folder and a shell around it: the ratio errs
# towards osm2dex being slower, never faster.
awk -v c="$t_conv" -v f="$t_floor" -v o="$t_cat" -v rc="$r_conv" -v rf="$r_floor" -v ro="$r_cat" -v n="$reps" -v x="$(basename "$extract")" 'BEGIN {
  printf "extract %s, medians of %d runs\n", x, n
  printf "osm2dex          %8.1f ms  max RSS %7d KB\n", c / 1000, rc
  printf "read floor       %8.1f ms  max RSS %7d KB\n", f / 1000, rf
  printf "osmium cat (opl) %8.1f ms  max RSS %7d KB\n", o / 1000, ro
  printf "ratio osm2dex / read floor: %.2f\n", c / f
  printf "ratio osm2dex / osmium cat: %.2f\n", c / o
}'
