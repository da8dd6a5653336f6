#!/usr/bin/env bash
# Runs the console from the build tree.
set -euo pipefail
build=${1:-build}
if [[ ! -x "$build/faderon" ]]; then
  echo "The console window is not built yet; the build holds: $(ls "$build" | tr '\n' ' ')"
  exit 0
fi
exec "$build/faderon"
