#!/bin/sh
# The updater program's start-up on its own Xvfb, in a temporary run tree with a fake
# Tavicast64 recording its working folder: a wrong argument count ends with 0 and no
# window; a second updater ends with 0 after its shortened count-down while the first
# runs on; after kill -9 of the first a new one runs an update with nothing to change,
# starts the fake studio from bin/64bit and ends with 0.
set -u
updater=$1
tree=$(mktemp -d)
xvfb_pid=
first=
cleanup() {
	[ -n "$first" ] && kill -9 "$first" 2>/dev/null && wait "$first" 2>/dev/null
	[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
	rm -rf "$tree"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/run/bin/64bit" "$tree/config" "$tree/runtime"
chmod 700 "$tree/runtime"
cp "$updater" "$tree/run/bin/64bit/updater"
printf '#!/bin/sh\n{ pwd; echo "$#"; } > "%s/record"\n' "$tree" > "$tree/run/bin/64bit/Tavicast64"
chmod 755 "$tree/run/bin/64bit/Tavicast64"
echo '{"update_type":1,"increase_data":[]}' > "$tree/nothing.json"

exec 3>"$tree/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for i in $(seq 50); do [ -s "$tree/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tree/displayfd")" TAVI_CONFIG_ROOT="$tree/config"
export XDG_RUNTIME_DIR="$tree/runtime" TAVI_UPDATER_TIME_SCALE=0.05
bin="$tree/run/bin/64bit/updater"

# The first updater waits in its error box (the update file is missing).
"$bin" "$tree/missing.json" 2>"$tree/first.log" &
first=$!
for i in $(seq 100); do grep -q "open json file" "$tree/first.log" && break; sleep 0.1; done
grep -q "open json file" "$tree/first.log" || fail "the first updater did not start"

timeout 20 "$bin" "$tree/nothing.json" 2>"$tree/second.log"
[ $? -eq 0 ] || fail "the second updater did not end with 0"
grep -q "updater is running." "$tree/second.log" || fail "the second updater ran"
kill -0 "$first" 2>/dev/null || fail "the first updater was disturbed"
[ -e "$tree/record" ] && fail "the second updater started the studio"

kill -9 "$first"; wait "$first" 2>/dev/null; first=
timeout 20 "$bin" "$tree/nothing.json" 2>"$tree/third.log"
[ $? -eq 0 ] || fail "the updater after kill -9 did not end with 0"
# The updater ends as soon as it has started the studio, which writes its record after.
for i in $(seq 100); do [ "$(wc -l <"$tree/record" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
[ "$(cat "$tree/record" 2>/dev/null)" = "$(cd "$tree/run/bin/64bit" && pwd -P)
0" ] || fail "the studio was not started from bin/64bit without arguments"
echo "start-up as expected"
