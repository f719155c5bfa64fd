#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: Tavicast64 signed in to the local
# live-service stand-in goes live to a local ingest through its own buttons, and the show
# is checked (options are passed on to tavi-studio-demo; the headless show is
# tavi-live-show).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
tools/build.sh
exec "${BUILD_DIR:-build}/rundir/bin/64bit/tavi-studio-demo" "$@"
