#!/usr/bin/env bash
# Installs what is needed, builds, and runs the demonstration of what the core does so far.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
tools/build.sh
exec "${BUILD_DIR:-build}/rundir/bin/64bit/tavi-demo" "$@"
