#!/usr/bin/env bash
# Sets up, builds and runs fishhost on the demo content. Extra arguments go to fishhost.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fishhost
exec "$BUILD_DIR/app/fishhost" --root run "$@"
