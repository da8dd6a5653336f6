#!/usr/bin/env bash
# Runs every benchmark program of the build.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
shopt -s nullglob
benches=("$build"/bench/bench_*)
[[ ${#benches[@]} -gt 0 ]] || { echo "no benchmarks built"; exit 0; }
for b in "${benches[@]}"; do
  echo "== $(basename "$b")"
  "$b"
done
# The browser remote's change latency and meter stream cost, against vrxcardd.
echo "== web remote"
node --experimental-websocket --no-warnings "$(dirname "$0")/../bench/web/remote.bench.mjs" "$build"
