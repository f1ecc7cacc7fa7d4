#include "server/pulled_rows.h"

#include <cmath>
#include <optional>

#include "store/ledger_files.h"

namespace {

constexpr double kAmountLimit = 1e12;

std::optional<LedgerKind> LedgerKindOf(const ServerTable& table)
{
    for (const LedgerKind kind : kLedgerKinds)
        if (table.fileName == FilesOf(kind).ledgerFile)
            return kind;
    return std::nullopt;
}

// A field's text as the file's value, or the reason it cannot be one.
Outcome<FieldValue> FileValue(const Field& field, const PgValue& text)
{
    if (!text)
        return FieldValue(std::monostate());
    switch (field.type) {
    case FieldType::Number: {
        bool ok = false;
        const double number = text->toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return FailureReason{QStringLiteral("%1 %2 不是数字").arg(field.name, *text)};
        return FieldValue(number);
    }
    case FieldType::Date: {
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        if (!date.isValid())
            return FailureReason{QStringLiteral("%1 %2 不是日期").arg(field.name, *text)};
        return FieldValue(date);
    }
    case FieldType::Text:
        break;
    }
    return FieldValue(*text);
}

// Whole fen: nothing but zeros after the second decimal of the exact value.
bool WholeFen(const QString& exact)
{
    const qsizetype point = exact.indexOf(u'.');
    if (point < 0)
        return true;
    for (qsizetype i = point + 3; i < exact.size(); ++i)
        if (exact[i] != u'0')
            return false;
    return true;
}

QString LedgerProblem(LedgerKind kind, const CopiedRow& row, const QDate& today, const QStringList& categories)
{
    const LedgerFileNames& names = FilesOf(kind);
    // The row's fields after its id, in the ledger's field order: amount, date, person, category, note.
    const PgValue& amount = row[1];
    const PgValue& date = row[2];
    const PgValue& person = row[3];
    const PgValue& category = row[4];
    if (!amount)
        return QStringLiteral("没有%1").arg(names.amountField);
    const double value = amount->toDouble();
    // A refund imported from a bill is an expense below zero, lowering what it refunds.
    const bool refund = kind == LedgerKind::Expense && value < 0;
    if (!(value > 0) && !refund)
        return QStringLiteral("%1 %2 不是正数").arg(names.amountField, *amount);
    if (!(std::abs(value) < kAmountLimit))
        return QStringLiteral("%1 %2 太大").arg(names.amountField, *amount);
    if (!WholeFen(*amount))
        return QStringLiteral("%1 %2 不是整分").arg(names.amountField, *amount);
    const QDate day = date ? QDate::fromString(*date, Qt::ISODate) : QDate();
    if (!date)
        return QStringLiteral("没有%1").arg(names.dateField);
    if (!day.isValid() || day < QDate(2000, 1, 1))
        return QStringLiteral("%1 %2 早于 2000 年").arg(names.dateField, *date);
    if (day > today.addDays(1))
        return QStringLiteral("%1 %2 晚于明天").arg(names.dateField, *date);
    if (!person || !Persons().contains(*person))
        return QStringLiteral("%1 %2 不是家里的人").arg(names.personField, person.value_or(QStringLiteral("（空）")));
    if (!category || !categories.contains(*category))
        return QStringLiteral("%1 %2 不在%3里")
            .arg(names.categoryOfRecordField, category.value_or(QStringLiteral("（空）")),
                 names.categoryFile.chopped(4));
    return QString();
}

} // namespace

PulledTable CheckedRecords(const ServerTable& table, const std::vector<CopiedRow>& rows, const QDate& today,
                           const QStringList& categories)
{
    PulledTable pulled;
    pulled.records.reserve(rows.size());
    const std::optional<LedgerKind> ledger = LedgerKindOf(table);
    for (const CopiedRow& row : rows) {
        const QString where = QStringLiteral("%1 第 %2 行：").arg(table.name, row[0].value_or(QString()));
        if (ledger) {
            if (const QString problem = LedgerProblem(*ledger, row, today, categories); !problem.isEmpty()) {
                pulled.skipped << where + problem;
                continue;
            }
        }
        FieldValues values;
        QString problem;
        for (qsizetype i = 0; i < table.layout.size() && problem.isEmpty(); ++i) {
            const Outcome<FieldValue> value = FileValue(table.layout[i], row[size_t(i) + 1]);
            if (value)
                values.append(*value);
            else
                problem = value.Reason();
        }
        if (problem.isEmpty())
            pulled.records.push_back(std::move(values));
        else
            pulled.skipped << where + problem;
    }
    return pulled;
}
