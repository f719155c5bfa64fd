#!/usr/bin/env bash
# Runs the main job and keeps the screenshot it takes of the main window half-way through
# the show (the picture the README shows): docs/images/main-window-live.png.
# Options are passed on to tavi-studio-demo (for example --seconds 15).
set -euo pipefail
cd "$(dirname "$0")/.."
demo="${BUILD_DIR:-build}/rundir/bin/64bit/tavi-studio-demo"
[ -x "$demo" ] || tools/build.sh
"$demo" "$@"
shot="${BUILD_DIR:-build}/rundir/studio-demo/screenshot.png"
[ -s "$shot" ] || { echo "no screenshot in $shot" >&2; exit 1; }
mkdir -p docs/images
cp "$shot" docs/images/main-window-live.png
echo "docs/images/main-window-live.png refreshed from $shot"
