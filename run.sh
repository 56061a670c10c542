#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the editor.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install-deps.sh
quorvan_install_deps

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: run it under a virtual one, e.g. xvfb-run -a $build/quorvan"
  exit 0
fi
exec "$build/quorvan"
