#!/usr/bin/env bash
# Starts the real program on a virtual X display in a fresh base directory, waits for its window
# "青禾账本", asks it to close as a window manager would, and expects exit status 0.
set -euo pipefail
program=$1
setup=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb:-}" "${app_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/../support/x_display.sh"
start_x_display 1024x768x24

"$setup" "$work/base"
cd "$work/base"
unset QT_QPA_PLATFORM
XDG_RUNTIME_DIR=$work "$program" 2>"$work/stderr.log" &
app_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^青禾账本$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the window 青禾账本 never appeared"; cat "$work/stderr.log"; exit 1
fi

python3 "$here/close_window.py" "$window"
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "the program did not end after the close request"; exit 1
fi
wait "$app_pid" || status=$?
app_pid=""
echo "window $window closed; exit status $status"
[ "$status" -eq 0 ] || cat "$work/stderr.log"
exit "$status"
