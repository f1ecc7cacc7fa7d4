/*
 * Turns one table's binary COPY into records for a data file, setting aside rows that the file may
 * not hold. CheckedRecords scans row by row: it reads the id, lets Decode fill one reused
 * DecodedRow, applies LedgerProblem if the table is a ledger, and then ValueProblem if nothing was
 * found yet. Two kinds of trouble are kept apart: bytes that do not decode fail the whole table,
 * while a readable row with an unacceptable value only adds a line to the skipped list.
 */
#include "server/pulled_rows.h"

#include <cmath>
#include <optional>

#include "server/copy_format.h"
#include "store/ledger_files.h"

namespace {

// Exclusive: an amount of exactly 1e12 is already too large.
constexpr double kAmountLimit = 1e12;

// Matched by file name; a table whose file is no ledger's gives nullopt, and CheckedRecords then
// leaves the ledger rules out.
std::optional<LedgerKind> LedgerKindOf(const ServerTable& table)
{
    for (const LedgerKind kind : kLedgerKinds)
        if (table.fileName == FilesOf(kind).ledgerFile)
            return kind;
    return std::nullopt;
}

// One row's values as the file takes them, with what the checks need beside them: a number
// that is not finite stays NaN or infinite and a date no file can hold stays invalid, for the
// checks to name.
struct DecodedRow {
    FieldValues values;
    bool wholeFen = true; // of the first field, a ledger's amount
};

FailureReason Damaged(const ServerTable& table)
{
    return FailureReason{QStringLiteral("%1 的数据格式不对").arg(table.name)};
}

// False means bytes that do not read as the field's type, which ends the whole scan. A NULL is not
// an error here: it becomes monostate, so that LedgerProblem can report it as absent. wholeFen
// keeps the previous row's value when the first field is NULL, but LedgerProblem returns on a
// missing amount before it looks at it.
bool Decode(const ServerTable& table, const CopiedRow& row, DecodedRow& decoded)
{
    decoded.values.clear();
    decoded.values.reserve(table.layout.size());
    for (qsizetype i = 0; i < table.layout.size(); ++i) {
        // The id comes first in the row and is not in the layout, so layout field i sits at i + 1.
        const CopiedField& field = row[size_t(i) + 1];
        if (field.IsNull()) {
            decoded.values.append(std::monostate());
            continue;
        }
        switch (table.layout[i].type) {
        case FieldType::Number: {
            const std::optional<CopiedNumber> number = NumberOf(field);
            if (!number)
                return false;
            decoded.values.append(number->value);
            if (i == 0)
                decoded.wholeFen = number->wholeFen;
            break;
        }
        case FieldType::Date: {
            const std::optional<QDate> date = DateOf(field);
            if (!date)
                return false;
            decoded.values.append(*date);
            break;
        }
        case FieldType::Text:
            decoded.values.append(QString::fromUtf8(field.data, field.size));
            break;
        }
    }
    return true;
}

// The field as the server's text form shows it, for a message.
QString Shown(const CopiedRow& row, const ServerTable& table, qsizetype field)
{
    const Outcome<QString> text = TextFormOf(row[size_t(field) + 1], table.layout[field].type);
    return text ? *text : QString();
}

// Gives the first rule the row breaks, or an empty string when it breaks none.
QString LedgerProblem(LedgerKind kind, const ServerTable& table, const CopiedRow& row, const DecodedRow& decoded,
                      const QDate& today, const QSet<QString>& categories)
{
    const LedgerFileNames& names = FilesOf(kind);
    // The ledger's field order: amount, date, person, category, note.
    const FieldValues& values = decoded.values;
    const double* amount = std::get_if<double>(&values[0]);
    if (!amount)
        return QStringLiteral("没有%1").arg(names.amountField);
    // A refund imported from a bill is an expense below zero, lowering what it refunds.
    const bool refund = kind == LedgerKind::Expense && *amount < 0;
    // Written as a negation so that NaN, for which every comparison is false, is refused here. An
    // amount of -5 is refused for income but passes as a refund for an expense; 0 is refused for
    // both.
    if (!(*amount > 0) && !refund)
        return QStringLiteral("%1 %2 不是正数").arg(names.amountField, Shown(row, table, 0));
    // Catches infinity too, including minus infinity, which an expense would otherwise let through
    // as a refund.
    if (!(std::abs(*amount) < kAmountLimit))
        return QStringLiteral("%1 %2 太大").arg(names.amountField, Shown(row, table, 0));
    if (!decoded.wholeFen)
        return QStringLiteral("%1 %2 不是整分").arg(names.amountField, Shown(row, table, 0));
    const QDate* day = std::get_if<QDate>(&values[1]);
    if (!day)
        return QStringLiteral("没有%1").arg(names.dateField);
    if (!day->isValid() || *day < QDate(2000, 1, 1))
        return QStringLiteral("%1 %2 早于 2000 年").arg(names.dateField, Shown(row, table, 1));
    // One day of leeway: when today is 10 May, 11 May passes and 12 May is refused.
    if (*day > today.addDays(1))
        return QStringLiteral("%1 %2 晚于明天").arg(names.dateField, Shown(row, table, 1));
    const QString* person = std::get_if<QString>(&values[2]);
    if (!person || !Persons().contains(*person))
        return QStringLiteral("%1 %2 不是家里的人").arg(names.personField, person ? *person : QStringLiteral("（空）"));
    const QString* category = std::get_if<QString>(&values[3]);
    if (!category || !categories.contains(*category))
        return QStringLiteral("%1 %2 不在%3里")
            .arg(names.categoryOfRecordField, category ? *category : QStringLiteral("（空）"),
                 names.categoryFile.chopped(4));
    return QString();
}

// A number or date of any table that no file can hold.
QString ValueProblem(const ServerTable& table, const CopiedRow& row, const DecodedRow& decoded)
{
    // A NULL field holds neither a double nor a date, so it passes.
    for (qsizetype i = 0; i < table.layout.size(); ++i) {
        const FieldValue& value = decoded.values[i];
        if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number))
            return QStringLiteral("%1 %2 不是数字").arg(table.layout[i].name, Shown(row, table, i));
        if (const QDate* date = std::get_if<QDate>(&value); date && !date->isValid())
            return QStringLiteral("%1 %2 不是日期").arg(table.layout[i].name, Shown(row, table, i));
    }
    return QString();
}

} // namespace

Outcome<PulledTable> CheckedRecords(const ServerTable& table, const QByteArray& copy, const QDate& today,
                                    const QSet<QString>& categories)
{
    PulledTable pulled;
    const std::optional<LedgerKind> ledger = LedgerKindOf(table);
    DecodedRow decoded;
    const Outcome<> read = ScanBinaryCopy(copy, int(table.layout.size()) + 1, [&](const CopiedRow& row) -> Outcome<> {
        const std::optional<qint64> id = BigIntOf(row[0]);
        if (!id || !Decode(table, row, decoded))
            return Damaged(table);
        QString problem = ledger ? LedgerProblem(*ledger, table, row, decoded, today, categories) : QString();
        if (problem.isEmpty())
            problem = ValueProblem(table, row, decoded);
        // Decode clears the moved-from values before the next row. A skipped row's reason is
        // appended after the arg calls, so a "%1" inside a value from the server is not taken for
        // a placeholder.
        if (problem.isEmpty())
            pulled.records.push_back(std::move(decoded.values));
        else
            pulled.skipped << QStringLiteral("%1 第 %2 行：").arg(table.name).arg(*id) + problem;
        return {};
    });
    if (!read)
        return FailureReason{read.Reason()};
    return pulled;
}
