# Sourced by the end-to-end tests: a virtual X display of their own, and a wait for a window.

# Starts Xvfb on a free-looking display number from BASE up and waits until it answers;
# sets DISPLAY and xvfb (its pid, for the caller's cleanup).
start_x_display() { # base
  export DISPLAY=:$(($1 + RANDOM % 400))
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

wait_window() { # name -> window id
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
