#include "find/csv_writer.h"

#include <cmath>

#include "base/text_functions.h"

namespace {

constexpr qsizetype kFlushSize = 1 << 20;

bool LooksLikeFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

void AppendDate(QByteArray& out, qint32 packed)
{
    if (packed == 0)
        return;
    char text[11];
    const int year = packed / 10000;
    const int month = packed / 100 % 100;
    const int day = packed % 100;
    text[0] = char('0' + year / 1000 % 10);
    text[1] = char('0' + year / 100 % 10);
    text[2] = char('0' + year / 10 % 10);
    text[3] = char('0' + year % 10);
    text[4] = '-';
    text[5] = char('0' + month / 10);
    text[6] = char('0' + month % 10);
    text[7] = '-';
    text[8] = char('0' + day / 10);
    text[9] = char('0' + day % 10);
    out.append(text, 10);
}

} // namespace

void AppendCsvField(QByteArray& out, QStringView value, bool isText)
{
    QByteArray text = value.toUtf8();
    if (isText && LooksLikeFormula(value))
        text.prepend('\'');
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n')) {
        out += text;
        return;
    }
    out += '"';
    out += text.replace("\"", "\"\"");
    out += '"';
}

bool WriteCsv(const FindData& data, const std::vector<RowRef>& rows, QIODevice& device)
{
    for (const auto& ledger : data.ledgers)
        ledger->LoadNotes();
    QByteArray out("\xEF\xBB\xBF");
    const QStringList& titles = FindColumnTitles();
    for (qsizetype c = 0; c < titles.size(); ++c) {
        if (c > 0)
            out += ',';
        AppendCsvField(out, titles[c], true);
    }
    out += "\r\n";
    const std::array<QByteArray, 2> ledgerTexts{LedgerText(LedgerKind::Income).toUtf8(),
                                                LedgerText(LedgerKind::Expense).toUtf8()};
    out.reserve(kFlushSize + 4096);
    for (const RowRef row : rows) {
        const LedgerColumns& ledger = data.Ledger(row.Kind());
        const qint32 index = row.Index();
        AppendDate(out, ledger.PackedDate(index));
        out += ',';
        out += ledgerTexts[size_t(row.Kind())];
        out += ',';
        if (!std::isnan(ledger.Amount(index)))
            out += NumberToText(ledger.Amount(index)).toLatin1();
        out += ',';
        AppendCsvField(out, ledger.Person(index), true);
        out += ',';
        AppendCsvField(out, ledger.Category(index), true);
        out += ',';
        AppendCsvField(out, ledger.NoteView(index), true);
        out += "\r\n";
        if (out.size() >= kFlushSize) {
            if (device.write(out) != out.size())
                return false;
            out.clear();
        }
    }
    return device.write(out) == out.size();
}
