#!/usr/bin/env bash
# Starts the real program on a virtual X display in a fresh base directory and imports a bill
# with real input events: Ctrl+I, the bill's path typed into the file dialog, the preview
# (screenshot), 导入 by the keyboard, the message answered; then checks the ledger file, imports
# the same bill again and checks that nothing was added. Screenshots go to BUILD/screenshots.
set -euo pipefail
build=$1
grab=$2
read_ledger=$3
bill=$4
work=$(mktemp -d)
shots="$build/screenshots"
mkdir -p "$shots"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "import end-to-end: $*" >&2; cat "$work/stderr.log" >&2 2>/dev/null || true; exit 1; }

source "$(dirname "$0")/x_display.sh"
start_x_display 1600x1000x24

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$build/bin/qinghe-setup" "$work/base"
cd "$work/base"

answer_box() {
  local box
  box=$(wait_window 提示) || fail "no message box came"
  xdotool windowfocus "$box"; sleep 0.2
  xdotool key Return; sleep 0.5
}
import_bill() { # screenshot name
  xdotool windowfocus "$window"; sleep 0.2
  xdotool key ctrl+i
  local dialog preview
  dialog=$(wait_window 导入账单) || fail "Ctrl+I opened no file dialog"
  xdotool windowfocus "$dialog"; sleep 0.3
  xdotool type --delay 10 "$bill"; sleep 0.2
  xdotool key Return
  preview=$(wait_window 账单预览) || fail "no preview came"
  sleep 0.5
  "$grab" "$preview" "$shots/$1" || fail "no screenshot $1"
  xdotool windowfocus "$preview"; sleep 0.2
  xdotool key Return   # the default button 导入
  answer_box
}

"$build/bin/qinghe" 2>"$work/stderr.log" &
app=$!
window=$(wait_window 青禾账本) || fail "the window 青禾账本 never appeared"
sleep 0.5

import_bill import-preview.png
expected="49.74|2023年2月12日|爸爸|餐饮|美团 · 美团订单-外卖
23.5|2023年2月13日|爸爸|交通|滴滴出行 · 快车 行程
-15.66|2023年2月17日|爸爸|日用品|某某超市 · 退货
50|2023年2月18日|爸爸|通讯网络|中国移动 · 话费充值
32|2023年2月19日|爸爸|服饰|某某服饰旗舰店 · 外套 \"冬季款\"
8|2023年2月19日|爸爸|服饰|某某服饰旗舰店 · 运费险"
[ "$("$read_ledger" data/支出数据库.edb expense)" = "$expected" ] || fail "the expense ledger holds $("$read_ledger" data/支出数据库.edb expense)"
[ "$("$read_ledger" data/收入数据库.edb income)" = "3000|2023年2月15日|爸爸|工资|某某科技有限公司 · 二月工资" ] ||
  fail "the income ledger is not as imported"

import_bill import-preview-again.png
[ "$("$read_ledger" data/支出数据库.edb expense)" = "$expected" ] || fail "the second import changed the expense ledger"
[ "$("$read_ledger" data/收入数据库.edb income | wc -l)" = 1 ] || fail "the second import changed the income ledger"

kill "$app"; wait "$app" 2>/dev/null || true; app=""
echo "import end-to-end: passed"
