#!/usr/bin/env bash
# Writes the voice-like percussion the hit engine's tests read: plosive syllables spoken by espeak-ng.
# Two voices speak the tuning set (kick "bU", "b@", "bm"; snare "pf", "pS", "kh"; hi-hat "t", "ts",
# "tss"); two other voices, at other speeds, speak the held-out set, whose syllables differ too (kick
# "bu", "bO", "bUm"; snare "pff", "pSS", "k"; hi-hat "tS", "tst", "tsss"). The files are committed;
# run this again only to change them (needs espeak-ng).
set -euo pipefail
cd "$(dirname "$0")"

speak() { # name voice pitch speed class syllables...
  local name=$1 voice=$2 pitch=$3 speed=$4 cls=$5
  shift 5
  for s in "$@"; do
    espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$cls-$s-$name.wav" "[[$s]]"
  done
}

for v in "tune1 en 10 175" "tune2 en 50 175"; do
  read -r name voice pitch speed <<<"$v"
  speak "$name" "$voice" "$pitch" "$speed" kick bU b@ bm
  speak "$name" "$voice" "$pitch" "$speed" snare pf pS kh
  speak "$name" "$voice" "$pitch" "$speed" hat t ts tss
done
for v in "held1 en-us+f2 60 140" "held2 en-gb-x-rp+m7 25 210"; do
  read -r name voice pitch speed <<<"$v"
  speak "$name" "$voice" "$pitch" "$speed" kick bu bO bUm
  speak "$name" "$voice" "$pitch" "$speed" snare pff pSS k
  speak "$name" "$voice" "$pitch" "$speed" hat tS tst tsss
done
