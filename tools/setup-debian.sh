#!/usr/bin/env bash
# Installs everything the build, the tests and the demonstration need on Debian 12.
# Idempotent and non-interactive; needs root (or sudo).
set -euo pipefail

packages=(
	build-essential cmake ninja-build ccache pkg-config git
	libgtest-dev libgmock-dev libbenchmark-dev
	libjansson-dev zlib1g-dev libgif-dev
	libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libavdevice-dev libswscale-dev libswresample-dev ffmpeg
	libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libx11-dev libxext-dev libxfixes-dev python3-glad glslang-tools
	xvfb x11-apps x11-utils imagemagick xdotool xcompmgr openbox
	clang libclang-rt-14-dev
	libmfx-dev
	libx264-dev libmbedtls-dev libcurl4-openssl-dev libfreetype-dev libfontconfig-dev libspeexdsp-dev
	libpulse-dev pulseaudio pulseaudio-utils
	nginx libnginx-mod-rtmp stunnel4 socat openssl
	qtbase5-dev qtwebengine5-dev libqt5websockets5-dev libqt5svg5-dev qttools5-dev-tools qttranslations5-l10n
	libboost-dev libssl-dev libcjson-dev
	fonts-dejavu-core fonts-noto-cjk libnss3-tools
	jq procps python3-websockets
	libzip-dev zip unzip
)

missing=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
	sudo_cmd=""
	[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
	export DEBIAN_FRONTEND=noninteractive
	$sudo_cmd apt-get update -q
	$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
