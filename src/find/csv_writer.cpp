#include "find/csv_writer.h"

#include <algorithm>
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
    const bool quoted = std::any_of(value.cbegin(), value.cend(),
                                    [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
    if (quoted)
        out += '"';
    if (isText && LooksLikeFormula(value))
        out += '\'';
    if (quoted)
        out += value.toUtf8().replace("\"", "\"\"");
    else
        out += value.toUtf8();
    if (quoted)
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
    // Persons and categories are few: each is made a field once.
    std::array<std::array<std::vector<QByteArray>, 2>, 2> fields; // [ledger][person, category]
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerColumns& ledger = data.Ledger(kind);
        for (const auto& [slot, texts] : {std::pair{0, &ledger.PersonTexts()}, std::pair{1, &ledger.CategoryTexts()}}) {
            auto& own = fields[size_t(kind)][size_t(slot)];
            for (const QString& text : *texts) {
                own.emplace_back();
                AppendCsvField(own.back(), text, true);
            }
        }
    }
    const auto field = [&](const LedgerColumns& ledger, int slot, quint32 id) -> const QByteArray& {
        static const QByteArray none;
        return id == LedgerColumns::kNoText ? none : fields[size_t(ledger.Kind())][size_t(slot)][id];
    };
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
        out += field(ledger, 0, ledger.PersonId(index));
        out += ',';
        out += field(ledger, 1, ledger.CategoryId(index));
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
