#!/bin/sh
# Installs what is missing (Debian packages), then configures and builds.
#   scripts/setup.sh [--peers] [--sanitize | --tsan] [--build-dir DIR] [--no-build]
# Quiet and quick when everything is already there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
. "$here/packages.sh"

peers=0; sanitize=0; tsan=0; build=1; dir="$top/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --peers) peers=1 ;;
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    --no-build) build=0 ;;
    --build-dir) shift; dir=$1 ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

wanted=$VANTOR_BUILD_PACKAGES
[ $peers -eq 1 ] && wanted="$wanted $VANTOR_PEER_PACKAGES"
missing=""
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confold $missing >/dev/null 2>&1 || true
fi
# inn2's post-install step fails when the host name has no domain: give its
# configuration one and let dpkg finish the job.
if dpkg-query -W -f='${Status}' inn2 2>/dev/null | grep -q "half-configured\|unpacked"; then
  if ! grep -q '^domain:' /etc/news/inn.conf 2>/dev/null; then
    echo "domain: test.invalid" | as_root tee -a /etc/news/inn.conf >/dev/null
  fi
  as_root env DEBIAN_FRONTEND=noninteractive dpkg --configure -a >/dev/null
fi
if [ -n "$missing" ]; then
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || {
      echo "setup.sh: could not install $p" >&2; exit 1; }
  done
fi

[ $build -eq 1 ] || exit 0

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  if [ $tsan -eq 1 ]; then
    cmake -S "$top" -B "$dir" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TSAN=ON -DVANTOR_BUILD_BENCH=OFF >/dev/null
  elif [ $sanitize -eq 1 ]; then
    cmake -S "$top" -B "$dir" $generator -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_BUILD_BENCH=OFF >/dev/null
  else
    cmake -S "$top" -B "$dir" $generator -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
fi
cmake --build "$dir" -j"$(nproc)" 2>&1 | grep -v -E '^\[[0-9]+/[0-9]+\]|^ninja: (no work|Entering|Leaving)' || true
# grep's status hides the build's: check it explicitly.
cmake --build "$dir" -j"$(nproc)" >/dev/null
