#!/usr/bin/env bash
# Builds the fuzz drivers outside the test suite, in a throwaway folder:
#   bash tests/fuzz/build.sh [folder]        (default /tmp/orvalin-fuzz)
# then, for example:
#   /tmp/orvalin-fuzz/import_fuzz CORPUS -max_total_time=300 -timeout=10 -max_len=20000
# and for structured masters, seeded with every element in every parent:
#   /tmp/orvalin-fuzz/master_seeds SEEDS master.dict &&
#   /tmp/orvalin-fuzz/master_fuzz CORPUS SEEDS -dict=master.dict -max_len=8192
# and for the list files of external sections, seeded with each separator in each place:
#   /tmp/orvalin-fuzz/listline_fuzz CORPUS tests/fuzz/listline_seeds -max_len=256
# and for project files with their journals, seeded through the store with each record kind in each
# place (and the sample projects of a normal build):
#   /tmp/orvalin-fuzz/spp_seeds SEEDS spp.dict build/KRVProDemo.spp build/PVBProDemo.spp &&
#   /tmp/orvalin-fuzz/spp_fuzz CORPUS SEEDS -dict=spp.dict -max_len=400000 -timeout=20 \
#     -rss_limit_mb=2048 -malloc_limit_mb=1024 -jobs=4 -workers=4
# and for installer projects installed into a private folder (the same seeds; the installer
# project among them holds masters, delivery and deletion entries):
#   /tmp/orvalin-fuzz/installer_fuzz CORPUS SEEDS -dict=spp.dict -max_len=400000 -timeout=30 -rss_limit_mb=2048
# and for the profile (every preference and project default in each odd form) with the data
# source's row of project defaults:
#   /tmp/orvalin-fuzz/profile_seeds SEEDS profile.dict &&
#   /tmp/orvalin-fuzz/profile_fuzz CORPUS SEEDS -dict=profile.dict -max_len=16384 -timeout=10
# and for the editor's index file, its notifications and own-data paths:
#   /tmp/orvalin-fuzz/editor_seeds SEEDS editor.dict &&
#   /tmp/orvalin-fuzz/editor_fuzz CORPUS SEEDS -dict=editor.dict -max_len=8192
# and for the section numbers of a text file converted to the 2004 numbering:
#   /tmp/orvalin-fuzz/renumber_fuzz CORPUS tests/fuzz/renumber_seeds -max_len=16384
# and for the command line and the installer's file-number map:
#   /tmp/orvalin-fuzz/shell_fuzz CORPUS tests/fuzz/shell_seeds -max_len=4096
# Needs clang with libFuzzer. The libraries are built with the fuzzer's coverage.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
out=${1:-/tmp/orvalin-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -O1 -g"
CC=clang CXX=clang++ cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVALIN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$out/build" -j 8 --target orvalin_text orvalin_store
qt=$(pkg-config --cflags --libs Qt6Core)
link="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -O1 -g -std=c++20 -I$src"
text="$out/build/sectiontext/liborvalin_text.a $out/build/platform/liborvalin_platform.a"
for driver in import compound master lineformat header; do
  clang++ $link "$src/tests/fuzz/${driver}_fuzz.cpp" $text $qt -o "$out/${driver}_fuzz"
done
# Seeds of the master driver: every element in every parent (see master_seeds.cpp).
clang++ -fsanitize=address,undefined -O1 -g -std=c++20 -I"$src" "$src/tests/fuzz/master_seeds.cpp" $text $qt \
  -o "$out/master_seeds"
clang++ $link "$src/tests/fuzz/oldproject_fuzz.cpp" "$out/build/store/liborvalin_store.a" $text $qt -lodbc -lsqlite3 \
  -o "$out/oldproject_fuzz"
# The list-file lines of external sections (the workspace library, without a screen).
cmake --build "$out/build" -j 8 --target orvalin_workspace
qtw=$(pkg-config --cflags --libs Qt6Widgets Qt6DBus Qt6PrintSupport)
clang++ $link "$src/tests/fuzz/listline_fuzz.cpp" "$out/build/workspace/liborvalin_workspace.a" \
  "$out/build/store/liborvalin_store.a" $text $qtw -lodbc -lsqlite3 -o "$out/listline_fuzz"
seed="-fsanitize=address,undefined -O1 -g -std=c++20 -I$src"
store="$out/build/store/liborvalin_store.a"
workspace="$out/build/workspace/liborvalin_workspace.a"
# Project files and journals (the store library alone).
clang++ $link "$src/tests/fuzz/spp_fuzz.cpp" "$store" $text $qt -lodbc -lsqlite3 -o "$out/spp_fuzz"
clang++ $seed "$src/tests/fuzz/spp_seeds.cpp" "$store" $text $qt -lodbc -lsqlite3 -o "$out/spp_seeds"
# The editor's index file and notifications, and a text file's section
# numbers renumbered (the workspace library).
clang++ $link "$src/tests/fuzz/editor_fuzz.cpp" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/editor_fuzz"
clang++ $seed "$src/tests/fuzz/editor_seeds.cpp" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/editor_seeds"
clang++ $link "$src/tests/fuzz/renumber_fuzz.cpp" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/renumber_fuzz"
# The profile, installer projects, the command line and the installer's map
# (the shell library).
cmake --build "$out/build" -j 8 --target orvalin_shell
shell="$out/build/shell/liborvalin_shell.a"
clang++ $link "$src/tests/fuzz/profile_fuzz.cpp" "$shell" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/profile_fuzz"
clang++ $seed "$src/tests/fuzz/profile_seeds.cpp" "$store" $text $qt -lodbc -lsqlite3 -o "$out/profile_seeds"
clang++ $link "$src/tests/fuzz/installer_fuzz.cpp" "$shell" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/installer_fuzz"
clang++ $link "$src/tests/fuzz/shell_fuzz.cpp" "$shell" "$workspace" "$store" $text $qtw -lodbc -lsqlite3 \
  -o "$out/shell_fuzz"
echo "drivers in $out"
