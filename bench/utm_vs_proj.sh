#!/usr/bin/env bash
# The utm tool's bulk mode against PROJ's command-line tool on the same million positions, as
# whole processes: CPU time (user + system) of each, the median of REPS runs, and their ratio.
# PROJ (Debian proj-bin) is a reference for this comparison only, not something the program uses.
#
#   bench/utm_vs_proj.sh [BUILD_DIR]      (REPS=5 by default; POINTS=1000000)
set -euo pipefail
build="${1:-build}"
utm="$build/tools/utm/utm"
reps="${REPS:-5}"
points="${POINTS:-1000000}"
command -v proj >/dev/null || { echo "utm_vs_proj: proj is missing (apt-get install proj-bin)" >&2; exit 1; }
[ -x "$utm" ] || { echo "utm_vs_proj: $utm is missing (cmake --build --preset default --target utm)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/utm_vs_proj.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Positions over the mapped area (25 to 49 N, 125 to 67 W), latitude first for utm, longitude
# first for proj.
awk -v n="$points" 'BEGIN { srand(7); for (i = 0; i < n; i++) printf "%.6f %.6f\n", 25 + 24 * rand(), -125 + 58 * rand() }' \
  > "$work/latlon.txt"
awk '{ print $2, $1 }' "$work/latlon.txt" > "$work/lonlat.txt"

# CPU seconds of one run of a command, its output thrown away.
cpu() { /usr/bin/time -f "%U %S" -o "$work/time" "$@" > /dev/null; awk '{ print $1 + $2 }' "$work/time"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for _ in $(seq "$reps"); do cpu "$utm" fwd < "$work/latlon.txt"; done | median > "$work/utm"
for _ in $(seq "$reps"); do cpu proj +proj=utm +ellps=clrk66 < "$work/lonlat.txt"; done | median > "$work/proj"
awk -v u="$(cat "$work/utm")" -v p="$(cat "$work/proj")" -v n="$points" 'BEGIN {
  printf "utm fwd, %d positions: %.3f s CPU; reference (proj +proj=utm +ellps=clrk66): %.3f s CPU; ratio %.2f (bar 0.5: %s)\n",
         n, u, p, u / p, (u / p <= 0.5) ? "met" : "NOT MET" }'
