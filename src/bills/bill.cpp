#include "bills/bill.h"

QString SourceName(BillSource source)
{
    return source == BillSource::Alipay ? QStringLiteral("支付宝") : QStringLiteral("微信支付");
}

QString DirectionName(Direction direction)
{
    switch (direction) {
    case Direction::Income:
        return QStringLiteral("收入");
    case Direction::Expense:
        return QStringLiteral("支出");
    case Direction::Neutral:
        break;
    }
    return QStringLiteral("不计收支");
}

namespace {

// Writes value as exactly `digits` decimal digits ending before `end`.
void PutDigits(QChar*& end, qint64 value, int digits)
{
    for (int i = 0; i < digits; ++i, value /= 10)
        *--end = QChar(u'0' + int(value % 10));
}

} // namespace

// Both texts are made for every row of a bill, so they are put together by hand.
QString BillRow::TimeText() const
{
    QString text(19, u' ');
    QChar* end = text.data() + 19;
    PutDigits(end, time.second(), 2);
    *--end = u':';
    PutDigits(end, time.minute(), 2);
    *--end = u':';
    PutDigits(end, time.hour(), 2);
    --end;
    PutDigits(end, date.day(), 2);
    *--end = u'-';
    PutDigits(end, date.month(), 2);
    *--end = u'-';
    PutDigits(end, date.year(), 4);
    return text;
}

QString BillRow::AmountText() const
{
    const qint64 size = cents < 0 ? -cents : cents;
    QString text = QString::number(size / 100);
    if (cents < 0)
        text.prepend(u'-');
    text.append(u'.');
    text.append(QChar(u'0' + int(size % 100 / 10)));
    text.append(QChar(u'0' + int(size % 10)));
    return text;
}
