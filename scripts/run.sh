#!/bin/sh
# Builds when needed and starts the newsreader, passing the arguments on.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
exec "$here/../build/bin/vantor2" "$@"
