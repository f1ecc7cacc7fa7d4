// qinghe-import [--person 爸爸|妈妈|乖乖] [--dry-run] [--home DIR] FILE...: imports Alipay and
// WeChat Pay bills into the ledgers of a base directory, printing the preview and the summary.
// Exit status: 0 when done, 1 when a file is refused or a ledger could not be written, 2 on
// wrong usage.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "base/version.h"
#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/preview_table.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

void Print(FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

int Usage(const QString& problem)
{
    Print(stderr, QStringLiteral("qinghe-import: %1\n请用 qinghe-import --help 查看用法。\n").arg(problem));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-import"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("把支付宝和微信支付的账单导入青禾账本的收入和支出账本。\n"
                       "在账本的基本目录中运行（或用 --home 指定），先列出预览和汇总，再导入。\n"
                       "退出码：0 完成；1 有文件被拒绝或账本写入失败；2 用法错误。"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助。"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("显示版本。"));
    const QCommandLineOption person(QStringLiteral("person"), QStringLiteral("账单是谁的：爸爸、妈妈或乖乖。"),
                                    QStringLiteral("成员"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("只预览，不导入。"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("账本的基本目录（默认为当前目录）。"),
                                  QStringLiteral("目录"));
    parser.addOptions({help, version, person, dryRun, home});
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("账单文件（.csv 或 .xlsx）。"),
                                 QStringLiteral("文件..."));
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("qinghe-import %1\n").arg(QString::fromLatin1(kQingheVersion)));
        return 0;
    }
    if (parser.positionalArguments().isEmpty())
        return Usage(QStringLiteral("没有给出账单文件。"));
    if (parser.isSet(person) && !Persons().contains(parser.value(person)))
        return Usage(QStringLiteral("--person 只能是 爸爸、妈妈 或 乖乖。"));

    // Bill paths are taken before the base directory is entered, as the user typed them.
    QStringList files;
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    if (parser.isSet(home) && !QDir::setCurrent(parser.value(home))) {
        Print(stderr, QStringLiteral("qinghe-import: 无法进入目录 %1\n").arg(parser.value(home)));
        return 1;
    }
    if (!QFileInfo(LedgerPath(LedgerKind::Income)).isFile() || !QFileInfo(LedgerPath(LedgerKind::Expense)).isFile()) {
        Print(stderr,
              QStringLiteral("qinghe-import: %1 不是青禾账本的基本目录（缺少 data/ 下的账本）\n").arg(BaseDirectory()));
        return 1;
    }

    bool refused = false;
    std::vector<Bill> bills;
    for (const QString& file : files) {
        BillReading reading = ReadBill(file);
        if (!reading.bill) {
            Print(stderr,
                  QStringLiteral("qinghe-import: 拒绝 %1：%2，没有导入其中任何内容。\n").arg(file, reading.error));
            refused = true;
            continue;
        }
        bills.push_back(std::move(*reading.bill));
    }
    if (bills.empty())
        return 1;

    RecordStore store;
    ImportPreview preview = BuildPreview(store, QDate::currentDate(), std::move(bills));
    if (parser.isSet(person))
        preview.person = parser.value(person);
    Print(stdout, PreviewTableText(preview));
    Print(stdout, QStringLiteral("成员：%1\n").arg(preview.person));
    if (parser.isSet(dryRun)) {
        Print(stdout, QStringLiteral("（--dry-run：没有导入）\n"));
        return refused ? 1 : 0;
    }
    const ImportOutcome outcome = RunImport(store, preview, QDate::currentDate());
    Print(outcome.Succeeded() ? stdout : stderr, outcome.Message() + u'\n');
    return refused || !outcome.Succeeded() ? 1 : 0;
}
