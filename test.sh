#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build/test -DCMAKE_BUILD_TYPE=Debug -DPALVEX_SANITIZE=ON -DPALVEX_TESTS=ON -DPALVEX_BENCH=OFF \
  -DPALVEX_STAGE_DIR="$PWD/build/test/stage"
cd build/test
ctest --output-on-failure "$@"
