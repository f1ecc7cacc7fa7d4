#!/usr/bin/env python3
"""Checks each program of the project against its manual page.

Usage: check_manual_pages.py BIN_DIR MAN_DIR ZH_MAN_DIR VERSION

Every program in BIN_DIR named qinghe or qinghe-* must have a page NAME.1 (or NAME.1.gz) in
MAN_DIR and its Chinese page in ZH_MAN_DIR. For each page whose program is there: `--version` prints "NAME ... VERSION" first,
the page's header carries "qinghe VERSION", and the options `--help` lists are the options
the page's OPTIONS section lists. Both must list --help and --version; the extra spellings a
Qt command-line parser adds (-?, -v, --help-all) are not compared. The command-line programs
(all but qinghe itself) share one exit rule, which both their --help and the EXIT STATUS
section of their page state: 0 done, 1 the work failed, 2 a usage error. A page whose program
is not built is reported and skipped. A Chinese page carries the same header version and its
选项 section names every option --help names (its 退出状态 section tags 0, 1 and 2 likewise).
"""
import gzip
import os
import re
import subprocess
import sys

EXTRA_SPELLINGS = {"-?", "-v", "--help-all"}
# The exit rule as --help states it: a heading, then one line per status.
HELP_EXIT_RULE = ["退出状态：", "  0  完成", "  1  工作失败", "  2  用法错误"]
# The data files the program keeps in data/: the page of qinghe names each in its FILES section.
DATA_FILES = ["收入数据库.edb", "支出数据库.edb", "收入项.edb", "支出项.edb", "账单导入规则.edb", "账单导入记录.edb",
              "预算.edb", "周期记账.edb"]
OPTION = re.compile(r"(?:^|,\s*)(--?[A-Za-z?][\w-]*)")


def read_page(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as page:
        return page.read().splitlines()


def page_header_version(lines):
    for line in lines:
        if line.startswith(".TH "):
            fields = re.findall(r'"[^"]*"|\S+', line)
            return fields[4].strip('"') if len(fields) > 4 else ""
    return ""


def section_tags(lines, heading):
    """The tag lines (the line after each .TP) of the section headed HEADING."""
    tags, in_section, tag_next = [], False, False
    for line in lines:
        if line.startswith(".SH"):
            in_section = line.split(None, 1)[1].strip('"') == heading
            continue
        if in_section and line.startswith(".TP"):
            tag_next = True
        elif in_section and tag_next:
            tags.append(line)
            tag_next = False
    return tags


def page_options(lines, heading="OPTIONS"):
    """The options named in the tags of the options section."""
    options = set()
    for tag in section_tags(lines, heading):
        plain = re.sub(r"\\f[BIRP]", "", tag).replace("\\-", "-")
        options |= set(re.findall(r"(?<![\w-])(--?[A-Za-z?][\w-]*)", plain))
    return options


def page_exit_statuses(lines, heading="EXIT STATUS"):
    """The statuses tagged in the exit status section."""
    return [re.sub(r"\\f[BIRP]", "", tag).strip() for tag in section_tags(lines, heading)]


def page_files(lines, heading="FILES"):
    """The paths tagged in the files section."""
    return [re.sub(r"\\f[BIRP]|^\.I\s+", "", tag).strip() for tag in section_tags(lines, heading)]


def help_states_exit_rule(text):
    lines = text.splitlines()
    for start, line in enumerate(lines):
        if line == HELP_EXIT_RULE[0]:
            following = lines[start + 1:start + len(HELP_EXIT_RULE)]
            return len(following) == len(HELP_EXIT_RULE) - 1 and all(
                shown.startswith(rule) for shown, rule in zip(following, HELP_EXIT_RULE[1:]))
    return False


def help_options(text):
    """The options at the start of the indented lines of a help text ("  -h, --help  ...")."""
    options = set()
    for line in text.splitlines():
        if re.match(r"\s+-", line):
            names = re.split(r"\s{2,}", line.strip())[0]
            options |= set(OPTION.findall(names))
    return options


def run(program, argument):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([program, argument], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL, env=env)


def check(name, program, lines, version):
    faults = []
    if page_header_version(lines) != f"qinghe {version}":
        faults.append(f"the page's header says '{page_header_version(lines)}', not 'qinghe {version}'")
    shown = run(program, "--version")
    first = shown.stdout.splitlines()[0] if shown.stdout else ""
    if shown.returncode != 0 or not first.startswith(name + " ") or not first.endswith(" " + version):
        faults.append(f"--version gave status {shown.returncode} and '{first}', not '{name} ... {version}'")
    helped = run(program, "--help")
    if helped.returncode != 0 or not re.search(rf"^(Usage: |用法：)(\S*/)?{re.escape(name)}\b", helped.stdout, re.M):
        faults.append(f"--help gave status {helped.returncode} and no line 'Usage: {name} ...' or '用法：{name} ...'")
    if name == "qinghe":
        missing = [f for f in DATA_FILES if "data/" + f not in page_files(lines)]
        if missing:
            faults.append(f"the page's FILES does not name {missing}")
    if name != "qinghe":
        if not help_states_exit_rule(helped.stdout):
            faults.append("--help does not state the exit rule (退出状态：0 完成，1 工作失败，2 用法错误)")
        if page_exit_statuses(lines) != ["0", "1", "2"]:
            faults.append(f"the page's EXIT STATUS tags {page_exit_statuses(lines)}, not 0, 1 and 2")
    in_help = help_options(helped.stdout) - EXTRA_SPELLINGS
    in_page = page_options(lines) - EXTRA_SPELLINGS
    for option in ("--help", "--version"):
        if option not in in_help or option not in in_page:
            faults.append(f"{option} is not in both --help and the page")
    if in_help - in_page:
        faults.append(f"--help lists {sorted(in_help - in_page)}, which the page does not")
    if in_page - in_help:
        faults.append(f"the page lists {sorted(in_page - in_help)}, which --help does not")
    return faults


def check_chinese(name, program, lines, version):
    """The Chinese page against the English page's header and the program's --help."""
    if lines is None:
        return ["no Chinese manual page"]
    faults = []
    if page_header_version(lines) != f"qinghe {version}":
        faults.append(f"the Chinese page's header says '{page_header_version(lines)}', not 'qinghe {version}'")
    in_help = help_options(run(program, "--help").stdout) - EXTRA_SPELLINGS
    missing = in_help - page_options(lines, "选项")
    if missing:
        faults.append(f"--help lists {sorted(missing)}, which the Chinese page's 选项 does not")
    if name != "qinghe" and page_exit_statuses(lines, "退出状态") != ["0", "1", "2"]:
        faults.append(f"the Chinese page's 退出状态 tags {page_exit_statuses(lines, '退出状态')}, not 0, 1 and 2")
    if name == "qinghe":
        missing_files = [f for f in DATA_FILES if "data/" + f not in page_files(lines, "文件")]
        if missing_files:
            faults.append(f"the Chinese page's 文件 does not name {missing_files}")
    return faults


def manual_pages(man_dir):
    pages = {}
    for entry in sorted(os.listdir(man_dir)):
        match = re.fullmatch(r"(qinghe(?:-[a-z]+)?)\.1(\.gz)?", entry)
        if match:
            pages.setdefault(match.group(1), os.path.join(man_dir, entry))
    return pages


def main():
    bin_dir, man_dir, zh_man_dir, version = sys.argv[1:5]
    pages = manual_pages(man_dir)
    zh_pages = manual_pages(zh_man_dir)
    programs = {entry for entry in os.listdir(bin_dir)
                if re.fullmatch(r"qinghe(-[a-z]+)?", entry) and os.access(os.path.join(bin_dir, entry), os.X_OK)}
    failed = False
    for name in sorted(programs - pages.keys()):
        print(f"FAIL {name}: no manual page in {man_dir}")
        failed = True
    for name, page in sorted(pages.items()):
        if name not in programs:
            print(f"skip {name}: not built")
            continue
        program = os.path.join(bin_dir, name)
        faults = check(name, program, read_page(page), version)
        faults += check_chinese(name, program, read_page(zh_pages[name]) if name in zh_pages else None, version)
        print(("FAIL " if faults else "ok   ") + name)
        for fault in faults:
            print(f"     {fault}")
        failed |= bool(faults)
    sys.exit(1 if failed else 0)


main()
