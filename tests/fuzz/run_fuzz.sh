#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz for SECONDS seconds each, one after the other, from seed
# corpora made here from the demo drive (data/demo) and, where it is found, the real test data
# ($QUENDREL_TESTDATA, else ../shared/testdata beside the checkout). Prints executions, rate and
# findings per target; exits 1 when any target found something (kept in build-fuzz/findings).
#   tests/fuzz/run_fuzz.sh SECONDS [BUILD_DIR]      (FUZZ_TARGETS="a b" runs only those;
#   FUZZ_JOBS=N runs N targets side by side; RUNS=N runs each target for N executions instead)
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:?seconds per target}
BUILD=${2:-build-fuzz}
BIN=$BUILD/tests/fuzz
WORK=$BUILD/fuzz-work
TESTDATA=${QUENDREL_TESTDATA:-../shared/testdata}
DEMO=data/demo
rm -rf "$WORK/seeds"
mkdir -p "$WORK/seeds" "$BUILD/findings"

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
size() { stat -c %s "$1"; }
seeds() { mkdir -p "$WORK/seeds/$1"; echo "$WORK/seeds/$1"; }
seed() { cat > "$(mktemp "$1/seed-XXXXXX")"; }  # SEED-DIR < bytes

# DEX line, route-name and town files of the demo drive.
d=$(seeds dex_reader_fuzz)
for f in "$DEMO"/100K/MA/*/*.DEX; do head -c 65536 "$f" | seed "$d"; done

# The demo drive's catalogue, whole and with one kind missing.
d=$(seeds catalogue_fuzz)
cat100k=("$DEMO"/100K/MAPHYXXX.DEX "$DEMO"/100K/MAPMTXXX.DEX "$DEMO"/100K/MAPRDXXX.DEX)
{ for f in "${cat100k[@]}"; do le16 "$(size "$f")"; done; le16 0; cat "${cat100k[@]}"; } | seed "$d"
{ le16 "$(size "${cat100k[0]}")"; le16 65535; le16 "$(size "${cat100k[2]}")"; le16 0
  cat "${cat100k[0]}" "${cat100k[2]}"; } | seed "$d"

# Receiver logs in each of the three formats, and the daemon's text for the gpsd filter.
d=$(seeds nmea_fuzz)
g=$(seeds gpsd_filter_fuzz)
for f in "$TESTDATA"/nmea/*.log "$TESTDATA"/nmea-more/*.log; do
  [ -f "$f" ] || continue
  for v in 00 01 02; do { printf "\\x$v"; head -c 2048 "$f"; } | seed "$d"; done
  { printf '\x05'; head -c 2048 "$f"; } | seed "$g"
done
{ printf '\x07{"class":"VERSION","release":"3.22"}\n$GPGLL,3956.26,N,07706.26,W,120000,A*2C\n'
  printf '{"class":"WATCH","enable":true,"nmea":true}\n$GPRMC,120000,A,3956.26,N,07706.26,W,0.0,0.0,010199,,*1A\n'; } | seed "$g"

# The tour configuration files of the demo drive, for each collection.
d=$(seeds tour_config_fuzz)
maps=$DEMO/100K/zodizudo/mapsfile.cfg
sites=$DEMO/100K/zodizudo/sitefile.cfg
for c in 01 02 03 04 05; do { printf "\\x$c"; le16 "$(size "$maps")"; cat "$maps" "$sites"; } | seed "$d"; done

d=$(seeds places_fuzz)
seed "$d" < "$DEMO"/100K/zodizudo/placesfl.txt

d=$(seeds profile_fuzz)
printf '[ZE_ZAV]\nCOMM_PORT=COM3\nNMEA=2\n; a note\n[Drives]\nC=/home/traveller/maps\n[Ports]\nCOM3=gpsd:[::1]:2947\n' | seed "$d"

# The demo drive's sound and picture names, as the tours give them to the media commands.
d=$(seeds mci_command_fuzz)
for f in "$DEMO"/100K/zodizudo/*.wav "$DEMO"/100K/zodizudo/*.bmp; do
  printf 'c:\\100K\\zodizudo\\%s\x01sound' "$(basename "$f")" | seed "$d"
done
printf 'c:\\My Tours\\new\x01new' | seed "$d"

# The ISO 8211 modules of the real DLG transfers.
d=$(seeds iso8211_fuzz)
for f in "$TESTDATA"/dlg/*/*.DDF; do
  [ -f "$f" ] && [ "$(size "$f")" -le 65536 ] && seed "$d" < "$f"
done

# A GPX track of two points.
d=$(seeds gpx_fuzz)
printf '<?xml version="1.0"?>\n<gpx version="1.1" creator="quendrel"><trk><name>Concord</name><trkseg>\n<trkpt lat="42.4690" lon="-71.3490"><ele>40</ele><time>2026-04-19T10:00:00Z</time></trkpt>\n<trkpt lat="42.4712" lon="-71.3511"><time>2026-04-19T10:01:00Z</time></trkpt>\n</trkseg></trk></gpx>\n' | seed "$d"

declare -A MAX_LEN=([gpx_fuzz]=8192 [dex_reader_fuzz]=65536 [catalogue_fuzz]=40000 [iso8211_fuzz]=65536 [nmea_fuzz]=4096
                    [gpsd_filter_fuzz]=4096 [tour_config_fuzz]=40000 [places_fuzz]=20000 [profile_fuzz]=4096
                    [mci_command_fuzz]=600)
# One target's run; its line of the table goes to $WORK/<target>.result.
run_target() {
  local target=$1 corpus found before log runs rate findings limit
  corpus=$WORK/corpus/$target
  found=$BUILD/findings/$target
  log=$WORK/$target.log
  if [ ! -x "$BIN/$target" ]; then
    printf '%-18s not built (make fuzz)\n' "$target" > "$WORK/$target.result"
    return
  fi
  mkdir -p "$corpus" "$found"
  # Slow units are no findings: on a loaded machine a unit can wait for the processor; they are
  # listed apart, to be replayed.
  before=$(ls "$found" | grep -vc '^slow-unit-' || true)
  # RUNS=N: until N executions instead of for SECONDS_EACH.
  if [ -n "${RUNS:-}" ]; then limit=(-runs="$RUNS"); else limit=(-max_total_time="$SECONDS_EACH"); fi
  "$BIN/$target" "${limit[@]}" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -max_len="${MAX_LEN[$target]}" -artifact_prefix="$found/" "$corpus" "$WORK/seeds/$target" >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  findings=$(( $(ls "$found" | grep -vc '^slow-unit-' || true) - before ))
  {
    printf '%-18s %12s %10s %9s\n' "$target" "${runs:-?}" "${rate:-?}" "$findings"
    if [ "$findings" -gt 0 ] || [ -z "$runs" ]; then echo "  see $log and $found"; fi
  } > "$WORK/$target.result"
}

# FUZZ_JOBS targets run side by side (each still gets its own SECONDS_EACH); default one at a time.
ALL="dex_reader_fuzz catalogue_fuzz nmea_fuzz tour_config_fuzz places_fuzz profile_fuzz mci_command_fuzz
     gpsd_filter_fuzz iso8211_fuzz gpx_fuzz"
TARGETS=(${FUZZ_TARGETS:-$ALL})
JOBS=${FUZZ_JOBS:-1}
running=0
for target in "${TARGETS[@]}"; do
  rm -f "$WORK/$target.result"
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
printf '%-18s %12s %10s %9s\n' target executions "per second" findings
for target in "${TARGETS[@]}"; do
  if [ -f "$WORK/$target.result" ]; then cat "$WORK/$target.result"; else printf '%-18s ended without a result\n' "$target"; fi
  if [ ! -f "$WORK/$target.result" ] || grep -q '^  see \|not built' "$WORK/$target.result"; then status=1; fi
done
exit $status
