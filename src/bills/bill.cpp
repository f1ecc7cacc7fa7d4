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

QString BillRow::AmountText() const
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}
