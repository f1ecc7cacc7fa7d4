// qinghe-import [--person 爸爸|妈妈|乖乖] [--dry-run] [--home DIR] [--server URI] FILE...: imports
// Alipay and WeChat Pay bills into the ledgers of a base directory or of the family server,
// printing the preview and the summary.
// Exit status as every tool's (tools/command_line.h): a refused file or a ledger not written is 1.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/program_info.h"
#include "base/qt_translations.h"
#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/preview_table.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/server_option.h"

namespace {

constexpr char kName[] = "qinghe-import";

const QByteArray kHelpText =
    QByteArrayLiteral(R"(用法：qinghe-import [--person 成员] [--dry-run] [--home 目录] [--server 连接串] 文件...
把支付宝和微信支付的账单（.csv 或 .xlsx）导入青禾账本的收入和支出账本。
在账本的基本目录中运行（或用 --home 指定），先列出预览和汇总，再导入；以前导入过的交易不会再导入。

选项：
  --person 成员  账单是谁的：爸爸、妈妈或乖乖
  --dry-run      只预览，不导入
  --home 目录    账本的基本目录（默认为当前目录）
  --server 连接串
                 导入家庭服务器上的账本（libpq 连接串或 postgresql:// 地址，不能含密码）
  -h, --help     显示本帮助
  --version      显示版本

)") +
    kExitRuleHelp;

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCommandLineParser parser;
    const QCommandLineOption person(QStringLiteral("person"), QString(), QStringLiteral("成员"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QString());
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("目录"));
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("连接串"));
    parser.addOptions({person, dryRun, home, server});
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(kName, ParserProblem(parser));
    if (parser.positionalArguments().isEmpty())
        return UsageError(kName, QStringLiteral("没有给出账单文件"));
    // The name is tested only when the option is set. Without it the person that BuildPreview puts
    // into the preview stands.
    if (parser.isSet(person) && !Persons().contains(parser.value(person)))
        return UsageError(kName, QStringLiteral("--person 只能是 爸爸、妈妈 或 乖乖"));

    // Bill paths are taken before the base directory is entered, as the user typed them.
    const std::optional<QByteArray> homeBytes = RawOptionValue(argc, argv, "home");
    // The list is completed before any file is read, so one path that cannot be resolved ends the
    // run as wrong usage with nothing imported.
    QStringList files;
    for (const QString& file : parser.positionalArguments()) {
        const Outcome<QString> path = PathFromStart(file, bool(homeBytes));
        if (!path)
            return UsageError(kName, path.Reason());
        files << *path;
    }
    if (const Outcome<QString> base = EnterBaseDirectory(homeBytes); !base)
        return WorkFailed(kName, base.Reason() + QStringLiteral("；没有导入任何内容"));
    Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(parser.value(server));
    if (!family)
        return WorkFailed(kName, family.Reason());

    // A refused bill does not stop the others, but it is remembered for the exit status. With
    // three files and the second refused, two bills are imported and the program still returns
    // kExitFailed.
    bool refused = false;
    std::vector<Bill> bills;
    for (const QString& file : files) {
        BillReading reading = ReadBill(file);
        if (!reading.bill) {
            WorkFailed(kName, QStringLiteral("拒绝 %1：%2，没有导入其中任何内容。").arg(file, reading.error));
            refused = true;
            continue;
        }
        bills.push_back(std::move(*reading.bill));
    }
    // Each refusal has already been printed in the loop, so nothing more is said here.
    if (bills.empty())
        return kExitFailed;

    RecordStore store;
    // The store is given a pointer into the session. family is declared before store and is
    // therefore destroyed after it, an order to keep. When no session was opened the pointer is
    // null and the store keeps its own route.
    if (*family)
        store.SetChangeRoute(&(*family)->Changes());
    // The bills are moved into the call, so bills must not be used after this line.
    ImportPreview preview = BuildPreview(store, QDate::currentDate(), std::move(bills));
    // The person is replaced before the table is printed, so the preview shown and the import
    // below work with the same one.
    if (parser.isSet(person))
        preview.person = parser.value(person);
    std::fputs(PreviewTableText(preview).toUtf8().constData(), stdout);
    PrintLine(stdout, QStringLiteral("成员：%1").arg(preview.person));
    // The preview above is printed in both modes; a dry run leaves before RunImport, and a refused
    // file still makes it fail.
    if (parser.isSet(dryRun)) {
        PrintLine(stdout, QStringLiteral("（--dry-run：没有导入）"));
        return refused ? kExitFailed : kExitDone;
    }
    const Outcome<ImportMade> made = RunImport(store, preview, QDate::currentDate());
    // There are three results: no outcome at all, an outcome in which something did not succeed,
    // and full success. Only the last goes to stdout. For the second, the summary goes to stderr
    // and the reasons of the single ledgers follow it.
    const bool whole = made && made->Succeeded();
    PrintLine(whole ? stdout : stderr, made ? made->Message() : made.Reason());
    if (made)
        for (const LedgerOutcome& ledger : made->ledgers)
            if (!ledger.reason.isEmpty())
                WorkFailed(kName, ledger.reason);
    // The condition groups as (refused || !whole), so either one is enough for kExitFailed.
    return refused || !whole ? kExitFailed : kExitDone;
}
