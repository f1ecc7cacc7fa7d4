#pragma once

// Bills for the import's tests: the fixtures, and small bills written on the spot.

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/import_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"

inline QString Fixture(const QString& name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + name; }

inline std::vector<Bill> Bills(const QStringList& names)
{
    std::vector<Bill> bills;
    for (const QString& name : names) {
        BillReading reading = ReadBill(name.contains(u'/') ? name : Fixture(name));
        if (reading.bill)
            bills.push_back(std::move(*reading.bill));
    }
    return bills;
}

inline const QDate kToday(2026, 12, 20);

// Whether an import wrote every ledger it was to; a failure's reason goes to the log.
inline bool WroteAll(const Outcome<ImportMade>& made)
{
    if (!made)
        qWarning("%s", qPrintable(made.Reason()));
    return made && made->Succeeded();
}

inline qint64 LogCount()
{
    RecordStore store;
    return store.Open(ImportLogPath()) ? store.RecordCount() : -1;
}

// A small WeChat bill of the given data rows (fields joined by commas), UTF-8.
inline QString WriteWeChatBill(const QString& path, const QStringList& rows)
{
    QByteArray text = "----------------------微信支付账单明细列表--------------------\n"
                      "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n";
    for (const QString& row : rows)
        text += row.toUtf8() + '\n';
    WriteFileBytes(path, text);
    return path;
}

// A small Alipay bill of the layout since 2023 of the given data rows, UTF-8.
inline QString WriteAlipayBill(const QString& path, const QStringList& rows)
{
    QByteArray text =
        "支付宝账户：zhangli@example.com\n"
        "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,"
        "备注,\n";
    for (const QString& row : rows)
        text += row.toUtf8() + '\n';
    WriteFileBytes(path, text);
    return path;
}

inline QString Outcomes(const ImportPreview& preview)
{
    QStringList texts;
    for (const PreviewRow& row : preview.rows)
        texts << row.FateText();
    return texts.join(u'|');
}
