#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it; arguments are passed on
# (a project file to open, /f or /e for the interface language).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIN_TESTS=OFF
cmake --build build -j "$(nproc)"
exec ./build/Orvalin "$@"
