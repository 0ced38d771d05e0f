#!/usr/bin/env bash
# Installs what is missing, builds a release, stages build/stage/ and starts the program there.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DPALVEX_TESTS=OFF -DPALVEX_BENCH=OFF \
  -DPALVEX_STAGE_DIR="$PWD/build/stage"
exec build/stage/Palvex_Audio_Tools "$@"
