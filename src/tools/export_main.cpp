// qinghe-export [--home DIR] [--ledger 收入|支出|全部] [--from DATE] [--to DATE] [--person P]
//               [--category C]... FILE.csv|FILE.xlsx
// Writes the records that pass the filters, as the find window would export them.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "base/version.h"
#include "find/export_file.h"
#include "find/find_data.h"
#include "find/find_filter.h"
#include "store/record_store.h"

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "qinghe-export: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-export"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Exports ledger records to CSV or Excel (.xlsx)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Base directory (default: current)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption ledger(QStringLiteral("ledger"), QStringLiteral("收入, 支出 or 全部 (default)."),
                                    QStringLiteral("LEDGER"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("First date, YYYY-MM-DD."),
                                  QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Last date, YYYY-MM-DD."), QStringLiteral("DATE"));
    const QCommandLineOption person(QStringLiteral("person"), QStringLiteral("Family member."), QStringLiteral("P"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("Category; may be given more than once."), QStringLiteral("C"));
    parser.addOptions({home, ledger, from, to, person, category});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("FILE.csv or FILE.xlsx"));
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return Fail(QStringLiteral("name exactly one FILE.csv or FILE.xlsx"));
    const QString output = QDir::current().absoluteFilePath(files.front());
    if (FormatOfPath(output) == ExportFormat::Unknown)
        return Fail(QStringLiteral("the file must end in .csv or .xlsx"));

    FindFilter filter;
    const QString ledgerText = parser.value(ledger);
    if (ledgerText == u"收入")
        filter.ledger = LedgerChoice::Income;
    else if (ledgerText == u"支出")
        filter.ledger = LedgerChoice::Expense;
    else if (!ledgerText.isEmpty() && ledgerText != u"全部")
        return Fail(QStringLiteral("--ledger takes 收入, 支出 or 全部"));
    for (const auto& [option, date] : {std::pair{&from, &filter.from}, std::pair{&to, &filter.to}}) {
        if (!parser.isSet(*option))
            continue;
        *date = QDate::fromString(parser.value(*option), Qt::ISODate);
        if (!date->isValid())
            return Fail(QStringLiteral("--%1 takes a date YYYY-MM-DD").arg(option->names().front()));
    }
    filter.person = parser.value(person);
    filter.categories = parser.values(category);

    if (parser.isSet(home) && !QDir::setCurrent(parser.value(home)))
        return Fail(QStringLiteral("no base directory %1").arg(parser.value(home)));
    RecordStore store;
    for (const LedgerKind kind : kLedgerKinds)
        if (!store.Open(LedgerPath(kind)))
            return Fail(QStringLiteral("cannot open %1").arg(QDir::toNativeSeparators(LedgerPath(kind))));
    const FindData data = TakeFindData(store);
    const std::vector<RowRef> rows = FindRows(data, filter);
    const ExportResult result = ExportRows(data, rows, output);
    if (!result.error.isEmpty())
        return Fail(result.error);
    std::printf("%zu records written to %s\n", rows.size(), QFile::encodeName(output).constData());
    if (result.cutCells > 0)
        std::printf("%lld cells cut to the 32767 characters a workbook cell holds\n", qlonglong(result.cutCells));
    return 0;
}
