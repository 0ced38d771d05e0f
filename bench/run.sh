#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (or only those named on the command line).
set -euo pipefail
cd "$(dirname "$0")/.."
# The peers the benchmarks compare with.
scripts/install-deps.sh bfs findutils
scripts/build.sh build/bench -DCMAKE_BUILD_TYPE=Release -DPALVEX_TESTS=OFF -DPALVEX_BENCH=ON \
  -DPALVEX_STAGE_DIR="$PWD/build/bench/stage"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
for n in "${names[@]}"; do
  echo "== $n"
  QT_QPA_PLATFORM=offscreen build/bench/bench/"$n"
done
