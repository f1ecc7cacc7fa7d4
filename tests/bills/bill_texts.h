#pragma once

// Small text bills for the readers' tests.

#include <QByteArray>
#include <QString>

// A WeChat bill of the given data rows (fields joined by commas) as UTF-8 bytes.
inline QByteArray WeChatBill(const QByteArray& rows)
{
    return "----------------------微信支付账单明细列表--------------------\n"
           "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n" +
           rows;
}

inline QByteArray WeChatRow(const QString& time, const QString& amount,
                            const QString& counterpart = QStringLiteral("店"))
{
    return QStringLiteral("%1,商户消费,%2,物,支出,%3,零钱,支付成功,1,,\n").arg(time, counterpart, amount).toUtf8();
}
