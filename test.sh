#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
#   ./test.sh                 plain build in build/
#   BUILD_DIR=... CMAKE_ARGS="..." ./test.sh     another build (the sanitizer runs of .ci/run use it)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Warnings are errors here (a plain cmake build leaves them warnings).
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja -DFISHHOST_WERROR=ON ${CMAKE_ARGS:-} >/dev/null
if [ -n "${BUILD_ONLY_LABEL:-}" ]; then
  # Build just the test programs that carry this label (the TSan run needs no more); each test
  # program is the target of the same name.
  targets=$(ctest --test-dir "$BUILD_DIR" -N -L "$BUILD_ONLY_LABEL" --show-only=json-v1 |
    /usr/bin/python3 -c 'import json,sys; print(" ".join(sorted({t["name"] for t in json.load(sys.stdin)["tests"]})))')
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$BUILD_DIR" -j "$JOBS" --target $targets
  fi
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
# shellcheck disable=SC2086
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=ignore -j "$JOBS" ${CTEST_ARGS:-}
