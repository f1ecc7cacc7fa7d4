#!/usr/bin/env bash
# Starts the real program on a virtual X display over a small base directory and drives it with
# real input events: Ctrl+F opens the find window (its screenshot goes to BUILD/screenshots),
# Ctrl+E exports every record through the file dialog, and the CSV is read back.
set -euo pipefail
build=$1
grab=$2
work=$(mktemp -d)
shots="$build/screenshots"
mkdir -p "$shots"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "find end-to-end: $*" >&2; cat "$work/stderr.log" >&2 2>/dev/null || true; exit 1; }

source "$(dirname "$0")/x_display.sh"
start_x_display 1600x1000x24
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

base="$work/base"
"$build/bin/qinghe-setup" "$base"
sqlite3 "$base/data/支出数据库.edb" \
  "INSERT INTO 记录 VALUES (88.5, '2026-12-01', '妈妈', '餐饮', '午饭, 含\"饮料\"'), (12, '2026-11-02', '爸爸', '交通', '=地铁');"
sqlite3 "$base/data/收入数据库.edb" "INSERT INTO 记录 VALUES (3000, '2026-12-20', '爸爸', '工资', '');"

(cd "$base" && exec "$build/bin/qinghe") 2>"$work/stderr.log" &
app=$!
main=$(wait_window 青禾账本) || fail "the window 青禾账本 never appeared"
sleep 0.5
xdotool windowfocus --sync "$main"
xdotool key ctrl+f
find=$(wait_window 查找记录) || fail "Ctrl+F opened no find window"
sleep 0.5
"$grab" "$find" "$shots/find_window_x11.png" || fail "could not grab the find window"

xdotool windowfocus --sync "$main"
xdotool key ctrl+e
dialog=$(wait_window 导出记录) || fail "Ctrl+E opened no file dialog"
xdotool windowfocus --sync "$dialog"
# The dialog fills its list after it shows (slowly under the sanitizers): type only then.
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 20 "$work/all.csv" # ASCII: xdotool remaps keys for other characters, which drops some under load
sleep 0.5
xdotool key Return
notice=$(wait_window 提示) || fail "no notice after the export"
xdotool windowfocus --sync "$notice"
xdotool key Return
sleep 0.3

csv="$work/all.csv"
[ -f "$csv" ] || fail "no export file (in $work: $(ls "$work" | tr '\n' ' '))"
head -c 3 "$csv" | od -An -tx1 | grep -q "ef bb bf" || fail "the CSV has no byte-order mark"
grep -q $'^2026-12-20,收入,3000,爸爸,工资,\r$' "$csv" || fail "the income row is missing"
grep -q $'^2026-12-01,支出,88.5,妈妈,餐饮,"午饭, 含""饮料"""\r$' "$csv" || fail "the quoted note is wrong"
grep -q $'^2026-11-02,支出,12,爸爸,交通,\'=地铁\r$' "$csv" || fail "the formula-like note is not defused"
[ "$(wc -l <"$csv")" -eq 4 ] || fail "expected a header and three rows"
kill "$app"
wait "$app" 2>/dev/null || true
app=""
echo "find end-to-end: ok"
