#!/usr/bin/env bash
# SIGTERM to tavi-studio-demo while Tavicast64 is live: the demo ends with a non-zero status
# and leaves none of the processes it started (the program, nginx, the stand-in, PulseAudio,
# Xvfb) running.  Arguments: the demo program and the run's folder.
set -u
demo=$1
dir=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
env -u DISPLAY "$demo" --seconds 30 --dir "$dir" >"$out" 2>&1 &
pid=$!
for _ in $(seq 240); do
	grep -q "goes live through its own buttons" "$out" && break
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.5
done
if ! grep -q "goes live through its own buttons" "$out"; then
	echo "the demo did not start the program:"; cat "$out"; kill -KILL "$pid" 2>/dev/null
	exit 1
fi
children=$(pgrep -P "$pid" | tr '\n' ' ')
# Live: the program's log says it started streaming.
logs="$dir/config/tavi/logs"
for _ in $(seq 240); do
	grep -qs "StartStreaming, m_bStreaming = true" "$logs"/*.txt && break
	sleep 0.5
done
if ! grep -qs "StartStreaming, m_bStreaming = true" "$logs"/*.txt; then
	echo "the program did not go live"; kill -TERM "$pid"; wait "$pid"; exit 1
fi
sleep 2
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$out"
if [ "$status" -eq 0 ]; then
	echo "the demo ended with 0 after SIGTERM"; exit 1
fi
for child in $children; do
	if kill -0 "$child" 2>/dev/null; then
		echo "process $child is still running:"; ps -o pid,args -p "$child"; exit 1
	fi
done
echo "ended with $status; the processes it started ($children) are gone"
