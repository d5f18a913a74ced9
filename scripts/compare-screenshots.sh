#!/usr/bin/env bash
# Compares two sets of `make screenshots` PNGs pixel for pixel, leaving out the visualizer's band
# (its wave moves with the time the shot was taken, so two runs of one build differ only there).
# Prints the differing pixels per shot; exits non-zero when any shot differs.
#   compare-screenshots.sh DIR_A DIR_B
set -euo pipefail
a=$1
b=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The editor (1080 x 732) sits at the bottom of each shot inside an even frame (none for the shots
# rendered off screen); the visualizer's band is its rows 150 to 205.
masked() { # shot, output
  read -r w h < <(identify -format '%w %h\n' "$1")
  local border=$(( (w - 1080) / 2 ))
  local top=$(( h - border - 732 ))
  convert "$1" -fill black -draw "rectangle 0,$((top + 150)) $w,$((top + 205))" "$2"
}

status=0
for shot in "$a"/*.png; do
  name=$(basename "$shot")
  [[ -f "$b/$name" ]] || { echo "$name: missing from $b"; status=1; continue; }
  masked "$shot" "$scratch/a.png"
  masked "$b/$name" "$scratch/b.png"
  differing=$(compare -metric AE "$scratch/a.png" "$scratch/b.png" null: 2>&1 || true)
  echo "$name $differing"
  [[ "$differing" == "0" ]] || status=1
done
exit $status
