#!/usr/bin/env bash
# The soak: a long generated journey through the program built with AddressSanitizer.
#
#   tests/soak/soak.sh MINUTES [BUILD_DIR]        (make soak MINUTES=N runs it on build-asan)
#
# A simulation file of the demo drive (data/demo) alternates a wander over the Concord and Billerica
# 100K sheets with a run along I-81 on the 2000K overview. The script plays it in rounds of about
# five minutes: level 1 (the fastest cycle, 31 ms a record) for a minute, then levels 3, 4, 5, 6 and 2
# for 40 seconds each, and ends each round with a Reset and a fresh start of GPS mode, or a change to
# the Parks collection and back, in turn; every third round also opens and closes the map window.
# nmea_replay sends the receiver's sentences on a pseudo-terminal, as the demo does.
#
# Every 30 seconds the resident size of the program and the drawings finished since the last sample
# go to BUILD_DIR/soak/soak.csv. It fails on
#   - a sanitizer report (AddressSanitizer, LeakSanitizer at the end, UndefinedBehaviorSanitizer),
#     or the program ending before the script does;
#   - a stuck drawing: one asked for, with no drawing finished or failed for 60 seconds after it
#     (a drawing that is stopped, by a Reset or a newer request, ends the wait);
#   - a growth of the resident size of more than 5 MB over its size at five minutes.
# At the end it writes BUILD_DIR/soak/soak.svg (the resident size over time) and a summary.
# AddressSanitizer keeps freed memory aside (its quarantine, 256 MB unless told) before reusing it;
# the soak sets it to 16 MB, so that the resident size levels off within the first five minutes
# and a growth after them is the program's own.
set -euo pipefail
minutes="${1:?usage: soak.sh MINUTES [BUILD_DIR]}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="${2:-$source_dir/build-asan}"
program="$build/quendrel"
replay="$build/tools/nmea_replay/nmea_replay"
out="$build/soak"
for file in "$program" "$replay"; do
  [ -x "$file" ] || { echo "soak: $file is missing (make soak builds it)" >&2; exit 1; }
done
case "$minutes" in ''|*[!0-9]*) echo "soak: MINUTES must be a whole number" >&2; exit 1 ;; esac
[ "$minutes" -ge 1 ] || { echo "soak: MINUTES must be at least 1" >&2; exit 1; }

STUCK_SECONDS=60
GROWTH_LIMIT_KB=5120
GROWTH_FROM_SECONDS=300
SAMPLE_SECONDS=30

work="$(mktemp -d "${TMPDIR:-/tmp}/quendrel-soak.XXXXXX")"
replay_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$replay_pid" ] && kill "$replay_pid" 2>/dev/null && wait "$replay_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$out"
mkdir -p "$out"
cp -r "$source_dir/data/demo" "$work/drive"

# The simulation file: blocks of 1500 records, one a cycle, Concord and the overview in turn, more
# than the whole run can take at 31 ms a record. Four fields of nine characters: latitude,
# longitude, knots, second of the minute.
records=$((minutes * 60 * 1000 / 31 + 3000))
awk -v records="$records" '
  BEGIN {
    pi = atan2(0, -1)
    # I-81 through the Shenandoah Valley and on into Pennsylvania (data/demo/journeys/overview.txt).
    n = 0
  }
  FNR == NR && $0 !~ /^#/ && NF >= 2 { lat[n] = $1; lon[n] = $2; n++; next }
  END {
    for (i = 0; i < records; i++) {
      block = int(i / 1500); k = i % 1500
      if (block % 2 == 0) {
        # A Lissajous wander over the Concord and Billerica sheets, crossing both and their edges.
        t = (block * 1500 + k) / 1500.0 * 2 * pi
        y = 42.50 + 0.11 * sin(1.0 * t)
        x = -71.3125 + 0.055 * sin(1.5 * t + 0.7)
      } else {
        # Along the overview road, one way and back on the next overview block.
        f = k / 1499.0
        if (int(block / 2) % 2 == 1) f = 1 - f
        p = f * (n - 1); j = int(p); if (j >= n - 1) j = n - 2
        r = p - j
        y = lat[j] + (lat[j + 1] - lat[j]) * r
        x = lon[j] + (lon[j + 1] - lon[j]) * r
      }
      printf "%9.5f%9.5f%9.5f%9.5f\n", y, x, 20.0, i % 60
    }
  }
' "$source_dir/data/demo/journeys/overview.txt" > "$work/drive/100K/zodizudo/simmfile.txt"

# The script: rounds until the minutes are up, then quit.
{
  printf 'menu 322\nmenu 267\nwait 3000\nmenu 290\n'
  elapsed=3000
  round=0
  total=$((minutes * 60 * 1000))
  while [ "$elapsed" -lt "$total" ]; do
    for step in "321 60000" "323 40000" "324 40000" "325 40000" "326 40000" "322 40000"; do
      set -- $step
      [ "$elapsed" -ge "$total" ] && break
      wait_ms=$2
      [ $((elapsed + wait_ms)) -gt "$total" ] && wait_ms=$((total - elapsed))
      printf 'menu %s\nwait %s\n' "$1" "$wait_ms"
      elapsed=$((elapsed + wait_ms))
    done
    [ "$elapsed" -ge "$total" ] && break
    round=$((round + 1))
    printf 'echo round %s\n' "$round"
    if [ $((round % 3)) -eq 0 ]; then
      printf 'menu 805\nwait 15000\nmenu 806\n'
      elapsed=$((elapsed + 15000))
    fi
    if [ $((round % 2)) -eq 1 ]; then
      printf 'menu 268\nwait 2000\nmenu 267\nwait 1000\nmenu 290\n'
      elapsed=$((elapsed + 3000))
    else
      printf 'menu 289\nwait 15000\nmenu 285\nwait 1000\n'
      elapsed=$((elapsed + 16000))
    fi
  done
  printf 'quit\n'
} > "$work/script.txt"

"$replay" --waypoints "$source_dir/data/demo/journeys/concord.txt" --loop > "$work/replay.out" &
replay_pid=$!
pty=""
for _ in $(seq 100); do
  pty="$(head -n 1 "$work/replay.out" 2>/dev/null || true)"
  [ -n "$pty" ] && break
  sleep 0.1
done
[ -n "$pty" ] || { echo "soak: nmea_replay did not start" >&2; exit 1; }

log="$out/messages.txt"
QUENDREL_DRIVES="C=$work/drive" QUENDREL_PORTS="COM3=$pty" QUENDREL_PROFILE="$work/profile.ini" \
  QUENDREL_AUDIO=null QUENDREL_TRACE_TIMES=1 QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$source_dir/tests/soak/lsan.supp:print_suppressions=0" \
  "$program" --messages --script "$work/script.txt" 2> "$log" &
program_pid=$!

now() { awk '{ print $1 }' /proc/uptime; }
csv="$out/soak.csv"
echo "seconds,rss_kb,drawings_finished" > "$csv"
start="$(now)"
failure=""
last_finished=0
# Whether a drawing has waited longer than STUCK_SECONDS: the first ask after the last end of a
# drawing, against the clock of the trace lines (CLOCK_MONOTONIC, which /proc/uptime follows).
stuck_for() {
  awk -v now="$1" '
    $1 != "time" { next }
    $2 == "drawing-asked" { if (pending == "") pending = $3; next }
    $2 == "drawing-finished" || $2 == "drawing-failed" || $2 == "drawing-stopped" { pending = ""; next }
    END { if (pending != "") printf "%.0f\n", now - pending; else print 0 }
  ' "$log"
}
sanitizer_report() {
  grep -m 1 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$log" || true
}
while kill -0 "$program_pid" 2>/dev/null; do
  sleep "$SAMPLE_SECONDS" &
  wait $! || true
  kill -0 "$program_pid" 2>/dev/null || break
  t="$(now)"
  rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null || true)"
  [ -n "$rss" ] || break
  finished="$(grep -c '^time drawing-finished ' "$log" || true)"
  printf '%.0f,%s,%s\n' "$(awk -v a="$t" -v b="$start" 'BEGIN { print a - b }')" "$rss" "$((finished - last_finished))" >> "$csv"
  last_finished="$finished"
  report="$(sanitizer_report)"
  if [ -n "$report" ]; then failure="sanitizer report: $report"; break; fi
  waited="$(stuck_for "$t")"
  if [ "$waited" -gt "$STUCK_SECONDS" ]; then
    failure="stuck drawing: asked for ${waited} s ago and none finished since"
    break
  fi
done
if [ -z "$failure" ] && kill -0 "$program_pid" 2>/dev/null; then
  kill "$program_pid" 2>/dev/null || true
fi
status=0
wait "$program_pid" || status=$?
program_pid=""
if [ -z "$failure" ]; then
  report="$(sanitizer_report)"
  if [ -n "$report" ]; then
    failure="sanitizer report: $report"
  elif [ "$status" -ne 0 ]; then
    failure="the program ended with status $status"
  elif ! grep -q '^script: round ' "$log" && [ "$minutes" -ge 6 ]; then
    failure="the script did not reach its first round"
  fi
fi

# Growth: the largest resident size after five minutes against the size at five minutes.
growth="$(awk -F, -v from="$GROWTH_FROM_SECONDS" '
  NR == 1 { next }
  $1 >= from && base == "" { base = $2 }
  base != "" && $2 > top { top = $2 }
  END { if (base == "") print "-"; else print top - base }
' "$csv")"
if [ -z "$failure" ] && [ "$growth" != "-" ] && [ "$growth" -gt "$GROWTH_LIMIT_KB" ]; then
  failure="resident size grew by $growth kB after the first five minutes (limit $GROWTH_LIMIT_KB kB)"
fi

# The plot: resident size in MB over minutes, as an SVG any browser shows.
awk -F, -v title="quendrel soak (AddressSanitizer build), $minutes min: resident size" '
  NR == 1 { next }
  { t[n] = $1 / 60; r[n] = $2 / 1024; n++; if ($2 / 1024 > top) top = $2 / 1024; if (low == "" || $2 / 1024 < low) low = $2 / 1024 }
  END {
    w = 640; h = 320; l = 60; b = 40; pw = w - l - 20; ph = h - b - 30
    if (n == 0) { top = 1; low = 0 }
    span = t[n - 1] > 0 ? t[n - 1] : 1
    lo = int(low / 10) * 10; hi = (int(top / 10) + 1) * 10
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"11\">\n", w, h
    printf "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n<text x=\"%d\" y=\"16\">%s</text>\n", l, title
    printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", l, h - b, w - 20, h - b
    printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", l, h - b, l, h - b - ph
    printf "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d MB</text>\n", l - 4, h - b, lo
    printf "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d MB</text>\n", l - 4, h - b - ph + 4, hi
    printf "<text x=\"%d\" y=\"%d\">0</text><text x=\"%d\" y=\"%d\" text-anchor=\"end\">%.0f min</text>\n", l, h - b + 16, w - 20, h - b + 16, span
    printf "<polyline fill=\"none\" stroke=\"#c00\" stroke-width=\"1.5\" points=\""
    for (i = 0; i < n; i++) printf "%.1f,%.1f ", l + t[i] / span * pw, h - b - (r[i] - lo) / (hi - lo) * ph
    printf "\"/>\n</svg>\n"
  }
' "$csv" > "$out/soak.svg"

samples=$(($(wc -l < "$csv") - 1))
drawings="$(grep -c '^time drawing-finished ' "$log" || true)"
failed="$(grep -c '^time drawing-failed ' "$log" || true)"
stopped="$(grep -c '^time drawing-stopped ' "$log" || true)"
rounds="$(grep -c '^script: round ' "$log" || true)"
{
  echo "minutes: $minutes"
  echo "samples: $samples (every $SAMPLE_SECONDS s)"
  echo "rounds: $rounds"
  echo "drawings: $drawings finished, $failed failed, $stopped stopped"
  awk -F, 'NR == 2 { printf "resident size: first %d kB", $2 } NR > 1 { last = $2; if ($2 > top) top = $2 } END { printf ", last %d kB, largest %d kB\n", last, top }' "$csv"
  echo "growth after five minutes: ${growth} kB (limit $GROWTH_LIMIT_KB kB)"
  # The straight line through the samples after five minutes: a slow leak shows as a rise that a
  # resident size going up and down with the journey does not.
  awk -F, -v from="$GROWTH_FROM_SECONDS" '
    NR == 1 || $1 < from { next }
    { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; if (first == "") first = $1; last = $1 }
    END {
      if (n < 3 || n * sxx == sx * sx) { print "trend after five minutes: too few samples"; exit }
      slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)
      printf "trend after five minutes: %+.0f kB over %.0f min (least squares)\n", slope * (last - first), (last - first) / 60
    }' "$csv"
  echo "result: ${failure:-passed}"
} | tee "$out/summary.txt"
echo "soak: $csv, $out/soak.svg, $log"
[ -z "$failure" ]
