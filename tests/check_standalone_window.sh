#!/usr/bin/env bash
# The standalone application opens its main window on a headless X server, showing the plug-in's own
# editor at 1080 x 732 (not the framework's generic one), times the desktop scale GDK_SCALE asks for.
#   check_standalone_window.sh APP [SCALE [SCREENSHOT]]
set -euo pipefail
app=$1
export GDK_SCALE=${2:-1}
export SHOT_COPY=${3:-}

export HOME=$(mktemp -d) # its settings file must not touch the user's
trap 'rm -rf "$HOME"' EXIT

xvfb-run -a -s "-screen 0 $((1400 * GDK_SCALE))x$((1000 * GDK_SCALE))x24" bash -c '
  "$0" >/dev/null 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
  found=""
  for _ in $(seq 1 40); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Vantora v3 [0-9.]*\""; then found=yes; break; fi
    kill -0 $pid 2>/dev/null || { echo "the application exited"; exit 1; }
    sleep 0.25
  done
  [ -n "$found" ] || { echo "no window titled Vantora v3 appeared"; exit 1; }
  echo "window found"
  sleep 1

  id=$(xwininfo -root -tree | awk "/\"Vantora v3 [0-9.]*\"/ {print \$1; exit}")
  info=$(xwininfo -id "$id")
  x=$(awk "/Absolute upper-left X/ {print \$4}" <<<"$info")
  y=$(awk "/Absolute upper-left Y/ {print \$4}" <<<"$info")
  w=$(awk "/Width:/ {print \$2}" <<<"$info")
  h=$(awk "/Height:/ {print \$2}" <<<"$info")
  shot=$HOME/window.png
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"

  [ -z "$SHOT_COPY" ] || cp "$shot" "$SHOT_COPY"

  # The editor sits at the bottom of the window inside an even frame; its canvas background is
  # 0xff020304 edge to edge, and what lies around it is not.
  s=$GDK_SCALE; ew=$((1080 * s)); eh=$((732 * s))
  border=$(( (w - ew) / 2 ))
  if [ $(( w - ew )) -lt 0 ] || [ $(( (w - ew) % 2 )) -ne 0 ] || [ $border -gt $((8 * s)) ]; then
    echo "window is ${w} wide: the editor is not ${ew} wide"; exit 1
  fi
  bottom=$(( h - 1 - border )); top=$(( bottom - eh + 1 ))
  pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
  background="srgb(2,3,4)"
  for p in "$border $top" "$((border + ew - 1)) $top" "$border $bottom" "$((border + 52 * s)) $((top + 261 * s))"; do
    [ "$(pixel $p)" = "$background" ] || { echo "no editor background at $p: $(pixel $p)"; exit 1; }
  done
  for p in "$((border + 52 * s)) $((top - 1))" "$((border + ew)) $((top + 261 * s))"; do
    [ "$(pixel $p)" != "$background" ] || { echo "the editor reaches past ${ew} x ${eh} at $p"; exit 1; }
  done
  echo "the editor is ${ew} x ${eh}"
' "$app"
