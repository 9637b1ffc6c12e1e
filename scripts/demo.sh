#!/usr/bin/env bash
# Sets up, builds and plays the demo session on the bundled sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root"
exec "$build/qhost" --plugin "$build/libquillon.so" sample/demo.qs
