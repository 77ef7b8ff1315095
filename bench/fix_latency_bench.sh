#!/usr/bin/env bash
# Fix-to-marker latency of the whole program: nmea_replay plays the demo's Concord journey on a
# pseudo-terminal at 4800 and then 9600 bit/s, and quendrel runs offscreen on a copy of the demo
# drive with QUENDREL_TRACE_TIMES set, so that it writes to standard error when the serial reader
# hands over a block ("time block S") and when the position marker is placed ("time marker S"),
# and when a drawing is published ("time published S"). For each block the latency is the time
# to the first marker placed after it (a block followed by another before any marker has none);
# printed are the count, the median and the maximum in milliseconds, and the time from the first
# block to the first map published.
#
#   build/bench/fix_latency_bench [SECONDS_PER_RUN]   (default 40; BAUDS="4800 9600")
set -euo pipefail
source_dir="@PROJECT_SOURCE_DIR@"
build_dir="@CMAKE_BINARY_DIR@"
program="$build_dir/quendrel"
replay="$build_dir/tools/nmea_replay/nmea_replay"
journey="$source_dir/data/demo/journeys/concord.txt"
seconds="${1:-40}"
for file in "$program" "$replay" "$journey"; do
  [ -e "$file" ] || { echo "fix_latency_bench: $file is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quendrel-latency.XXXXXX")"
replay_pid=""
cleanup() {
  [ -n "$replay_pid" ] && kill "$replay_pid" 2>/dev/null && wait "$replay_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Milliseconds from each block to the first marker after it, one a line, then "first-map MS".
latencies() {
  awk '
    $1 != "time" { next }
    $2 == "block" { if (firstBlock == "") firstBlock = $3; block = $3; open = 1; next }
    $2 == "marker" && open { printf "%.3f\n", ($3 - block) * 1000; open = 0; next }
    $2 == "published" && firstMap == "" && firstBlock != "" { firstMap = ($3 - firstBlock) * 1000 }
    END { if (firstMap != "") printf "first-map %.3f\n", firstMap }
  ' "$1"
}

printf '%-6s %8s %12s %12s %16s\n' baud fixes median_ms max_ms first_map_ms
for baud in ${BAUDS:-4800 9600}; do
  rm -rf "$work/drive" "$work/replay.out"
  cp -r "$source_dir/data/demo" "$work/drive"
  "$replay" --waypoints "$journey" --baud "$baud" > "$work/replay.out" &
  replay_pid=$!
  pty=""
  for _ in $(seq 50); do
    pty="$(head -n 1 "$work/replay.out" 2>/dev/null || true)"
    [ -n "$pty" ] && break
    sleep 0.1
  done
  [ -n "$pty" ] || { echo "fix_latency_bench: nmea_replay did not start" >&2; exit 1; }
  printf '[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=%s\nNMEA_FORMAT=2\n' "$baud" > "$work/profile.ini"
  # GPS mode on the overview, then level 5 over the journey, as the demo does.
  printf 'menu 322\nmenu 267\nwait 4000\nmenu 325\nwait %s\nquit\n' "$((seconds * 1000))" > "$work/script.txt"
  QUENDREL_DRIVES="C=$work/drive" QUENDREL_PORTS="COM3=$pty" QUENDREL_PROFILE="$work/profile.ini" \
    QUENDREL_AUDIO=null QUENDREL_TRACE_TIMES=1 \
    "$program" -platform offscreen --messages --script "$work/script.txt" 2> "$work/trace.txt" || true
  kill "$replay_pid" 2>/dev/null && wait "$replay_pid" 2>/dev/null || true
  replay_pid=""
  latencies "$work/trace.txt" > "$work/latency.txt"
  first_map="$(awk '$1 == "first-map" { print $2 }' "$work/latency.txt")"
  grep -v first-map "$work/latency.txt" | sort -g > "$work/sorted.txt" || true
  count="$(wc -l < "$work/sorted.txt")"
  if [ "$count" -eq 0 ]; then
    printf '%-6s %8s %12s %12s %16s\n' "$baud" 0 - - "${first_map:--}"
    continue
  fi
  median="$(awk -v n="$count" '{ v[NR] = $1 } END { if (n % 2) print v[(n + 1) / 2]; else printf "%.3f\n", (v[n / 2] + v[n / 2 + 1]) / 2 }' "$work/sorted.txt")"
  max="$(tail -n 1 "$work/sorted.txt")"
  printf '%-6s %8s %12s %12s %16s\n' "$baud" "$count" "$median" "$max" "${first_map:--}"
done
