#!/usr/bin/env bash
# Runs the window benchmark (build/kvq_window_bench) on the X11 platform, in a display of its own
# (Xvfb, 1920 x 1080) when none is set. Arguments go to the benchmark, e.g.
#   scripts/window_bench.sh --benchmark_filter=fourBar
# KVQ_WINDOW_BENCH_TIMES=N times each case N times as many events.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$here/build/bench/kvq_window_bench"
[ -x "$bench" ] || { echo "window_bench: build the target kvq_window_bench first" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb KVQ_TEST_MODE=true
data=$(mktemp -d)
export APPDATA="$data"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it to the pipe.
  fifo="$data/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  server=$!
  read -r number <"$fifo"
  export DISPLAY=":$number"
fi
"$bench" "$@"
