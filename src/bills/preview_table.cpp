/*
 * Turns an import preview into column-aligned text. The rows are walked once in their given order,
 * a change of bill index opens a new block under its own heading, and the totals are computed from
 * the same preview at the end. The rows of one bill must stand together, or its heading is printed
 * again.
 */
#include "bills/preview_table.h"

#include <QStringList>

#include "base/text_functions.h"

namespace {

// Pads to a width in terminal columns, counting a CJK character as two.
QString Padded(const QString& text, int width)
{
    int used = 0;
    for (const QChar c : text)
        used += CharacterColumns(c);
    // Text wider than the column is kept whole and pushes the later columns right; the max keeps
    // the space count from going negative.
    return text + QString(std::max(0, width - used), u' ');
}

} // namespace

QString PreviewTableText(const ImportPreview& preview)
{
    QStringList lines;
    const QString header = Padded(QStringLiteral("行"), 6) + Padded(QStringLiteral("日期"), 11) +
                           Padded(QStringLiteral("时间"), 9) + Padded(QStringLiteral("收支"), 9) +
                           Padded(QStringLiteral("金额"), 11) + Padded(QStringLiteral("分类"), 11) +
                           Padded(QStringLiteral("结果"), 32) + QStringLiteral("备注");
    // One past the last bill index, so the first row opens a block even when it belongs to bill 0.
    size_t shownBill = preview.bills.size();
    for (const PreviewRow& row : preview.rows) {
        if (row.bill != shownBill) {
            shownBill = row.bill;
            const Bill& bill = preview.bills[row.bill];
            if (!lines.isEmpty())
                lines << QString();
            lines << QStringLiteral("%1：%2，账户 %3，%4 行")
                         .arg(bill.path, bill.shape, bill.account.isEmpty() ? QStringLiteral("不详") : bill.account)
                         .arg(bill.rows.size());
            if (!bill.notice.isEmpty())
                lines << bill.notice;
            lines << header;
        }
        const BillRow& r = row.row;
        QString fate = row.FateText();
        if (row.fate == Fate::Import && !row.ticked)
            fate = QStringLiteral("不导入");
        else if (row.fate == Fate::AlreadyImported)
            fate += QStringLiteral("（%1）").arg(row.alreadyImportedWhy);
        // An unreadable row keeps its line number, category, result and note, with the four parsed
        // columns blank.
        lines << Padded(QString::number(r.line), 6) + Padded(r.readable ? r.date.toString(Qt::ISODate) : "", 11) +
                     Padded(r.readable ? r.time.toString(Qt::ISODate) : "", 9) +
                     Padded(r.readable ? DirectionName(r.direction) : "", 9) +
                     Padded(r.readable ? row.AmountText() : "", 11) + Padded(row.category, 11) + Padded(fate, 32) +
                     row.note;
    }
    lines << QString() << TotalsText(PreviewTotalsOf(preview));
    return lines.join(u'\n') + u'\n';
}
