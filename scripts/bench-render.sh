#!/usr/bin/env bash
# The render tool against ffmpeg's loudness normaliser on the same file, side by side: 180 s of stereo
# 48 kHz pink noise; a plain render, a render with the compliance report and a render to the YouTube
# target, against loudnorm in one pass and in two (measure, then normalise with the measured figures).
# Each command runs several times, the commands alternating, so that all of them see the same machine
# state. Prints every run's wall and CPU (user + system) time, peak memory and the load average as it
# started, then the medians and the ratios of the medians.
# Usage: scripts/bench-render.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-5}
work=$build/bench-render
mkdir -p "$work"

input=$work/pink-180s.wav
if [[ ! -f $input ]]; then
    # Two independent pink noises, one per channel, at about -20 dBFS RMS, 24-bit.
    ffmpeg -v error -y -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=180:amplitude=0.3:seed=1" \
        -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=180:amplitude=0.3:seed=2" \
        -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo" -c:a pcm_s24le "$input"
fi

render=$build/tools/vantora-render
loudnorm="loudnorm=I=-14:TP=-1"

# Two-pass loudnorm: the first pass measures, the second normalises linearly to the measured figures.
loudnorm_two_pass() {
    local stats
    stats=$(ffmpeg -hide_banner -nostats -i "$input" -af "$loudnorm:print_format=json" -f null - 2>&1 |
        sed -n '/^{/,/^}/p')
    field() { sed -n "s/.*\"$1\" : \"\\([^\"]*\\)\".*/\\1/p" <<<"$stats"; }
    ffmpeg -v error -y -i "$input" -af "$loudnorm:measured_I=$(field input_i):measured_TP=$(field input_tp):measured_LRA=$(field input_lra):measured_thresh=$(field input_thresh):offset=$(field target_offset):linear=true" \
        -ar 48000 "$work/ffmpeg2.wav"
}
export -f loudnorm_two_pass
export input loudnorm work

names=(plain report target loudnorm1 loudnorm2)
commands=(
    "$render $input $work/plain.wav"
    "$render $input $work/report.wav --report"
    "$render $input $work/target.wav --target youtube"
    "ffmpeg -v error -y -i $input -af $loudnorm -ar 48000 $work/ffmpeg1.wav"
    "bash -c loudnorm_two_pass"
)
labels=("vantora-render" "vantora-render --report" "vantora-render --target youtube"
    "loudnorm, one pass" "loudnorm, two passes")

declare -A wall cpu
for ((run = 1; run <= runs; ++run)); do
    for i in "${!names[@]}"; do
        load=$(cut -d' ' -f1 /proc/loadavg)
        # shellcheck disable=SC2086 # the commands are word lists
        /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" ${commands[$i]} >/dev/null 2>"$work/stderr.txt" ||
            { cat "$work/stderr.txt"; exit 1; }
        read -r e u s m <"$work/time.txt"
        c=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
        printf 'run %d  %-32s wall %6.2f s  cpu %6.2f s  %4d MiB  load %s\n' "$run" "${labels[$i]}" "$e" "$c" \
            $((m / 1024)) "$load"
        wall[${names[$i]}]+="$e " cpu[${names[$i]}]+="$c "
    done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
declare -A mw mc
echo
printf 'medians of %d runs (input %d MiB):\n' "$runs" $(($(stat -L -c %s "$input") / 1048576))
for i in "${!names[@]}"; do
    mw[${names[$i]}]=$(median <<<"${wall[${names[$i]}]}")
    mc[${names[$i]}]=$(median <<<"${cpu[${names[$i]}]}")
    printf '  %-32s wall %6.2f s  cpu %6.2f s\n' "${labels[$i]}" "${mw[${names[$i]}]}" "${mc[${names[$i]}]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "ratios of the medians:"
echo "  --report / loudnorm one pass:        cpu $(ratio "${mc[report]}" "${mc[loudnorm1]}")  wall $(ratio "${mw[report]}" "${mw[loudnorm1]}")"
echo "  --target youtube / plain render:     cpu $(ratio "${mc[target]}" "${mc[plain]}")  wall $(ratio "${mw[target]}" "${mw[plain]}")"
echo "  --target youtube / loudnorm two pass: cpu $(ratio "${mc[target]}" "${mc[loudnorm2]}")  wall $(ratio "${mw[target]}" "${mw[loudnorm2]}")"
