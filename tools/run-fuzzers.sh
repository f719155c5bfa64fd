#!/usr/bin/env bash
# Builds the libFuzzer entry points with clang under AddressSanitizer + UndefinedBehavior-
# Sanitizer (build-fuzz/) and runs each for a while from its seed inputs and dictionary,
# printing its executions per second, the coverage it reached and whether it found a fault.
# Usage: tools/run-fuzzers.sh [seconds per entry point, default 60] [name ...]
# JOBS sets the build parallelism and how many entry points run at once (default: the
# number of CPUs).  New inputs go to a scratch copy of the seeds, never into the tree; a
# crashing input is kept in build-fuzz/fuzz/findings/.  Fails when an entry point fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${JOBS:-$(nproc)}

# name, seed folder, dictionary (- for none), all under test/
entries=(
	"fuzz-ini fuzz-text/fuzz-seeds/ini fuzz-text/ini.dict"
	"fuzz-preprocessor fuzz-text/fuzz-seeds/preprocessor fuzz-text/effect.dict"
	"fuzz-effect effect/fuzz-seeds fuzz-text/effect.dict"
	"fuzz-font-cache glyph-text/fuzz-seeds/font-cache glyph-text/font-cache.dict"
	"fuzz-services-catalogue stream-services/fuzz-seeds/catalogue stream-services/catalogue.dict"
	"fuzz-services-replies stream-services/fuzz-seeds/replies stream-services/replies.dict"
	"fuzz-amf0 rtmp/fuzz-seeds/amf0 rtmp/amf.dict"
	"fuzz-amf3 rtmp/fuzz-seeds/amf3 rtmp/amf.dict"
	"fuzz-rtmp-read rtmp/fuzz-seeds/rtmp-read rtmp/amf.dict"
	"fuzz-cube-lut av-filters-video/fuzz-seeds/cube av-filters-video/cube.dict"
	"fuzz-image image/fuzz-seeds image/image.dict"
	"fuzz-saved-form saved-form/fuzz-seeds saved-form/saved-form.dict"
	"fuzz-glsl gfx-opengl-draw/fuzz-seeds gfx-opengl-draw/shader.dict"
	"fuzz-data-json data/fuzz-seeds data/json.dict"
	"fuzz-bitstream bitstream/seeds bitstream/annexb.dict"
	"fuzz-decl callback/fuzz-seeds callback/decl.dict"
	"fuzz-plugin-check util-platform/fuzz-seeds util-platform/elf.dict"
	"fuzz-pk-messages live-pk/fuzz-seeds -"
	"fuzz-gift-list live-room-gifts/fuzz-seeds -"
)

selected=()
for entry in "${entries[@]}"; do
	read -r name _ <<<"$entry"
	if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
		selected+=("$entry")
	fi
done
[ ${#selected[@]} -gt 0 ] || { echo "no such entry point: $*" >&2; exit 2; }

dir=build-fuzz
folders=$(printf '%s\n' "${selected[@]}" | awk '{split($2, p, "/"); print p[1]}' |
	sort -u | paste -sd ';')
# The effect and image entry points load the graphics tests' recording backend.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DTAVI_ASAN=ON -DTAVI_FUZZ=ON -DTAVI_BENCH=OFF "-DTAVI_TEST_DIRS=graphics;$folders" \
	>/dev/null
cmake --build "$dir" --parallel "$jobs" --target \
	$(printf '%s\n' "${selected[@]}" | awk '{print $1}')

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/fuzz/findings"

run_one() {
	local name=$1 seeds=$2 dict=$3
	local corpus=$scratch/$name
	mkdir -p "$corpus"
	cp -r "test/$seeds/." "$corpus/"
	local args=(-max_total_time="$seconds" -print_final_stats=1
		-artifact_prefix="$dir/fuzz/findings/$name-")
	[ "$dict" != - ] && args+=(-dict="test/$dict")
	local status=0
	"$dir/fuzz/$name" "${args[@]}" "$corpus" >"$scratch/$name.log" 2>&1 || status=$?
	local runs cov ft
	runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
	cov=$(grep -oE 'cov: [0-9]+' "$scratch/$name.log" | tail -1 | cut -d' ' -f2)
	ft=$(grep -oE 'ft: [0-9]+' "$scratch/$name.log" | tail -1 | cut -d' ' -f2)
	printf '%-24s %10s runs %8s runs/s  cov %6s  ft %6s  %s\n' "$name" "${runs:-?}" \
		"$(( ${runs:-0} / seconds ))" "${cov:-?}" "${ft:-?}" \
		"$([ $status -eq 0 ] && echo ok || echo "FAILED (exit $status)")"
	if [ $status -ne 0 ]; then
		grep -E 'ERROR|SUMMARY|runtime error' "$scratch/$name.log" | head -5
		return 1
	fi
}

failed=0
running=0
for entry in "${selected[@]}"; do
	read -r name seeds dict <<<"$entry"
	run_one "$name" "$seeds" "$dict" &
	running=$((running + 1))
	if [ $running -ge "$jobs" ]; then
		wait -n || failed=1
		running=$((running - 1))
	fi
done
while [ $running -gt 0 ]; do
	wait -n || failed=1
	running=$((running - 1))
done
exit $failed
