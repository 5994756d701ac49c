#!/bin/sh
# The one test command: installs what is missing (test peers included), makes
# a sanitizer build, starts the peers and runs every test.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
dir="$top/build-asan"
"$here/setup.sh" --peers --sanitize --build-dir "$dir"

if [ -x "$here/test-peers.sh" ]; then
  "$here/test-peers.sh" start
  trap '"$here/test-peers.sh" stop >/dev/null 2>&1 || true' EXIT
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export VANTOR_REQUIRE_PEERS=1
cd "$dir"
ctest --output-on-failure -j2 --timeout 600
