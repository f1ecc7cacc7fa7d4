#!/usr/bin/env bash
# Starts the real program on a virtual X display and checks the names that X shows for its
# message boxes: exactly each box's own title (提示, 询问, the delete warning), with nothing
# appended, while the main window stays "青禾账本".
set -euo pipefail
program=$1
setup=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb:-}" "${app_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "dialog titles: $*" >&2; cat "$work/stderr.log" >&2 2>/dev/null || true; exit 1; }

source "$here/../support/x_display.sh"
start_x_display 1024x768x24

"$setup" "$work/base"
rm "$work/base/data/收入项.edb" # entering the income page then says so in a box titled 提示
cd "$work/base"
unset QT_QPA_PLATFORM
XDG_RUNTIME_DIR=$work "$program" 2>"$work/stderr.log" &
app_pid=$!

find_window() { # exact name -> window id
  local id=""
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
names() { for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$id"; done; }

window=$(find_window 青禾账本) || fail "the window 青禾账本 never appeared"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$window")"
Y=$((Y + HEIGHT - 416)) # the client area of 672x416 sits below the menu bar
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }
expect_box() { # title, key that closes the box
  local box
  box=$(find_window "$1") || fail "no window named exactly '$1'; windows: $(names | tr '\n' '|')"
  [ "$(xdotool getwindowname "$box")" = "$1" ] || fail "the box is named '$(xdotool getwindowname "$box")'"
  xdotool windowfocus "$box"; sleep 0.2
  xdotool key "$2"; sleep 0.3
}

click 218 23; expect_box 提示 Return                 # 收入: the category file is missing
click 457 93; expect_box 询问 Escape                 # 修改: the question, answered No
click 521 93; expect_box 警告：删除后无法恢复！ Escape # 删除: the question, answered No
[ "$(xdotool getwindowname "$window")" = 青禾账本 ] || fail "the main window is named '$(xdotool getwindowname "$window")'"

python3 "$here/close_window.py" "$window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "dialog titles: passed"
