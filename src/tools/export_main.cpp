// qinghe-export [--home DIR] [--server URI] [--ledger 收入|支出|全部] [--from DATE] [--to DATE] [--person P]
//               [--category C]... FILE.csv|FILE.xlsx
// Writes the records that pass the filters, as the find window would export them.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "base/program_info.h"
#include "base/qt_translations.h"
#include "find/export_file.h"
#include "find/find_data.h"
#include "find/find_filter.h"
#include "store/record_store.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/server_option.h"

namespace {

constexpr char kName[] = "qinghe-export";

const QByteArray kHelpText = QByteArrayLiteral(R"(用法：qinghe-export [选项] 文件.csv|文件.xlsx
把账本里符合条件的记录导出为 CSV 或 Excel（.xlsx）文件，与查询窗口的导出相同。

选项：
  --home 目录        数据所在的基本目录（默认为当前目录）
  --server 连接串    导出家庭服务器上的记录（libpq 连接串或 postgresql:// 地址，不能含密码）
  --ledger 账本      收入、支出或全部（默认为全部）
  --from 日期        第一天，格式 YYYY-MM-DD
  --to 日期          最后一天，格式 YYYY-MM-DD
  --person 成员      只导出这位家庭成员的记录
  --category 项目    只导出这个收支项目的记录；可以给出多次
  -h, --help         显示本帮助
  --version          显示版本

)") + kExitRuleHelp;

} // namespace

int main(int argc, char** argv)
{
    // Help and version are answered first, before the application object exists. The parser below
    // declares neither option, so past this point it would refuse them as unknown.
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("目录"));
    const QCommandLineOption ledger(QStringLiteral("ledger"), QString(), QStringLiteral("账本"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("日期"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("日期"));
    const QCommandLineOption person(QStringLiteral("person"), QString(), QStringLiteral("成员"));
    const QCommandLineOption category(QStringLiteral("category"), QString(), QStringLiteral("项目"));
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("连接串"));
    parser.addOptions({home, server, ledger, from, to, person, category});
    // parse() returns false on a bad command line where process() would end the program itself, so
    // the problem goes out through UsageError with this tool's own status.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(kName, ParserProblem(parser));

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return UsageError(kName, QStringLiteral("要给出一个（只一个）.csv 或 .xlsx 文件"));
    // The file is named from where the program was started.
    const std::optional<QByteArray> homeBytes = RawOptionValue(argc, argv, "home");
    // This has to come before EnterBaseDirectory, and the second argument says whether --home was
    // given at all.
    const Outcome<QString> named = PathFromStart(files.front(), bool(homeBytes));
    if (!named)
        return UsageError(kName, named.Reason());
    const QString output = *named;
    // The ending alone picks the format. Testing it here makes a wrong name a usage error, before
    // any ledger has been opened.
    if (FormatOfPath(output) == ExportFormat::Unknown)
        return UsageError(kName, QStringLiteral("文件名要以 .csv 或 .xlsx 结尾"));

    FindFilter filter;
    const QString ledgerText = parser.value(ledger);
    // An absent --ledger reads as an empty text. That and 全部 both leave filter.ledger as
    // FindFilter sets it, and any other word is refused.
    if (ledgerText == u"收入")
        filter.ledger = LedgerChoice::Income;
    else if (ledgerText == u"支出")
        filter.ledger = LedgerChoice::Expense;
    else if (!ledgerText.isEmpty() && ledgerText != u"全部")
        return UsageError(kName, QStringLiteral("--ledger 只能是 收入、支出 或 全部"));
    // Each option is paired with the address of its filter field, so one body fills both ends of
    // the range. A date such as 2024-02-30 gives an invalid QDate, and names().front() puts the
    // right option into the message.
    for (const auto& [option, date] : {std::pair{&from, &filter.from}, std::pair{&to, &filter.to}}) {
        // An end that was not given keeps the value FindFilter started with.
        if (!parser.isSet(*option))
            continue;
        *date = QDate::fromString(parser.value(*option), Qt::ISODate);
        if (!date->isValid())
            return UsageError(kName, QStringLiteral("--%1 要一个日期，格式 YYYY-MM-DD").arg(option->names().front()));
    }
    // value() yields an empty text when the option is absent and the last one when it is repeated,
    // while values() below keeps every --category in the order given.
    filter.person = parser.value(person);
    filter.categories = parser.values(category);

    if (const Outcome<QString> base = EnterBaseDirectory(homeBytes); !base)
        return WorkFailed(kName, base.Reason() + QStringLiteral("；没有导出任何内容"));
    // The session is held by this local until main returns, so it is still there while the ledgers
    // are opened and read.
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(parser.value(server));
    if (!family)
        return WorkFailed(kName, family.Reason());
    RecordStore store;
    // Both the filter and the file name are ignored here: each kind in kLedgerKinds must open,
    // even for --ledger 收入, and the first failure ends the run before ExportRows is reached.
    for (const LedgerKind kind : kLedgerKinds)
        if (const Outcome<> opened = store.Open(LedgerPath(kind)); !opened)
            return WorkFailed(
                kName, QStringLiteral("无法打开 %1（%2）；没有导出任何内容").arg(LedgerPath(kind), opened.Reason()));
    // The rows found are passed on together with the data they were found in, so data has to stay
    // unchanged until ExportRows is done.
    const FindData data = TakeFindData(store);
    const std::vector<RowRef> rows = FindRows(data, filter);
    const Outcome<ExportMade> made = ExportRows(data, rows, output);
    if (!made)
        return WorkFailed(kName, made.Reason());
    // The path is filled in last, so a file name that itself contains %1 is printed as it is.
    PrintLine(stdout, QStringLiteral("已把 %1 条记录导出到 %2").arg(rows.size()).arg(output));
    // Shortened cells are only reported; the export still counts as done and the status stays
    // kExitDone.
    if (made->cutCells > 0)
        PrintLine(stdout,
                  QStringLiteral("有 %1 个单元格超过工作簿单元格能容纳的 32767 个字符，已截短").arg(made->cutCells));
    return kExitDone;
}
