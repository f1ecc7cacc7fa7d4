/*
 * Gives the income and the expense side their own file and field names, and turns these into the
 * paths and layouts of ledger and category files. Everything starts from FilesOf(), so a name is
 * written once and serves paths, layouts and reading alike. OpenAlone() and SnapshotOf() look up
 * the expected layout by file name and hand it to the store. LedgerLayout() and
 * LedgerRecord::Values() must keep the same field order.
 */
#include "store/ledger_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

LedgerFileNames IncomeNames()
{
    LedgerFileNames n;
    n.ledgerFile = QStringLiteral("收入数据库.edb");
    n.categoryFile = QStringLiteral("收入项.edb");
    n.categoryField = QStringLiteral("收入项内容");
    n.amountField = QStringLiteral("本次进帐");
    n.dateField = QStringLiteral("进帐时间");
    n.personField = QStringLiteral("进帐人");
    n.categoryOfRecordField = QStringLiteral("进帐项");
    n.noteField = QStringLiteral("进帐备注");
    return n;
}

LedgerFileNames ExpenseNames()
{
    LedgerFileNames n;
    n.ledgerFile = QStringLiteral("支出数据库.edb");
    n.categoryFile = QStringLiteral("支出项.edb");
    n.categoryField = QStringLiteral("支出项内容");
    n.amountField = QStringLiteral("本次支出");
    n.dateField = QStringLiteral("支出时间");
    n.personField = QStringLiteral("支出人");
    n.categoryOfRecordField = QStringLiteral("支出项");
    n.noteField = QStringLiteral("支出备注");
    return n;
}

} // namespace

const LedgerFileNames& FilesOf(LedgerKind kind)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const LedgerFileNames income = IncomeNames();
    static const LedgerFileNames expense = ExpenseNames();
    return kind == LedgerKind::Income ? income : expense;
}

QString KindName(LedgerKind kind)
{
    return kind == LedgerKind::Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

const QStringList& Persons()
{
    static const QStringList persons{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("乖乖")};
    return persons;
}

QString LedgerPath(LedgerKind kind) { return DataPath(FilesOf(kind).ledgerFile); }

QString CategoryPath(LedgerKind kind) { return DataPath(FilesOf(kind).categoryFile); }

Layout LedgerLayout(LedgerKind kind)
{
    const LedgerFileNames& n = FilesOf(kind);
    return {{n.amountField, FieldType::Number},
            {n.dateField, FieldType::Date},
            {n.personField, FieldType::Text},
            {n.categoryOfRecordField, FieldType::Text},
            {n.noteField, FieldType::Text}};
}

Layout CategoryLayout(LedgerKind kind) { return {{FilesOf(kind).categoryField, FieldType::Text}}; }

std::optional<Layout> ExpectedLayout(const QString& path)
{
    // The folder is ignored, so a ledger file of the same name in another folder is held to the
    // same layout.
    const QString name = QFileInfo(path).fileName();
    for (const LedgerKind kind : kLedgerKinds) {
        if (name == FilesOf(kind).ledgerFile)
            return LedgerLayout(kind);
        if (name == FilesOf(kind).categoryFile)
            return CategoryLayout(kind);
    }
    return std::nullopt;
}

Outcome<> OpenAlone(RecordStore& store, const QString& path)
{
    // Runs before the new open, so a failed open does not leave the previous file open.
    store.CloseAll();
    const std::optional<Layout> expected = ExpectedLayout(path);
    return expected ? store.Open(path, *expected) : store.Open(path);
}

Outcome<RecordTable> SnapshotOf(RecordStore& store, const QString& path)
{
    return store.Snapshot(path, ExpectedLayout(path));
}

// Values are matched to fields by position, so this order is that of LedgerLayout().
FieldValues LedgerRecord::Values() const { return {amount, date, person, category, note}; }

LedgerRecord LedgerRecord::Current(const RecordStore& store, LedgerKind kind)
{
    const LedgerFileNames& n = FilesOf(kind);
    // Fields are looked up by name, and a missing value becomes 0, an invalid date or an empty
    // text.
    return {AsNumber(store.Read(n.amountField)), AsDate(store.Read(n.dateField)), AsText(store.Read(n.personField)),
            AsText(store.Read(n.categoryOfRecordField)), AsText(store.Read(n.noteField))};
}
