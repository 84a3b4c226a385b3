#!/usr/bin/env bash
# Sets up, builds and starts the application. Without a display it starts one under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" kvqapp Tessaly
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/build/Tessaly" "$@"
fi
exec "$here/build/Tessaly" "$@"
