#!/bin/sh
# Draws the luma wipe pictures of data/luma_wipes with ffmpeg: 8-bit grey gradients whose
# brightness is the moment (0 first, 255 last) each pixel switches to the new picture.
set -e
out="$(dirname "$0")/../data/luma_wipes"
mkdir -p "$out"
w=256
h=144
make() {
	ffmpeg -v error -y -f lavfi -i "color=black:s=${w}x${h}:d=1,format=gray" \
		-vf "geq=lum='$2'" -frames:v 1 "$out/$1"
}
make linear-h.png "255*X/(W-1)"
make linear-v.png "255*Y/(H-1)"
make radial.png "255*min(1,hypot(X-W/2,Y-H/2)/hypot(W/2,H/2))"
make diamond.png "255*min(1,(abs(X-W/2)/(W/2)+abs(Y-H/2)/(H/2))/2)"
make barndoor-h.png "255*abs(X-W/2)/(W/2)"
