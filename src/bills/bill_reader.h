#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "bills/bill.h"

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxBillFileBytes = 50LL * 1024 * 1024;

// A bill with more transaction rows is refused: a household's bills hold a few thousand, and the
// preview keeps every row in memory.
inline constexpr qsizetype kMaxBillRows = 200000;
// Longer fields are cut: a bill's texts are short, and the rules and log keep them whole.
inline constexpr qsizetype kMaxFieldLength = 1024;

struct BillReading {
    std::optional<Bill> bill;
    QString error; // why the file is no bill we can read, for a message that names the file
};

// Reads an Alipay bill (the layout since 2023 and the older one) or a WeChat Pay bill (.csv or
// .xlsx). The kind is told by the content, never by the file name: a workbook by its zip
// signature, the layout by its column row.
BillReading ReadBill(const QString& path);
BillReading ReadBillBytes(const QString& path, const QByteArray& bytes);
