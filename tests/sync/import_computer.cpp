// One computer of the family importing an Alipay bill into the server the way qinghe-import
// --server does: the server's ledger opened (its cache caught up), then, on a line on standard
// input, RunImport through the store's change route. The test starts several at once and
// says "go" to all of them once every one has opened its ledger, so that every preview is made
// from a cache that shows none of the other imports.
//
// import_computer URI N,N,… : bill rows n (see RowOf); prints "ready", then "added notImported".

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <iostream>
#include <string>

#include "bills/bill_import.h"
#include "store/record_store.h"
#include "sync/server_ledger.h"

namespace {

// Bill row n of one Alipay bill: order A01…A12, 1.25 yuan times n on 2023-02-n at noon, an
// expense for odd n and an income for even n. Rows 13 and 14 are two expenses of 9.99 at the
// same moment, told apart only by their order numbers.
PreviewRow RowOf(int n)
{
    const bool twin = n > 12;
    const bool expense = n % 2 || twin;
    PreviewRow preview;
    preview.bill = 0;
    preview.row.line = n + 1;
    preview.row.readable = true;
    preview.row.date = QDate(2023, 2, twin ? 13 : n);
    preview.row.time = QTime(12, 0, 0);
    preview.row.direction = expense ? Direction::Expense : Direction::Income;
    preview.row.cents = twin ? 999 : 125 * n;
    preview.row.counterpart = QStringLiteral("商户%1").arg(n);
    preview.row.orderNumber = QStringLiteral("A%1").arg(n, 2, 10, QChar(u'0'));
    preview.fate = Fate::Import;
    preview.kind = expense ? LedgerKind::Expense : LedgerKind::Income;
    preview.category = expense ? QStringLiteral("餐饮") : QStringLiteral("其他收入");
    preview.note = preview.row.counterpart;
    preview.ticked = true;
    return preview;
}

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: import_computer URI N,N,...\n", stderr);
        return 2;
    }
    ImportPreview preview;
    preview.bills.push_back(Bill{}); // an Alipay bill
    preview.person = QStringLiteral("妈妈");
    for (const QString& n : arguments[2].split(u','))
        preview.rows.push_back(RowOf(n.toInt()));

    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerLedger(arguments[1]);
    if (!family) {
        Say(family.Reason());
        return 1;
    }
    RecordStore store;
    store.SetChangeRoute(&(*family)->Changes());
    Say(QStringLiteral("ready"));
    std::string go;
    std::getline(std::cin, go);
    const Outcome<ImportMade> made = RunImport(store, preview, QDate(2023, 3, 1));
    store.CloseAll();
    if (!made || !made->Succeeded()) {
        QString why = made ? made->Message() : made.Reason();
        if (made)
            for (const LedgerOutcome& ledger : made->ledgers)
                if (!ledger.reason.isEmpty())
                    why += u'\n' + ledger.reason;
        Say(why);
        return 1;
    }
    Say(QStringLiteral("%1 %2")
            .arg(made->ledgers[size_t(LedgerKind::Income)].count + made->ledgers[size_t(LedgerKind::Expense)].count)
            .arg(made->notImported));
    return 0;
}
