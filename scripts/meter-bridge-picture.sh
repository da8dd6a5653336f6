#!/usr/bin/env bash
# Draws the README's picture of the console with its meter bridge docked under
# it, the meters showing a sine that plays into the card on a dummy JACK
# server: everything runs on a private Xvfb display with its own settings
# folders, and everything started here is ended by its pid.
#   scripts/meter-bridge-picture.sh [BUILD [OUT.png]]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$root/docs/meter-bridge.png}"
for tool in Xvfb jackd jack_simple_client jack_connect jack_lsp xdotool import convert identify; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
finish() {
  local status=$?
  # Last started first, each gone before the next: the JACK clients leave
  # their server before it ends.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  # A failed run shows what the programs said.
  [[ $status -eq 0 ]] || tail -n 5 "$work"/*.log >&2 || true
  rm -rf "$work"
}
trap finish EXIT

# Polls a command for at most 10 s.
await() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "$0: gave up waiting for: $*" >&2
  return 1
}
has_port() { jack_lsp | grep -qx "$1"; }

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export JACK_DEFAULT_SERVER="faderon-picture-$$" JACK_NO_START_SERVER=1
unset VRX_SOCKET VRX_DRIVER

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
pids+=($!)
exec 3>&-
await test -s "$work/display"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
await jack_lsp

"$build/vrxcardd" --audio jack 2>"$work/vrxcardd.log" &
pids+=($!)
await has_port VRX64:wave_l
# A sine into several strips, each at its own volume, so the
# bars stand at different heights.
jack_simple_client tone "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 &
pids+=($!)
for input in wave mod in2_analog vc1 vc2 vc3; do
  await jack_connect tone:output1 "VRX64:${input}_l"
  await jack_connect tone:output2 "VRX64:${input}_r"
done
ctl() { "$build/vrxctl" "$@" >/dev/null; }
ctl strip mod volume 84
ctl strip in2 volume 116
ctl vc 1 volume 110
ctl vc 2 volume 92
ctl vc 3 volume 70

# Every strip shown, as in the picture above it: a settings file of the card
# (which lists every strip as shown) loaded at start.
ctl store "$work/all-strips.fdn"
"$build/faderon" --meters "$work/all-strips.fdn" 2>"$work/faderon.log" &
pids+=($!)
window() { xdotool search --onlyvisible --name "$1" | head -n 1 | grep .; }
await window '^VRX Faderon v'
await window '^VRX Faderon - Meters$'
console=$(window '^VRX Faderon v')
bridge=$(window '^VRX Faderon - Meters$')
sleep 2  # the bars and the peak figures settle

# Both windows on a transparent canvas, as they stand on the screen.
geometry() { xdotool getwindowgeometry --shell "$1" | tr '\n' ' '; }
eval "$(geometry "$console" | sed 's/\([A-Z]*\)=/C\1=/g')"
eval "$(geometry "$bridge" | sed 's/\([A-Z]*\)=/B\1=/g')"
import -window "$console" "$work/console.png"
import -window "$bridge" "$work/bridge.png"
right=$((CX + CWIDTH > BX + BWIDTH ? CX + CWIDTH : BX + BWIDTH))
bottom=$((CY + CHEIGHT > BY + BHEIGHT ? CY + CHEIGHT : BY + BHEIGHT))
left=$((CX < BX ? CX : BX))
top=$((CY < BY ? CY : BY))
convert -size "$((right - left))x$((bottom - top))" xc:none \
  "$work/console.png" -geometry "+$((CX - left))+$((CY - top))" -composite \
  "$work/bridge.png" -geometry "+$((BX - left))+$((BY - top))" -composite \
  "$work/picture.png"

# A skin has few colours beyond its gradients: a palette of the picture's 256
# commonest colours keeps nearly every pixel exact in a much smaller file.
mapfile -t palette < <(convert "$work/picture.png" -format %c histogram:info:- |
  sort -rn | head -256 | grep -oE '#[0-9A-F]{8}' | sed 's/^/xc:/')
convert "${palette[@]}" +append "$work/palette.png"
convert "$work/picture.png" +dither -remap "$work/palette.png" -strip \
  -define png:compression-level=9 PNG8:"$out"
echo "$out: $(identify -format '%wx%h' "$out"), $(stat -c %s "$out") bytes"
