#include "bills/bill_import.h"

#include "bills/import_files.h"
#include "bills/import_log.h"
#include "bills/text_decoding.h"
#include "store/record_store.h"

namespace {

QStringList ReadCategoryList(RecordStore& store, LedgerKind kind)
{
    QStringList categories;
    if (const Outcome<RecordTable> list = SnapshotOf(store, CategoryPath(kind))) {
        const QString field = FilesOf(kind).categoryField;
        list->Scan([&](const RecordView& record) { categories.append(record.Text(field)); });
    }
    return categories;
}

std::optional<QString> SkipReason(const BillRow& row)
{
    if (!row.readable)
        return QStringLiteral("无法识别的行");
    if (row.status.contains(u"关闭"))
        return QStringLiteral("交易关闭");
    if (row.status.contains(u"退款"))
        return QStringLiteral("退款");
    if (row.direction == Direction::Neutral)
        return QStringLiteral("不计收支");
    return std::nullopt;
}

QString KindName(LedgerKind kind)
{
    return kind == LedgerKind::Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

} // namespace

QString PreviewRow::FateText() const
{
    switch (fate) {
    case Fate::Import:
        return QStringLiteral("导入");
    case Fate::AlreadyImported:
        return QStringLiteral("已导入过");
    case Fate::Skip:
        break;
    }
    if (!row.readable)
        return QStringLiteral("跳过：%1（第 %2 行）").arg(skipReason).arg(row.line);
    return QStringLiteral("跳过：") + skipReason;
}

QString NoteOf(const BillRow& row)
{
    const auto shown = [](const QString& part) { return !part.isEmpty() && part != u"/"; };
    QString note = shown(row.counterpart) ? row.counterpart : QString();
    if (shown(row.goods))
        note = note.isEmpty() ? row.goods : note + QStringLiteral(" · ") + row.goods;
    note = PlainText(std::move(note));
    if (note.size() > kMaxNoteLength)
        note = CutText(note, kMaxNoteLength - 1).toString() + u'…';
    return note;
}

void ImportPreview::SetCategory(size_t rowIndex, const QString& category)
{
    PreviewRow& chosen = rows[rowIndex];
    if (!chosen.kind)
        return;
    for (PreviewRow& other : rows)
        if (&other != &chosen && other.kind == chosen.kind && other.row.counterpart == chosen.row.counterpart &&
            other.category == other.suggestedCategory)
            other.category = category;
    chosen.category = category;
}

ImportPreview BuildPreview(RecordStore& store, std::vector<Bill> bills)
{
    ImportPreview preview;
    for (const LedgerKind kind : kLedgerKinds)
        preview.categories[size_t(kind)] = ReadCategoryList(store, kind);
    preview.rules = CategoryRules::Load(store);
    ImportLog log = ImportLog::Load(store);
    preview.bills = std::move(bills);

    preview.person = Persons().first();
    for (const Bill& bill : preview.bills) {
        const QString remembered = preview.rules.PersonFor(bill.account);
        if (Persons().contains(remembered)) {
            preview.person = remembered;
            break;
        }
    }

    size_t total = 0;
    for (const Bill& bill : preview.bills)
        total += bill.rows.size();
    preview.rows.reserve(total);
    for (size_t b = 0; b < preview.bills.size(); ++b) {
        const Bill& bill = preview.bills[b];
        for (const BillRow& row : bill.rows) {
            PreviewRow p;
            p.bill = b;
            p.row = row;
            p.note = NoteOf(row);
            if (const std::optional<QString> reason = SkipReason(row)) {
                p.fate = Fate::Skip;
                p.skipReason = *reason;
            } else {
                p.kind = row.direction == Direction::Income ? LedgerKind::Income : LedgerKind::Expense;
                p.category = p.suggestedCategory =
                    preview.rules.CategoryFor(row, *p.kind, preview.CategoriesOf(*p.kind));
                // The same transaction twice (two bills chosen that overlap) goes in once.
                const LogKey key = ImportLog::Key(bill.source, row);
                p.fate = log.Contains(key) ? Fate::AlreadyImported : Fate::Import;
                p.ticked = p.fate == Fate::Import;
                log.Add(key);
            }
            preview.rows.push_back(std::move(p));
        }
    }
    return preview;
}

PreviewTotals PreviewTotalsOf(const ImportPreview& preview)
{
    PreviewTotals totals;
    for (const PreviewRow& row : preview.rows) {
        if (row.fate == Fate::AlreadyImported) {
            ++totals.alreadyImported;
        } else if (row.fate == Fate::Skip) {
            ++totals.skipped;
        } else if (!row.ticked) {
            ++totals.unticked;
        } else {
            ++totals.count[size_t(*row.kind)];
            totals.cents[size_t(*row.kind)] += row.row.cents;
        }
    }
    return totals;
}

QString CentsText(qint64 cents)
{
    BillRow row;
    row.cents = cents;
    return row.AmountText();
}

QString TotalsText(const PreviewTotals& totals)
{
    QStringList parts;
    for (const LedgerKind kind : kLedgerKinds)
        parts << QStringLiteral("%1：导入 %2 笔，共 %3 元")
                     .arg(KindName(kind))
                     .arg(totals.count[size_t(kind)])
                     .arg(CentsText(totals.cents[size_t(kind)]));
    parts << QStringLiteral("已导入过 %1 笔").arg(totals.alreadyImported)
          << QStringLiteral("跳过 %1 笔").arg(totals.skipped);
    if (totals.unticked > 0)
        parts << QStringLiteral("不导入 %1 笔").arg(totals.unticked);
    return parts.join(QStringLiteral("；"));
}

bool ImportOutcome::Succeeded() const
{
    return error.isEmpty() && std::all_of(ledgers.cbegin(), ledgers.cend(),
                                          [](const LedgerOutcome& l) { return !l.attempted || l.written; });
}

QString ImportOutcome::Message() const
{
    if (!error.isEmpty())
        return error;
    QStringList lines;
    QStringList added;
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerOutcome& ledger = ledgers[size_t(kind)];
        if (ledger.attempted && !ledger.written)
            lines << QStringLiteral("%1账本写入失败，其中的记录一笔也没有写入。").arg(KindName(kind));
        else
            added << QStringLiteral("%1账本新增 %2 笔").arg(KindName(kind)).arg(ledger.count);
    }
    lines.prepend(
        QStringLiteral("导入完成：%1，未导入 %2 笔。").arg(added.join(QStringLiteral("，"))).arg(notImported));
    if (!rulesSaved)
        lines << QStringLiteral("记住的分类和人员没能保存。");
    return lines.join(u'\n');
}

ImportOutcome RunImport(RecordStore& store, const ImportPreview& preview, const QDate& today)
{
    ImportOutcome outcome;
    store.CloseAll();
    if (!EnsureImportFile(ImportLogPath(), ImportLogLayout())) {
        outcome.error = QStringLiteral("无法创建导入记录文件 %1，什么也没有写入。").arg(ImportLogPath());
        return outcome;
    }
    std::array<std::vector<FieldValues>, 2> records;
    std::array<std::vector<FieldValues>, 2> entries;
    std::array<std::vector<LogKey>, 2> keys;
    CategoryRules rules = preview.rules;
    for (const PreviewRow& row : preview.rows) {
        if (!row.WillImport()) {
            ++outcome.notImported;
            continue;
        }
        const size_t kind = size_t(*row.kind);
        const Bill& bill = preview.bills[row.bill];
        records[kind].push_back(
            LedgerRecord{row.row.Amount(), row.row.date, preview.person, row.category, row.note}.Values());
        entries[kind].push_back(ImportLog::Entry(bill.source, row.row, *row.kind, today));
        keys[kind].push_back(ImportLog::Key(bill.source, row.row));
        if (row.category != row.suggestedCategory)
            rules.RememberCategory(row.row.counterpart, *row.kind, row.category);
    }
    for (const LedgerKind kind : kLedgerKinds) {
        LedgerOutcome& ledger = outcome.ledgers[size_t(kind)];
        const size_t k = size_t(kind);
        if (records[k].empty())
            continue;
        ledger.attempted = true;
        // Under the write lock of the ledger and the log, the rows another import put in since
        // the preview are left out, so that two imports of one bill at once import it once.
        qint64 importedMeanwhile = 0;
        const auto decide = [&](const RecordTable& logNow) -> Outcome<RecordStore::Batch> {
            const ImportLog log = ImportLog::Of(logNow);
            RecordStore::Batch batch;
            importedMeanwhile = 0;
            for (size_t i = 0; i < records[k].size(); ++i) {
                if (log.Contains(keys[k][i])) {
                    ++importedMeanwhile;
                    continue;
                }
                batch.records.push_back(records[k][i]);
                batch.companionRecords.push_back(entries[k][i]);
            }
            return batch;
        };
        ledger.written = bool(store.AppendDecided(LedgerPath(kind), ImportLogPath(), decide));
        outcome.notImported += importedMeanwhile;
        if (ledger.written)
            ledger.count = qint64(records[k].size()) - importedMeanwhile;
        else
            outcome.notImported += qint64(records[k].size()) - importedMeanwhile;
    }
    for (const Bill& bill : preview.bills)
        rules.RememberPerson(bill.account, preview.person);
    outcome.rulesSaved = rules.Save(store);
    return outcome;
}
