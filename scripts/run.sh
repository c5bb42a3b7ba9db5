#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIN_TESTS=OFF
cmake --build build -j "$(nproc)"
exec ./build/Orvalin "$@"
