#!/usr/bin/env bash
# Builds <build> with <jobs> jobs, showing only what was done: compiling,
# linking, generating and every error. A build with nothing to do prints nothing.
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}

# Lines every build prints, whether or not it does anything.
routine=(
  '^\[ *[0-9]+%\] Built target '
  '^\[ *[0-9]+%\] Automatic MOC (and UIC )?for target '
  '^Consolidate compiler generated dependencies of target '
  '^g?make(\[[0-9]+\])?: (Entering|Leaving) directory'
  '^ninja: no work to do'
)
pattern=$(IFS='|' && echo "${routine[*]}")
cmake --build "$build" -j "$jobs" 2>&1 | { grep --line-buffered -Ev "$pattern" || true; }
