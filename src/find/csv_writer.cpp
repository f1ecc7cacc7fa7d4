/*
 * Writes found rows as CSV through an ExportTarget that the caller has already begun and will
 * commit. WriteCsv first prepares what all rows share, the notes and the ready-made person and
 * category fields, then writes the header, then formats the rows in blocks on several threads. The
 * blocks only read that shared data, so it must be complete before the threads start.
 */
#include "find/csv_writer.h"

#include <algorithm>
#include <cmath>

#include "find/export_target.h"
#include "find/export_text.h"
#include "find/ordered_blocks.h"

namespace {

constexpr size_t kRowsPerBlock = 16384;

bool LooksLikeFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

} // namespace

void AppendCsvField(QByteArray& out, QStringView value, bool isText)
{
    // The test looks at the value alone; the apostrophe added below never calls for quotes itself.
    const bool quoted = std::any_of(value.cbegin(), value.cend(),
                                    [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
    if (quoted)
        out += '"';
    // The apostrophe goes inside the quotes, as part of the cell: =1,2 becomes "'=1,2". Amounts do
    // not pass through here, so a negative one keeps its plain minus sign.
    if (isText && LooksLikeFormula(value))
        out += '\'';
    if (!quoted) {
        AppendUtf8(out, value);
        return;
    }
    // Copies the pieces between quotes and doubles each quote: a"b gives a, two quotes, b. With <=
    // a value ending in a quote gets one last empty piece, which sliced allows at the very end.
    for (qsizetype begin = 0; begin <= value.size();) {
        qsizetype quote = value.indexOf(u'"', begin);
        if (quote < 0)
            quote = value.size();
        AppendUtf8(out, value.sliced(begin, quote - begin));
        if (quote < value.size())
            out += "\"\"";
        begin = quote + 1;
    }
    out += '"';
}

Outcome<> WriteCsv(const FindData& data, const std::vector<RowRef>& rows, ExportTarget& target)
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
    // These go into the rows as they are, without AppendCsvField, so the kind names must not hold
    // a comma, a quote or a line break.
    const std::array<QByteArray, 2> ledgerTexts{KindName(LedgerKind::Income).toUtf8(),
                                                KindName(LedgerKind::Expense).toUtf8()};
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
    // An id is the text's position in PersonTexts or CategoryTexts, hence also in the prepared
    // fields. A row without a text gets the empty field. Returning a reference spares a copy per
    // row.
    const auto field = [&](const LedgerColumns& ledger, int slot, quint32 id) -> const QByteArray& {
        static const QByteArray none;
        return id == LedgerColumns::kNoText ? none : fields[size_t(ledger.Kind())][size_t(slot)][id];
    };
    Outcome<> written = target.Write(out);
    if (!written)
        return written;
    // Blocks of rows are formatted on several threads at once and written in order.
    const auto block = [&](size_t number) {
        QByteArray text;
        // A starting size only; longer rows make the buffer grow.
        text.reserve(kRowsPerBlock * 96);
        const size_t end = std::min(rows.size(), (number + 1) * kRowsPerBlock);
        for (size_t i = number * kRowsPerBlock; i < end; ++i) {
            const RowRef row = rows[i];
            const LedgerColumns& ledger = data.Ledger(row.Kind());
            const qint32 index = row.Index();
            AppendIsoDate(text, ledger.PackedDate(index));
            text += ',';
            text += ledgerTexts[size_t(row.Kind())];
            text += ',';
            // An amount that is not a number leaves the cell empty; AppendFixed would write it as
            // 0.
            if (!std::isnan(ledger.Amount(index)))
                AppendFixed(text, ledger.Amount(index));
            text += ',';
            text += field(ledger, 0, ledger.PersonId(index));
            text += ',';
            text += field(ledger, 1, ledger.CategoryId(index));
            text += ',';
            AppendCsvField(text, ledger.NoteView(index), true);
            text += "\r\n";
        }
        return text;
    };
    // The block count is rounded up: 16385 rows make 2 blocks, the second with one row, and no
    // rows make 0 blocks, so only the header is written. The result of each write replaces the one
    // before, so writing has to end at the first failure for it to be returned.
    InOrderOnThreads((rows.size() + kRowsPerBlock - 1) / kRowsPerBlock, block, [&](const QByteArray& text) {
        written = target.Write(text);
        return written.Done();
    });
    return written;
}
