#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it; arguments are passed on
# (a project file to open, /f or /e for the interface language). Given no file, it
# starts on a copy of the sample project in the documents folder ("KRV-Edit Projects"),
# made from the one the build puts beside the program unless a copy is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIN_TESTS=OFF
cmake --build build -j "$(nproc)"

file_named=0
sample=KRVProDemo.spp
for arg in "$@"; do
  case "$arg" in
    /f|/F|-f|-F) sample=PVBProDemo.spp ;;
    /e|/E|-e|-E) sample=KRVProDemo.spp ;;
    -*) ;;
    *) file_named=1 ;;
  esac
done
if [ "$file_named" -eq 0 ]; then
  documents=$(xdg-user-dir DOCUMENTS 2>/dev/null || true)
  if [ -z "$documents" ] || [ "$documents" = "$HOME" ]; then documents="$HOME/Documents"; fi
  projects="$documents/KRV-Edit Projects"
  mkdir -p "$projects"
  if [ ! -s "$projects/$sample" ]; then
    cp "build/$sample" "$projects/$sample"
    chmod u+w "$projects/$sample"
  fi
  set -- "$@" "$projects/$sample"
fi
exec ./build/Orvalin "$@"
