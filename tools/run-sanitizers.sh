#!/usr/bin/env bash
# Builds the whole project with clang under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/) and under ThreadSanitizer (build-tsan/), and runs every test in each.
# Usage: tools/run-sanitizers.sh [asan] [tsan]   (default: both)
# The address pass preloads tools/sanitizers/keep-dri-loaded.c (see there why) and
# leaves the runtime's thread-local size guess off (see below).
# JOBS sets the build and test parallelism (default: the number of CPUs).  A sanitizer
# build runs several times slower, so the tests' waits for a state are given three times
# as long unless TAVI_TEST_TIME_SCALE says otherwise.  Each pass prints its run time; the
# script fails when a pass fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
passes=("$@")
[ ${#passes[@]} -eq 0 ] && passes=(asan tsan)

run_pass() {
	local name=$1 option=$2 dir=build-$1
	local start=$SECONDS
	# Called under ||, so set -e does not stop the pass: a failed step returns by hand.
	CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		"-D$option=ON" -DTAVI_BENCH=OFF >/dev/null || return 1
	if ! cmake --build "$dir" --parallel "$jobs"; then
		echo "$name: the build failed after $((SECONDS - start)) s"
		return 1
	fi
	local built=$SECONDS
	local status=0
	local preload= options=${ASAN_OPTIONS:-}
	if [ "$name" = asan ]; then
		cc -shared -fPIC -O2 -o "$dir/keep-dri-loaded.so" tools/sanitizers/keep-dri-loaded.c -ldl
		preload=$PWD/$dir/keep-dri-loaded.so
		# clang 14's runtime guesses the size of each dynamically loaded library's
		# thread-local block from a header that glibc 2.36 no longer writes: a block that
		# happens to start 16 bytes into a page is read as a garbage range, and the leak
		# checker's tracer crashes scanning it at exit (seen with the rasteriser's libraries
		# kept loaded).  Those blocks are malloc'ed and reached through glibc's vector of
		# them, so they are scanned as ordinary heap without the guess.
		options=intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
	fi
	(cd "$dir" && TAVI_TEST_TIME_SCALE=${TAVI_TEST_TIME_SCALE:-3} ASAN_OPTIONS=$options LD_PRELOAD=$preload ctest --output-on-failure --parallel "$jobs" --timeout 600) ||
		status=$?
	echo "$name: build $((built - start)) s, tests $((SECONDS - built)) s, status $status"
	return $status
}

failed=0
for pass in "${passes[@]}"; do
	case $pass in
	asan) run_pass asan TAVI_ASAN || failed=1 ;;
	tsan) run_pass tsan TAVI_TSAN || failed=1 ;;
	*) echo "unknown pass: $pass (asan or tsan)" >&2; exit 2 ;;
	esac
done
exit $failed
