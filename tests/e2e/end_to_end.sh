#!/usr/bin/env bash
# Installs the program into a fresh prefix, starts it through its launcher on a virtual X
# display in a fresh home, and drives it with real input events: every page through its
# button, an income of 3000 for 妈妈 typed into the form, the record checked in the file, the
# home figures read back after "首页", a screenshot of every page, and "退出" with status 0.
# Screenshots go to BUILD/screenshots (and BUILD/screenshots/scale2 at QT_SCALE_FACTOR=2).
set -euo pipefail
build=$1
grab=$2
read_ledger=$3
work=$(mktemp -d)
shots="$build/screenshots"
mkdir -p "$shots/scale2"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "end-to-end: $*" >&2; cat "$work/stderr.log" >&2 2>/dev/null || true; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/qinghe bin/qinghe-setup bin/qinghe-launch share/applications/com.example.qinghe.desktop \
         share/icons/hicolor/48x48/apps/qinghe.png share/qinghe/sysdata/help.txt; do
  [ -e "$work/prefix/$f" ] || fail "cmake --install did not put $f in place"
done

source "$(dirname "$0")/x_display.sh"
start_x_display 1600x1000x24

export HOME="$work/home"
unset XDG_DATA_HOME QINGHE_HOME QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
base="$HOME/.local/share/qinghe"

start() { # scale
  QT_SCALE_FACTOR=$1 "$work/prefix/bin/qinghe-launch" 2>"$work/stderr.log" &
  app=$!
  window=$(wait_window 青禾账本) || fail "the window 青禾账本 never appeared"
  scale=$1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The client area of 672x416 sits below the menu bar; coordinates below are the client's.
  Y=$((Y + HEIGHT - 416 * scale))
  xdotool windowfocus "$window"
}
click() { xdotool mousemove $((X + $1 * scale)) $((Y + $2 * scale)) click "${3:-1}"; sleep 0.3; }
double_click() { xdotool mousemove $((X + $1 * scale)) $((Y + $2 * scale)) click --repeat 2 --delay 80 1; sleep 0.3; }
shot() { "$grab" "$window" "$1" || fail "no screenshot $1"; }
answer_box() { # presses Enter in the message box that is showing
  local box
  box=$(wait_window 提示) || fail "no message box came"
  xdotool windowfocus "$box"; sleep 0.2
  xdotool key Return; sleep 0.3
  xdotool windowfocus "$window"
}
figure() { # the text of a figure label, selected with a double click
  local text=""
  printf '' | xclip -selection primary
  double_click "$1" "$2"
  for _ in $(seq 25); do
    text=$(xclip -o -selection primary 2>/dev/null || true)
    [ -n "$text" ] && break
    sleep 0.2
  done
  echo "$text"
}

start 1
[ -f "$base/data/收入数据库.edb" ] || fail "the launcher did not lay out $base"
shot "$shots/page0-home.png"
click 218 23; shot "$shots/page1-income.png"
click 286 23; shot "$shots/page2-expense.png"
click 354 23; shot "$shots/page3-statistics.png"
click 590 105; shot "$shots/page4-income-pie.png"; click 620 380
click 590 218; shot "$shots/page5-expense-pie.png"; click 620 380
click 590 332; shot "$shots/page9-year-chart.png"; click 620 380
click 422 23; shot "$shots/page6-about.png"
click 490 23; shot "$shots/page7-help.png"
click 558 23; shot "$shots/page8-settings.png"

# An income of 3000 for 妈妈, typed into the form.
click 218 23
click 393 93                 # 添加: the amount box takes the focus
xdotool type --delay 40 3000; sleep 0.2
click 242 133                # the person box
xdotool key Down; sleep 0.2  # 爸爸 -> 妈妈
click 393 93                 # 保存添加
answer_box                   # 添加成功！
today=$(date +%Y年%-m月%-d日)
record=$("$read_ledger" "$base/data/收入数据库.edb" income)
[ "$record" = "3000|$today|妈妈|工资|" ] || fail "the ledger holds '$record'"
shot "$shots/page1-income-after-add.png"

click 150 23                 # 首页
[ "$(figure 235 129)" = 3000 ] || fail "home income is not 3000"
[ "$(figure 235 167)" = 0 ] || fail "home expense is not 0"
[ "$(figure 235 207)" = 3000 ] || fail "home surplus is not 3000"
shot "$shots/page0-home-after-add.png"
click 354 23; click 590 105; shot "$shots/page4-income-pie-after-add.png"; click 620 380
click 590 332; shot "$shots/page9-year-chart-after-add.png"; click 620 380

click 632 23                 # 退出
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "退出 ended with status $status"

# The same window at twice the scale, for a look at fonts and clipping.
start 2
shot "$shots/scale2/page0-home.png"
click 218 23; shot "$shots/scale2/page1-income.png"
click 354 23; shot "$shots/scale2/page3-statistics.png"
click 632 23
wait "$app" || fail "退出 at scale 2 failed"
app=""
echo "end-to-end: passed; screenshots in $shots"
