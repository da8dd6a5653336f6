#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop run need,
# asking apt only for what is missing.
set -euo pipefail

packages=(
  g++ clang cmake make pkg-config scdoc
  qt6-base-dev libfreetype-dev fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev
  faust libsndfile1-dev libsamplerate0-dev libfluidsynth-dev timgm6mb-soundfont
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick trayer libx11-dev
  desktop-file-utils appstream bash-completion librsvg2-bin
  libjack-jackd2-dev jackd2 liblo-dev lintian
  dbus at-spi2-core python3-pyatspi
  libwebsockets-dev libqrencode-dev chromium
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# The browser tests' driver runs on node; a node that came with npm is kept.
command -v npm >/dev/null || missing+=(nodejs npm)

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver (playwright-core, which uses the system's
# chromium and downloads no browser), at the versions of the lock file.
web_tests="$(dirname "$0")/../tests/web"
if [[ ! -d "$web_tests/node_modules/playwright-core" ]]; then
  npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error
fi
