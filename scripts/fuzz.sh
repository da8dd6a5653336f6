#!/usr/bin/env bash
# Runs every fuzz target built in BUILD for SECONDS each, starting from its
# seed corpus in fuzz/corpus/<name>/. New inputs go to BUILD/fuzz-work/<name>
# (the repository's corpus is only read); a crash input is left in
# BUILD/fuzz-crashes/ and makes the run fail. Copy such an input into
# fuzz/corpus/<name>/ once it is fixed: it is then replayed by the tests.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-600}
cd "$(dirname "$0")/.."
mkdir -p "$build/fuzz-crashes"
failed=0
for target in "$build"/fuzzers/fuzz_*; do
  [[ -f "$target" && -x "$target" ]] || continue
  name=${target##*/fuzz_}
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  log="$build/fuzz-work/$name.log"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-crashes/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} executions in ${seconds} s, no crash"
  else
    echo "fuzz $name: FAILED, see $log and $build/fuzz-crashes/"
    tail -n 30 "$log"
    failed=1
  fi
done
exit $failed
