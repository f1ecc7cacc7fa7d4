/*
 * Converts between "yyyy-mm" text and the single-number month key; text that names no month gives
 * key 0, which IsValid rejects.
 */
#include "budget/budget_month.h"

#include <QRegularExpression>

BudgetMonth BudgetMonth::Parse(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    // Without the range check "2026-13" would give 2026 * 12 + 12, the key of 2027-01.
    if (year < 1 || month < 1 || month > 12)
        return {};
    return Of(year, month);
}

QString BudgetMonth::Text() const
{
    return QStringLiteral("%1-%2").arg(Year(), 4, 10, QLatin1Char('0')).arg(Month(), 2, 10, QLatin1Char('0'));
}
