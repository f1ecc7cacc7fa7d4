# Sourced by the tests and scripts that need a virtual X display of their own.

# Starts Xvfb with one screen of GEOMETRY (e.g. 1024x768x24) on a display number Xvfb itself
# found free (-displayfd), so that runs side by side never meet on one display; returns once it
# accepts connections. Sets DISPLAY and xvfb (its pid, for the caller's cleanup).
start_x_display() { # geometry
  local fifo number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")
  mkfifo -m 600 "$fifo"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  # Xvfb writes the number once it is ready; it closes the pipe unwritten if it cannot start.
  read -r -t 60 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
