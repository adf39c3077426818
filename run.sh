#!/usr/bin/env bash
# Sets up, builds and runs fishhost on the demo content against the demo server
# (tools/demo-server), which it starts on 127.0.0.1 and stops afterwards. Extra arguments go to
# fishhost. FISHHOST_SERVER=host:port plays the demo room against another server instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fishhost

work=$(mktemp -d "${TMPDIR:-/tmp}/fishhost-run.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

address=${FISHHOST_SERVER:-}
if [ -z "$address" ]; then
  python3 tools/demo-server/demo_server.py "$work/port" &
  server_pid=$!
  for _ in $(seq 1 500); do
    [ -s "$work/port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the demo server did not start" >&2; exit 1; }
    sleep 0.02
  done
  [ -s "$work/port" ] || { echo "run.sh: the demo server did not start" >&2; exit 1; }
  address="127.0.0.1:$(cat "$work/port")"
fi
printf '{"AppInfoCfg": {"webIp": "%s"}}\n' "$address" > "$work/settings.json"
# Frames of fixed length, so the room plays the same every run; the touch lands on the fish the
# room waits for (see the README's demo section).
"$BUILD_DIR/app/fishhost" --root run --settings "$work/settings.json" --fixed-dt --seconds 100000 \
  --touch 640,260@100000 "$@"
