#!/usr/bin/env bash
# Runs the console from the build tree on the desktop. Without a display it
# says so and writes the console as it would look to <build>/console.png.
set -euo pipefail
build=${1:-build}

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$build/faderon"
fi

echo "No display to open the console on (DISPLAY is not set)."
echo "Writing the console with the default skin, rendered without a display, to $build/console.png"
exec "$build/faderon-skin" render "$build/Skins/Default.bmp" "$build/console.png"
