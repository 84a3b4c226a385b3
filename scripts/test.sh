#!/usr/bin/env bash
# Sets up, builds and runs every test (headless).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export KVQ_TEST_MODE=true
cd "$here/build"
ctest --output-on-failure -j"$(nproc)"
