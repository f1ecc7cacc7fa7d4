#!/usr/bin/env python3
"""Prints the benchmark table: every row as the user sees it (median ms to the painted frame,
first use in a fresh process and repeated use), its floor beside it, the ratio and the target.

report.py PAGES_JSON STARTUP_TXT MEMORY_TXT [FIND_JSON FIND_MEMORY_TXT]"""
import json
import sys

# (action, segment, caption, floor): page actions end at the frame, changes at each message box.
PAGE_ROWS = [
    ("income_entry", 0, "收入 from 首页", "page"),
    ("expense_entry", 0, "支出 from 首页", "page"),
    ("statistics_entry", 0, "统计 from 首页", "page"),
    ("home_entry", 0, "首页 from 收入", "page"),
    ("settings_entry", 0, "设置 from 首页", "page"),
    ("settings_entry_2000", 0, "设置 from 首页, 2,000 categories", "page"),
    ("help_entry", 0, "帮助 from 首页", "page"),
    ("about_entry", 0, "关于 from 首页", "page"),
    ("row_select", 0, "row click on 收入", "page"),
    ("first_record", 0, "|< on 收入", "page"),
    ("previous_record", 0, "< on 收入", "page"),
    ("next_record", 0, "> on 收入", "page"),
    ("last_record", 0, ">| on 收入", "page"),
    ("compute_all_time", 0, "计算 all time on 统计", "page"),
    ("compute_month", 0, "计算 month on 统计", "page"),
    ("compute_year", 0, "计算 year on 统计", "page"),
    ("income_pie", 0, "income pie from 统计", "page"),
    ("expense_pie", 0, "expense pie from 统计", "page"),
    ("year_chart", 0, "year chart from 统计", "page"),
    ("add_form", 0, "添加 (empty form) on 收入", "page"),
    ("add", 0, "保存添加 → 添加成功！ painted", "box"),
    ("add", 1, "  添加成功！ 确定 → 收入 painted", "after"),
    ("modify", 0, "修改 → question painted", "box"),
    ("modify", 1, "  是 → 修改成功！ painted", "box"),
    ("modify", 2, "  修改成功！ 确定 → 收入 painted", "after"),
    ("delete", 0, "删除 → question painted", "box"),
    ("delete", 1, "  是 → 删除成功！ painted", "box"),
    ("delete", 2, "  删除成功！ 确定 → 收入 painted", "after"),
    ("undo_delete", 0, "撤销 after a delete on 收入", "page"),
]
# The floors of the page actions: the bare window's page switch, its message box painted, and
# the bare window painted again once its box is answered.
FLOORS = {"page": ("bare_page_switch", 0, "bare page switch"),
          "box": ("bare_message_box", 0, "bare message box"),
          "after": ("bare_message_box", 1, "bare box answered")}
# A page action meets its target when both its first and its repeated use do, each against the
# same use of its floor. Allowed above the floor, by floor and size.
ALLOWANCE_MS = {"page": {10000: 10, 100000: 10, 1000000: 25},
                "after": {10000: 10, 100000: 10, 1000000: 25},
                "box": {10000: 5, 100000: 5, 1000000: 15}}
# The first click after start-up, at any moment, showing its final content.
SOON_ALLOWANCE_MS = 25
# A repeated click on a page, at any size.
REPEATED_PAGE_ALLOWANCE_MS = 10
STARTUP_TARGET_MS = {10000: 150, 100000: 200, 1000000: 300}
MEMORY_AFTER_START_MB = 80
MEMORY_PEAK_MB = 200
DURABLE_P99_MS = 5
# The find window (bench_find): each action until painted, with its target at 1M records per ledger.
FIND_ROWS = [
    ("OpenFirst", "find window, first open", 50),
    ("OpenAgain", "find window, opened again", 50),
    ("ChangePerson", "find: 家庭成员 filter changed", 50),
    ("FirstSearch", "find: first text search", 50),
    ("TypeText", "find: text search typed", 50),
    ("FirstSort", "find: first sort by 金额", 50),
    ("SortByAmount", "find: sort by 金额 (header click)", 50),
    ("FirstReportsTab", "find: 报表 tab, first", 50),
    ("ReportsTabAgain", "find: 报表 tab again", 50),
    ("CategoryReport", "find: category report, other ledger", None),
    ("MonthReport", "find: filter change on the reports tab (120 months)", 100),
    ("ExportCsv", "export CSV, one ledger", 2000),
    ("ExportXlsx", "export xlsx, one ledger", 8000),
]
FIND_MEMORY_PEAK_MB = 200
# The first clicks soon after start-up: the action, its caption, and the milliseconds after the first paint.
SOON_ACTIONS = [("income_entry_at_start", "收入 from 首页 as shown at start"), ("compute_all_time", "计算 all time on 统计"),
                ("income_pie", "income pie from 统计"), ("year_chart", "year chart from 统计")]
SOON_DELAYS_MS = [0, 100, 300, 600]
NOTE_NAMES = {20: "20 characters", 100000: "100,000 characters", 3495253: "10 MB"}
SIZE_NAMES = {0: "", 10000: "10k", 100000: "100k", 1000000: "1M"}


def read_pages(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    rows = {}
    for run in runs:
        kind, _, rest = run["run_name"].partition("/")
        name, _, arg = rest.partition("/")
        arg = int(arg.split("/")[0]) if arg else 0
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        run["real_ms"] = run["real_time"] * scale
        rows[(kind, name, arg)] = run
    return rows


class Table:
    def __init__(self):
        self.lines = []
        self.missed = []

    def row(self, caption, size, first, repeated, floor_name, floor, target, met, ratio=None, detail=""):
        def ms(value):
            if value is None:
                return ""
            if isinstance(value, str):
                return f"> {value[1:]}"
            return f"{value:.3f}" if value < 1 else f"{value:.1f}"
        if ratio is None:
            worst = repeated if repeated is not None else first
            ratio = worst / floor if isinstance(worst, float) and floor else None
        shown = {None: "", True: "yes", False: "NO"}.get(met, met)
        self.lines.append([caption + detail, SIZE_NAMES.get(size, str(size)), ms(first), ms(repeated), floor_name, ms(floor),
                           "" if ratio is None else f"{ratio:.1f}×", target, shown])
        if met is not None and met is not True:
            self.missed.append((caption.strip(), SIZE_NAMES.get(size, str(size))))

    def print(self):
        header = ["row", "records", "first ms", "repeated ms", "floor", "floor ms", "× floor", "target", "met"]
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for line in self.lines:
            print("| " + " | ".join(line) + " |")
        print()
        grouped = {}
        for caption, size in self.missed:
            grouped.setdefault(caption, []).append(size)
        print("every target met" if not grouped else "targets missed: " + "; ".join(
            caption + (f" ({', '.join(sizes)})" if any(sizes) else "") for caption, sizes in grouped.items()))


def segment(rows, kind, name, size, index):
    run = rows.get((kind, name, size))
    if not run:
        return None
    if "timed_out_s" in run and f"s{index}" not in run:
        return f">{run['timed_out_s'] * 1000:.0f}"
    value = run.get(f"s{index}")
    return None if value is None else float(value)


def page_rows(table, rows, sizes):
    floors = {}
    for key, (action, index, caption) in FLOORS.items():
        floors[key] = (segment(rows, "first", action, 0, index), segment(rows, "repeated", action, 0, index), caption)
        table.row(f"floor: {caption}", 0, floors[key][0], floors[key][1], "", None, "", None)
    for size in sizes:
        sqlite = rows.get(("floor", "sqlite_pass", size))
        vector = rows.get(("floor", "vector_sum", size))
        if sqlite and vector:
            table.row("floor: raw SQLite pass / vector sum", size, None, sqlite["real_ms"], "vector sum",
                      vector["real_ms"], "", None)
    for action, index, caption, floor_kind in PAGE_ROWS:
        for size in sizes:
            first = segment(rows, "first", action, size, index)
            repeated = segment(rows, "repeated", action, size, index)
            if first is None and repeated is None:
                continue
            floor_first, floor_repeated, floor_name = floors[floor_kind]
            allowance = ALLOWANCE_MS[floor_kind][size] if size in ALLOWANCE_MS[floor_kind] else None
            met = None
            if allowance is not None:
                repeated_allowance = min(allowance, REPEATED_PAGE_ALLOWANCE_MS) if floor_kind == "page" else allowance
                within = {name: isinstance(value, float) and value <= floor + allowed
                          for name, value, floor, allowed in (("first", first, floor_first, allowance),
                                                              ("repeated", repeated, floor_repeated,
                                                               repeated_allowance))
                          if value is not None and floor is not None}
                met = True if all(within.values()) else ("NO" if not any(within.values()) else
                                                         "NO (" + ", ".join(n for n, ok in within.items() if not ok)
                                                         + ")")
            target = ""
            if allowance is not None:
                target = f"≤ floor + {allowance}" if floor_kind != "page" or allowance <= REPEATED_PAGE_ALLOWANCE_MS \
                    else f"≤ floor + {allowance} first, + {REPEATED_PAGE_ALLOWANCE_MS} repeated"
            table.row(caption, size, first, repeated, floor_name, floor_repeated, target, met)


def soon_rows(table, rows, sizes):
    floor = segment(rows, "first", "bare_page_switch", 0, 0)
    for size in sizes:
        for action, caption in SOON_ACTIONS:
            for delay in SOON_DELAYS_MS:
                first = segment(rows, "soon", f"{action}_{delay}", size, 0)
                if first is None:
                    continue
                allowance = SOON_ALLOWANCE_MS
                met = None if floor is None else isinstance(first, float) and first <= floor + allowance
                table.row(f"{caption}, first click {delay} ms after the window appears", size, first, None,
                          "bare page switch, first", floor, f"≤ floor + {allowance}", met,
                          first / floor if isinstance(first, float) and floor else None)


def find_rows(table, path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    found = {}
    for run in runs:
        name, _, rest = run["run_name"].partition("/")
        size = int(rest.split("/")[0])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        found[(name, size)] = run["real_time"] * scale
    sizes = sorted({size for _, size in found})
    for name, caption, target in FIND_ROWS:
        small = found.get((name, 10000))
        for size in sizes:
            value = found.get((name, size))
            if value is None:
                continue
            checked = target is not None and size == 1000000
            table.row(caption, size, value, None, "same at 10k" if size != 10000 else "", small if size != 10000 else None,
                      f"≤ {target}" if checked else "", value <= target if checked else None,
                      value / small if small and size != 10000 else None)


def find_memory_rows(table, path):
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0] != "find_memory":
                continue
            records, resident, peak = int(words[1]), int(words[2]) / 1024, int(words[3]) / 1024
            at_1m = records == 1000000
            table.row("memory with the find window open MB", records, resident, None, "", None, "", None)
            table.row("memory peak, every find action done MB", records, peak, None, "", None,
                      f"≤ {FIND_MEMORY_PEAK_MB}" if at_1m else "", peak <= FIND_MEMORY_PEAK_MB if at_1m else None)


def note_rows(table, rows):
    notes = sorted(arg for kind, name, arg in rows if kind == "note" and name == "income_entry")
    if not notes:
        return
    short = notes[0]
    short_first = segment(rows, "note", "income_entry", short, 0)
    for characters in notes:
        first = segment(rows, "note", "income_entry", characters, 0)
        bare = segment(rows, "note", "bare_note_box", characters, 0)
        repeated = rows[("note", "income_entry", characters)].get("repeated_s0")
        repeated = None if repeated is None else float(repeated)
        met = None
        if characters != short and isinstance(bare, float) and isinstance(short_first, float):
            met = isinstance(first, float) and first <= short_first + bare + 10
        table.row(f"收入 from 首页, one record, note of {NOTE_NAMES.get(characters, characters)}", 0, first, repeated,
                  "plain note box, same text", bare, "" if characters == short else "≤ short + floor + 10", met)


def startup_rows(table, path):
    bare = None
    with open(path) as f:
        for line in f:
            words = line.split()
            name, records, mode, median, first_drawing = (words[0], int(words[1]), words[2], float(words[3]),
                                                          float(words[5]))
            if name == "bare_window":
                bare = median
                table.row("floor: bare window start, painted", 0, median, None, "", None, "", None)
                continue
            target = STARTUP_TARGET_MS.get(records)
            cached = f", {float(words[6]) * 100:.0f} % of the files cached" if mode == "cold" else ""
            table.row(f"start-up to home figures painted, {mode}", records, median, None, "bare window start",
                      bare, "" if target is None else f"≤ {target}",
                      None if target is None else median <= target, median / bare if bare else None,
                      f" ({first_drawing:.0f} ms to the first drawing{cached})")


def memory_rows(table, path):
    bare = None
    with open(path) as f:
        for line in f:
            words = line.split()
            if words[0] == "bare":
                bare = int(words[1]) / 1024
                table.row("floor: bare window resident MB", 0, bare, None, "", None, "", None)
                continue
            records, after_start, peak = int(words[0]), int(words[1]) / 1024, int(words[2]) / 1024
            at_1m = records == 1000000
            table.row("memory after start MB", records, after_start, None, "bare window", bare,
                      f"≤ {MEMORY_AFTER_START_MB}" if at_1m else "", after_start <= MEMORY_AFTER_START_MB if at_1m
                      else None, after_start / bare if bare else None)
            table.row("memory peak, every page painted MB", records, peak, None, "bare window", bare,
                      f"≤ {MEMORY_PEAK_MB}" if at_1m else "", peak <= MEMORY_PEAK_MB if at_1m else None,
                      peak / bare if bare else None)


def durable_rows(table, rows):
    for (kind, name, size), run in rows.items():
        if kind != "durable":
            continue
        for change, floor in (("add", "insert"), ("modify", "insert"), ("delete", "delete")):
            p99 = float(run[f"{change}_p99"])
            floor_p99 = float(run[f"floor_{floor}_p99"])
            table.row(f"durable {change}, p99", size, None, p99, f"raw SQLite {floor}, p99", floor_p99,
                      f"≤ {DURABLE_P99_MS}", p99 <= DURABLE_P99_MS,
                      detail=f" (median {float(run[f'{change}_median']):.2f}, floor {float(run[f'floor_{floor}_median']):.2f})")


def main(pages_json, startup_txt, memory_txt, find_json=None, find_memory_txt=None):
    rows = read_pages(pages_json)
    sizes = sorted({arg for kind, _, arg in rows if kind in ("first", "repeated") and arg})
    table = Table()
    page_rows(table, rows, sizes)
    soon_rows(table, rows, sizes)
    durable_rows(table, rows)
    note_rows(table, rows)
    startup_rows(table, startup_txt)
    memory_rows(table, memory_txt)
    if find_json:
        find_rows(table, find_json)
    if find_memory_txt:
        find_memory_rows(table, find_memory_txt)
    print("Every row that times a click ends at the first painted frame that holds its final content: "
          "the records, the figures, the chart's data.\n")
    table.print()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
