#!/usr/bin/env bash
# Installs the program into a fresh prefix and drives it on a virtual X display with real input
# events: a monthly rule due three times at start-up (two ticked, one unticked), a budget set in
# the budget window (Ctrl+B) and one with qinghe-budget, an expense that takes both past 80 %, the
# status line read back, a screenshot of the budget window, and a restart that offers nothing.
# Screenshots go to BUILD/screenshots.
set -euo pipefail
build=$1
grab=$2
read_ledger=$3
work=$(mktemp -d)
shots="$build/screenshots"
mkdir -p "$shots"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "budget end-to-end: $*" >&2; cat "$work/stderr.log" >&2 2>/dev/null || true; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bin="$work/prefix/bin"
source "$(dirname "$0")/x_display.sh"
start_x_display 1600x1000x24

export HOME="$work/home"
unset XDG_DATA_HOME QINGHE_HOME QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
base="$HOME/.local/share/qinghe"
"$bin/qinghe-setup" "$base" >/dev/null

first=$(date -d "$(date +%Y-%m-01) -2 months" +%Y-%m-%d)
"$bin/qinghe-recurring" --home "$base" --add --ledger 支出 --amount 2500 --person 爸爸 --category 房租房贷 \
  --every month --from "$first" >/dev/null || fail "qinghe-recurring --add failed"
"$bin/qinghe-budget" --home "$base" --set 餐饮 900 >/dev/null || fail "qinghe-budget --set failed"
"$bin/qinghe-budget" --home "$base" --set 服饰 600 >/dev/null || fail "qinghe-budget --set failed"

start() {
  "$bin/qinghe-launch" 2>>"$work/stderr.log" &
  app=$!
  window=$(wait_window 青禾账本) || fail "the window 青禾账本 never appeared"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The client area of 672x416 sits below the menu bar; coordinates below are the client's.
  Y=$((Y + HEIGHT - 416))
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }
quit() {
  xdotool windowfocus "$window"; sleep 0.2
  click 632 23 # 退出
  local status=0
  wait "$app" || status=$?
  app=""
  [ "$status" -eq 0 ] || fail "退出 ended with status $status"
}

# Start-up: the three due occurrences in one dialog; the last (this month's) unticked.
start
dialog=$(wait_window 周期记账到期) || fail "no dialog of due entries at start-up"
xdotool windowfocus "$dialog"; sleep 0.3
shot_due="$shots/recurring-due.png"
"$grab" "$dialog" "$shot_due" || fail "no screenshot of the due dialog"
xdotool key Down Down space; sleep 0.2
xdotool key Return; sleep 0.8
mapfile -t rent < <("$read_ledger" "$base/data/支出数据库.edb" expense)
month_text() { date -d "$1" +%Y年%-m月%-d日; }
[ "${#rent[@]}" -eq 2 ] || fail "the expense ledger holds ${#rent[@]} records, not 2: ${rent[*]}"
[ "${rent[0]}" = "2500|$(month_text "$first")|爸爸|房租房贷|" ] || fail "first rent is '${rent[0]}'"
[ "${rent[1]}" = "2500|$(month_text "$first +1 month")|爸爸|房租房贷|" ] || fail "second rent is '${rent[1]}'"

# The budget of all expenses in the budget window: its amount box has the focus.
xdotool windowfocus "$window"; sleep 0.2
xdotool key ctrl+b
budget=$(wait_window 预算) || fail "Ctrl+B opened no budget window"
xdotool windowfocus "$budget"; sleep 0.3
xdotool type --delay 40 1000; xdotool key Return; sleep 0.5
xdotool windowmove "$budget" 780 50; sleep 0.3 # beside the main window: no window manager here

# An expense of 850 for 餐饮: 94 % of its budget and 85 % of all expenses.
xdotool windowfocus "$window"; sleep 0.2
click 286 23                 # 支出
click 393 93                 # 添加
xdotool type --delay 40 850; sleep 0.2
click 393 93                 # 保存添加
box=$(wait_window 提示) || fail "no message box after the add"
xdotool windowfocus "$box"; sleep 0.2; xdotool key Return; sleep 0.5
xdotool windowfocus "$window"; sleep 0.2
printf '' | xclip -selection clipboard
click 450 -10                # the status line, at the right of the menu bar
xdotool key ctrl+a ctrl+c; sleep 0.3
line=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$line" = "餐饮本月已用 94%：850 / 900 元；全部支出本月已用 85%：850 / 1000 元" ] || fail "the status line reads '$line'"

xdotool key ctrl+b; sleep 0.8
"$grab" "$budget" "$shots/budget-window.png" || fail "no screenshot of the budget window"
table=$("$bin/qinghe-budget" --home "$base")
expected="类别 预算 已用 剩余 占比
餐饮 900 850 50 94%
服饰 600 0 600 0%
全部支出 1000 850 150 85%"
[ "$table" = "$expected" ] || fail "qinghe-budget prints '$table'"
quit

# A restart offers nothing: the skipped occurrence is gone for good.
start
if wait_window 周期记账到期 >/dev/null; then fail "the skipped occurrence was offered again"; fi
[ -z "$("$bin/qinghe-recurring" --home "$base" --due)" ] || fail "qinghe-recurring --due still lists something"
quit
echo "budget end-to-end: passed; screenshots in $shots"
