#!/usr/bin/env bash
# Fails when a file outside libzub/, test/ and bench/ includes one of the core's internal
# headers (the headers under libzub/core/).  Plug-ins, programs and tools use the core
# through the public headers at libzub's root.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
names=$(find libzub/core -name '*.h' -printf '%f\n' | sort -u | sed 's/[.]/[.]/g' | paste -sd'|')
[ -n "$names" ] || { echo "no internal headers found under libzub/core"; exit 1; }
hits=$(grep -rnE --include='*.c' --include='*.cpp' --include='*.h' --include='*.hpp' \
	--exclude-dir=.git --exclude-dir='build*' \
	"#[[:space:]]*include[[:space:]]*[\"<]([^\">]*/)?($names)[\">]" . |
	grep -vE '^\./(libzub|test|bench)/' || true)
if [ -n "$hits" ]; then
	echo "The core's internal headers are included outside libzub/, test/ and bench/:"
	echo "$hits"
	exit 1
fi
echo "core includes: public headers only outside libzub/, test/ and bench/"
