# Sourced by the end-to-end tests: a virtual X display of their own, and a wait for a window.

source "$(dirname "${BASH_SOURCE[0]}")/../support/x_display.sh"

wait_window() { # name -> window id
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
