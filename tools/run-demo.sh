#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the live show, a composed scene
# streamed to a local ingest and recorded (options are passed on to tavi-live-show).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
tools/build.sh
exec "${BUILD_DIR:-build}/rundir/bin/64bit/tavi-live-show" "$@"
