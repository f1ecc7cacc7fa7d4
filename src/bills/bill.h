#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <vector>

enum class BillSource { Alipay, WeChat };
enum class Direction { Income, Expense, Neutral };

// "支付宝" or "微信支付": the source as the import log records it.
QString SourceName(BillSource source);
// "收入", "支出" or "不计收支".
QString DirectionName(Direction direction);

// One transaction line of a bill, its fields trimmed of padding and tabs.
struct BillRow {
    int line = 0;          // line of the text file, or row of the sheet, from 1
    bool readable = false; // its time and amount read; otherwise only the line is known
    QDate date;            // the wall-clock date and time as the bill gives them, without a time zone
    QTime time;
    Direction direction = Direction::Neutral;
    qint64 cents = 0;
    QString counterpart;
    QString goods;
    QString classification; // 交易分类, 交易类型 or the older bills' 类型
    QString status;
    QString orderNumber;
    qint64 feeCents = 0; // the fee its 备注 names ("服务费¥0.50"), as WeChat gives a withdrawal's

    double Amount() const { return double(cents) / 100.0; } // the double nearest the decimal
    QString AmountText() const;                             // "49.74", "-30.50"
    QString TimeText() const;                               // "2023-02-12 21:32:14"
};

struct Bill {
    QString path;
    BillSource source = BillSource::Alipay;
    QString shape;   // which of the known layouts, for the reader of a preview
    QString account; // the bill holder's account or nickname, as the header names it; may be ""
    QString notice;  // what the reading had to mend, for the preview to say; usually ""
    std::vector<BillRow> rows;
};
