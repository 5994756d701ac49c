#!/bin/sh
# The one test command: installs what is missing (test peers included), makes
# a sanitizer build, starts the peers and runs every test.
#   scripts/test.sh          AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   scripts/test.sh --tsan   ThreadSanitizer (build-tsan); any data race fails its test
# Further arguments go to ctest.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
if [ "${1:-}" = "--tsan" ]; then
  shift
  dir="$top/build-tsan"
  "$here/setup.sh" --peers --tsan --build-dir "$dir"
  # die_after_fork=0: tests that start a second process fork from a
  # threaded one; the child only execs, which the tool cannot tell.
  export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$here/tsan.supp"
else
  dir="$top/build-asan"
  "$here/setup.sh" --peers --sanitize --build-dir "$dir"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

if [ -x "$here/test-peers.sh" ]; then
  "$here/test-peers.sh" start
  trap '"$here/test-peers.sh" stop >/dev/null 2>&1 || true' EXIT
fi

export VANTOR_REQUIRE_PEERS=1
cd "$dir"
ctest --output-on-failure -j2 --timeout 600 "$@"
