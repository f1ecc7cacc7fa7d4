#!/usr/bin/env bash
# Starts the real program on a virtual X display with a session bus and the desktop's
# accessibility bus of its own, and reads it from outside as a screen reader does
# (screen_reader.py): the controls' names, the status line and what it announces.
set -euo pipefail
program=$(realpath "$1")
setup=$(realpath "$2")
budget=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/../support/x_display.sh"
start_x_display 1024x768x24

"$setup" "$work/base" >/dev/null
# A budget of 500 for all expenses, so that an expense of 570.5 goes past it.
"$budget" --home "$work/base" --set-total 500 >/dev/null
mkdir -m 700 "$work/runtime"
cd "$work/base"
unset QT_QPA_PLATFORM
# dbus-run-session gives a session bus that starts the accessibility bus on demand and ends
# with the reader, taking the program and the bus along. Debian's own python3 holds pyatspi.
XDG_RUNTIME_DIR="$work/runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  dbus-run-session -- /usr/bin/python3 "$here/screen_reader.py" "$program"
