#!/bin/sh
# The ThreadSanitizer run: installs what is missing (test peers included),
# makes a ThreadSanitizer build in build-tsan, starts the peers and runs every
# test. Any data race fails the test that met it. Slower than scripts/test.sh
# and not part of CI.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
dir="$top/build-tsan"
"$here/setup.sh" --peers --tsan --build-dir "$dir"

if [ -x "$here/test-peers.sh" ]; then
  "$here/test-peers.sh" start
  trap '"$here/test-peers.sh" stop >/dev/null 2>&1 || true' EXIT
fi

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 second_deadlock_stack=1 suppressions=$here/tsan.supp"
export VANTOR_REQUIRE_PEERS=1
cd "$dir"
ctest --output-on-failure -j2 --timeout 900 "$@"
