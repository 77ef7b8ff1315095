#!/usr/bin/env bash
# The demo: plays a journey on a pseudo-terminal as a GPS receiver would, and starts the program on
# the demo drive (data/demo) with that pseudo-terminal as COM3, GPS mode on and level 5 (the 100K
# maps of Concord).
#
#   tools/run_demo.sh                     the Concord cycle tour (journeys/concord.txt)
#   JOURNEY=overview tools/run_demo.sh    I-81 on the 2000K overview, level 2 (journeys/overview.txt)
#   JOURNEY=harrisburg tools/run_demo.sh  Front Street and I 83 in Harrisburg on maps that osm2dex
#                                         made from OpenStreetMap (harrisburg/), levels 4, 5 and 6
#
# With a display the program opens its window and is yours to drive. Without one it runs offscreen
# for about a minute and a half: the Concord tour switches to the Parks collection half way, where
# the tour's picture maps and site presentations take over; the overview tour visits levels 1 and 3.
# Snapshots of every step go to build/demo/. BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
out="$build/demo"
journey="${JOURNEY:-concord}"
program="$build/quendrel"
replay="$build/tools/nmea_replay/nmea_replay"

journey_file="data/demo/journeys/$journey.txt"
[ "$journey" = harrisburg ] && journey_file="data/demo/harrisburg/journey.txt"
for file in "$program" "$replay" "$journey_file"; do
  if [ ! -e "$file" ]; then
    echo "run_demo: $file is missing (make build; JOURNEY is concord, overview or harrisburg)" >&2
    exit 1
  fi
done

headless=1
[ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] && headless=0

# A fresh profile and a copy of the drive, so that noted places and traces stay out of data/demo.
work="$(mktemp -d "${TMPDIR:-/tmp}/quendrel-demo.XXXXXX")"
replay_pid=""
cleanup() {
  [ -n "$replay_pid" ] && kill "$replay_pid" 2>/dev/null && wait "$replay_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$journey" = harrisburg ]; then
  # The Harrisburg sheet's drive, with the overview of the demo drive for the start.
  cp -r data/demo/harrisburg "$work/drive"
  cp -r data/demo/2000K "$work/drive/2000K"
else
  cp -r data/demo "$work/drive"
fi
mkdir -p "$out"

# Menu commands: 321..326 resolution levels 1..6, 267 Mode / GPS, 289 Collection / Parks.
case "$journey" in
  overview) level_menu=322 replay_pace=(--step 10) ;;    # ten times real time: highway distances
  harrisburg) level_menu=324 replay_pace=() ;;
  *) level_menu=325 replay_pace=() ;;
esac
# Offscreen, the Concord tour runs at twice real time so that its first stop fits the run.
if [ "$headless" = 1 ] && [ "$journey" != overview ]; then replay_pace=(--rate 2); fi
# The Harrisburg journey, some 12 km, at ten times real time offscreen: one fix a second, each
# ten seconds of the journey on, so that the line's pace holds.
if [ "$headless" = 1 ] && [ "$journey" = harrisburg ]; then replay_pace=(--step 10); fi

"$replay" --waypoints "$journey_file" "${replay_pace[@]}" > "$work/replay.out" &
replay_pid=$!
pty=""
for _ in $(seq 50); do
  pty="$(head -n 1 "$work/replay.out" 2>/dev/null || true)"
  [ -n "$pty" ] && break
  sleep 0.1
done
if [ -z "$pty" ]; then
  echo "run_demo: nmea_replay did not start" >&2
  exit 1
fi

export QUENDREL_DRIVES="C=$work/drive"
export QUENDREL_PORTS="COM3=$pty"
export QUENDREL_PROFILE="$work/profile.ini"

# GPS mode starts on the overview (level 2): the first map shown is drawn around the program's
# starting view, Gettysburg; once it is there the receiver's fix is known, and the Concord and
# Harrisburg tours go to their own level, drawn around the traveller.
start="menu 322
menu 267
wait-published 30000
"
case "$journey" in
  overview) ;;
  harrisburg) start+="menu 324
" ;;
  *) start+="menu 325
" ;;
esac
script="$work/script.txt"
if [ "$headless" = 0 ]; then
  printf '%s' "$start" > "$script"
  echo "Quendrel: the $journey journey plays on $pty (COM3)."
  "$program" --messages --script "$script"
  exit 0
fi

export QUENDREL_AUDIO="${QUENDREL_AUDIO:-null}"
# Each snapshot is named among the messages, so that a wait that timed out shows where.
snap() { printf 'echo %s\nsnapshot %s/%s.png\n' "$1" "$PWD/$out" "$1"; }
{
  # The first snapshot waits for the map after the first one: on the overview, the map that the
  # traveller's fix far from Gettysburg asks for; on the other tours, that of their level. After
  # each change of level, the snapshot waits for the first map of the new level; the plain waits
  # let the journey go on between snapshots.
  printf '%swait-published 30000\n' "$start"
  if [ "$journey" = harrisburg ]; then
    snap 01-front-street-level4; printf 'wait 10000\nmenu 325\nwait-published 30000\n'
    snap 02-front-street-level5; printf 'wait 10000\nmenu 326\nwait-published 30000\n'
    snap 03-level6; printf 'wait 15000\nmenu 325\nwait-published 30000\n'
    snap 04-i83-level5; printf 'wait 12000\nmenu 324\nwait-published 30000\n'
    snap 05-i83-level4; printf 'wait 12000\nmenu 326\nwait-published 30000\n'
    snap 06-i83-level6
  elif [ "$journey" = overview ]; then
    snap 01-level2-start; printf 'wait 15000\n'
    snap 02-level2; printf 'menu 321\nwait-published 30000\n'
    snap 03-level1; printf 'wait 15000\nmenu 323\nwait-published 30000\n'
    snap 04-level3; printf 'wait 15000\n'
    snap 05-level3
  else
    snap 01-travel-level5; printf 'wait 12000\n'
    snap 02-travel-level5; printf 'wait 10000\n'
    snap 03-travel-level5; printf 'menu 289\nwait 4000\n'
    snap 04-parks; printf 'wait 6000\n'
    snap 05-parks; printf 'wait 12000\n'
    snap 06-parks; printf 'wait 14000\n'
    snap 07-parks; printf 'wait 22000\n'
    snap 08-parks
  fi
  printf 'quit\n'
} > "$script"
rm -f "$out"/*.png
echo "No display: running the $journey journey offscreen for about a minute and a half..."
"$program" -platform offscreen --messages --script "$script" 2> >(tee "$out/messages.txt" >&2)
echo "Snapshots are in $out/:"
ls "$out"/*.png 2>/dev/null || echo "  (none were written)"
