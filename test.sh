#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
#   ./test.sh                 plain build in build/
#   BUILD_DIR=... CMAKE_ARGS="..." ./test.sh     another build (the sanitizer runs of .ci/run use it)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" ${CTEST_ARGS:-}
