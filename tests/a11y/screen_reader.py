#!/usr/bin/env python3
"""Reads the running program through the accessibility bus, as a screen reader does: the name
each control of the ledger pages is read by, the family pictures, the status line beside the
menus and the line it announces after an undo and after a budget warning, and what the expense
pie and the year chart say they draw."""
import datetime
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 60


def fail(message):
    print(f"screen reader: {message}", file=sys.stderr)
    sys.exit(1)


def pump(seconds):
    """Lets the bus deliver its events for a moment."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, find, seen=lambda: None):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        pump(0.1)
    fail(f"{what} never came" + (f"; {seen()}" if seen() else ""))


def children(node):
    """The children still there: a window closed meanwhile leaves a gap or a dead object."""
    try:
        return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]
    except GLib.GError:
        return []


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def find(root, role, name):
    """The control of that role and name that is on the screen."""
    for node in descendants(root):
        try:
            if node.getRoleName() == role and node.name == name and showing(node):
                return node
        except GLib.GError:
            pass  # an object gone meanwhile, such as a closed message box's
    return None


def labels(node):
    """The names of the labels a screen reader reads a control by (its "labelled by")."""
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return found


def read_as(node):
    """What a screen reader says for a control: its own name, or its label for a combo box, whose
    name is its value, and for a control without a name."""
    if node.getRoleName() == "combo box" or not node.name:
        return (labels(node) or [node.name])[0]
    return node.name


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def press(root, role, name):
    node = wait_for(f"the {role} {name}", lambda: find(root, role, name))
    node.queryAction().doAction(0)


def window(application, name):
    return wait_for(f"the window {name}", lambda: find_child(application, name))


def find_child(application, name):
    for child in children(application):
        try:
            if child.name == name:
                return child
        except GLib.GError:
            pass
    return None


# The controls of the two ledger pages, by the object names the tests use elsewhere: the name a
# screen reader must read for each.
LEDGER_CONTROLS = {
    "收入": [
        ("text", "本次进帐："),
        ("spin button", "进帐时间："),
        ("combo box", "进帐人："),
        ("combo box", "进帐项："),
        ("text", "备　注："),
        ("label", "小计（单位 元）："),
        ("table", "收入明细："),
    ],
    "支出": [
        ("text", "本次支出："),
        ("spin button", "支出时间："),
        ("combo box", "支出人："),
        ("combo box", "支出项："),
        ("text", "备　注："),
        ("label", "小计（单位 元）："),
        ("table", "支出明细："),
    ],
}


# The windows opened from the menus, each with every control and the name a screen reader must
# read for it, and the button that closes it when it holds the window's input (None otherwise).
WINDOW_CONTROLS = {
    ("查询(Q)", "查找记录(F)…", "查找记录"): (
        [
            ("combo box", "账本"),
            ("combo box", "日期"),
            ("spin button", "起始日期"),
            ("spin button", "截止日期"),
            ("combo box", "家庭成员"),
            ("text", "金额"),
            ("text", "金额上限"),
            ("text", "文字"),
        ],
        None,
    ),
    ("查询(Q)", "预算(B)…", "预算"): (
        [
            ("spin button", "月份"),
            ("push button", "沿用上月预算"),
            ("table", "本月预算"),
            ("combo box", "类别"),
            ("text", "金额（元）"),
            ("push button", "设置"),
            ("push button", "取消预算"),
            ("check box", "结转"),
        ],
        None,
    ),
    ("文件(F)", "周期记账(C)…", "周期记账"): (
        [
            ("table", "周期记账规则"),
            ("list", "以后 12 次"),
            ("list", "历史"),
            ("combo box", "账本"),
            ("text", "金额"),
            ("combo box", "成员"),
            ("combo box", "类别"),
            ("text", "备注"),
            ("spin button", "重复间隔"),
            ("combo box", "重复"),
            ("spin button", "第一次"),
            ("combo box", "结束"),
            ("spin button", "结束日期"),
            ("spin button", "重复次数"),
            ("push button", "新增"),
            ("push button", "修改"),
            ("push button", "删除"),
        ],
        None,
    ),
    ("文件(F)", "手机记账(M)…", "手机记账"): (
        [
            ("push button", "启动服务"),
            ("image", "家庭证书二维码"),
            ("text", "手机名称"),
            ("combo box", "家庭成员"),
            ("push button", "添加手机"),
            ("table", "已配对的手机"),
            ("push button", "取消这部手机"),
        ],
        None,
    ),
    ("文件(F)", "恢复数据(R)…", "恢复数据"): (
        [
            ("table", "自动备份"),
            ("push button", "恢复所选备份"),
            ("push button", "从文件夹…"),
            ("push button", "从压缩包…"),
            ("push button", "取消"),
        ],
        "取消",
    ),
    ("文件(F)", "家庭服务器(S)…", "家庭服务器"): (
        [
            ("text", "地址(A)："),
            ("password text", "密码(P)："),
            ("check box", "记住密码"),
            ("push button", "测试连接(T)"),
            ("push button", "连接(C)"),
            ("push button", "断开(D)"),
            ("push button", "上传本机记录(U)…"),
            ("push button", "关闭"),
        ],
        "关闭",
    ),
}


def check_window(application, frame, menu, item, title):
    controls, close = WINDOW_CONTROLS[(menu, item, title)]
    opened_from = find(frame, "menu item", menu)
    action = wait_for(f"the item {item}", lambda: next((n for n in descendants(opened_from) if n.name == item), None))
    try:
        action.queryAction().doAction(0)
    except GLib.GError:
        pass  # a dialog run in its own event loop answers the action only once it closes
    opened = window(application, title)
    wait_for(f"the window {title} shown", lambda: showing(opened))
    shown = [n for n in descendants(opened) if showing(n)]
    for role, expected in controls:
        read = [read_as(n) for n in shown if n.getRoleName() == role]
        if expected not in read:
            fail(f"in the window {title} no {role} is read as {expected}; they are read as {read}")
    if close:
        press(opened, "push button", close)
        wait_for(f"the window {title} to close", lambda: find_child(application, title) is None)


def check_ledger_page(frame, page):
    press(frame, "push button", page)
    wait_for(f"the {page} page", lambda: find(frame, "push button", "添加") and showing_label(frame, page))
    shown = [n for n in descendants(frame) if showing(n)]
    for role, expected in LEDGER_CONTROLS[page]:
        read = [read_as(n) for n in shown if n.getRoleName() == role]
        if expected not in read:
            fail(f"on the {page} page no {role} is read as {expected}; those labelled are read as {read}")


def showing_label(frame, page):
    caption = "本次进帐：" if page == "收入" else "本次支出："
    node = find(frame, "label", caption)
    return node is not None and showing(node)


def status_line(frame):
    bars = [n for n in children(frame) if n.getRoleName() == "status bar"]
    if not bars:
        roles = [(c.getRoleName(), c.name) for c in children(frame)]
        fail(f"the window has no status bar among its children: {roles}")
    return bars[0]


def status_text(frame):
    shown = [n.name for n in children(status_line(frame)) if showing(n)]
    return "".join(shown)


def add_record(application, frame, page, amount):
    press(frame, "push button", page)
    wait_for(f"the {page} page", lambda: showing_label(frame, page))
    press(frame, "push button", "添加")
    # The add has begun (and cleared the form) once its button reads 保存添加.
    save = wait_for("the add", lambda: find(frame, "push button", "保存添加"))
    caption = LEDGER_CONTROLS[page][0][1]
    box = wait_for("the amount box", lambda: next((n for n in descendants(frame) if showing(n) and n.getRoleName() == "text" and read_as(n) == caption), None))
    box.queryEditableText().setTextContents(amount)
    wait_for(f"the amount {amount}", lambda: box.queryText().getText(0, -1) == amount)
    save.queryAction().doAction(0)
    # The message box is read by its text, and its one button by its own.
    box = window(application, "提示")
    wait_for("the message read as 添加成功！", lambda: find(box, "label", "添加成功！"))
    press(box, "push button", "确定")
    wait_for("the message box to close", lambda: find_child(application, "提示") is None)


def expect_announced(frame, heard, text):
    wait_for(
        f"the status line reading {text!r}",
        lambda: status_text(frame) == text,
        lambda: f"it reads {status_text(frame)!r}",
    )
    wait_for(f"the announcement {text!r}", lambda: text in heard, lambda: f"heard {heard}")


def expect_chart(frame, name, description):
    def chart():
        return next((n for n in descendants(frame) if showing(n) and n.name == name), None)

    node = wait_for(f"the chart {name}", chart)
    if node.description != description:
        fail(f"the chart {name} is described as {node.description!r}, not {description!r}")


def main(program):
    # The accessibility bus and its registry are up before the program looks for them.
    desktop = pyatspi.Registry.getDesktop(0)
    wait_for("the accessibility registry", lambda: desktop.childCount >= 0)
    app = subprocess.Popen([program])
    try:
        application = wait_for(
            "the program on the accessibility bus", lambda: next((a for a in children(desktop) if a and a.name == "qinghe"), None)
        )
        frame = window(application, "青禾账本")

        pictures = [n.name for n in descendants(frame) if n.getRoleName() == "image" and showing(n)]
        if pictures != ["爸爸", "妈妈", "乖乖", "青禾账本　家庭收支　一目了然"]:
            fail(f"the home page's pictures are read as {pictures}")
        for page in LEDGER_CONTROLS:
            check_ledger_page(frame, page)
        for menu, item, title in WINDOW_CONTROLS:
            check_window(application, frame, menu, item, title)

        heard = []
        pyatspi.Registry.registerEventListener(
            lambda event: heard.append(event.source.name), "object:property-change:accessible-name"
        )
        add_record(application, frame, "收入", "300")
        edit = find(frame, "menu item", "编辑(E)")
        undo = wait_for("the undo of the add", lambda: next((n for n in descendants(edit) if n.name == "撤销(U)：添加 本次进帐:300" and n.getState().contains(pyatspi.STATE_ENABLED)), None))
        undo.queryAction().doAction(0)
        expect_announced(frame, heard, "已撤销：添加 本次进帐:300")

        add_record(application, frame, "支出", "570.5")
        expect_announced(frame, heard, "全部支出本月超支 70.5 元（已用 114%：570.5 / 500 元）")

        # The charts tell what they draw: the expense pie, then the year chart of this year.
        press(frame, "push button", "统计")
        press(frame, "push button", "自使用本软件来支出情况智能分析(按人员分类)")
        expect_chart(
            frame,
            "支出情况智能分析（按人分）",
            "爸爸总支出：570.5 元（100.0%）；妈妈总支出：0 元（0.0%）；乖乖总支出：0 元（0.0%）",
        )
        press(frame, "push button", "返回")
        press(frame, "push button", "查看本年度收支情况智能分析图")
        today = datetime.date.today()
        months = [
            f"{m}月：收入情况 0 元，支出情况 {'570.5' if m == today.month else '0'} 元" for m in range(1, 13)
        ]
        expect_chart(frame, f"{today.year}年  各月收支情况智能分析图", "；".join(months))
    finally:
        app.terminate()
        app.wait(timeout=30)
    print("screen reader: every control, picture and status line read as expected")


if __name__ == "__main__":
    main(sys.argv[1])
