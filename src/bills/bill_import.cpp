/*
 * Turns parsed bills into a preview the user can adjust, then writes the ticked rows into the
 * income and expense ledgers. BuildPreview gives each bill row a fate, and where it isn't skipped
 * a ledger and category, from the category lists, the remembered rules and the import log.
 * SetCategory edits the result, PreviewTotalsOf and TotalsText sum it up, and RunImport takes it
 * as the plan to carry out. Preview and import build their log keys from the same stored row,
 * which is how a payment is recognised again. RunImport checks those keys once more, because the
 * log may have grown since the preview.
 */
#include "bills/bill_import.h"

#include <QFileInfo>
#include <QHash>

#include "bills/import_files.h"
#include "bills/import_log.h"
#include "bills/text_decoding.h"
#include "store/record_store.h"

namespace {

QStringList ReadCategoryList(RecordStore& store, LedgerKind kind)
{
    QStringList categories;
    // A list that can't be read gives no categories rather than an error, so the preview is still
    // built.
    if (const Outcome<RecordTable> list = SnapshotOf(store, CategoryPath(kind))) {
        const QString field = FilesOf(kind).categoryField;
        list->Scan([&](const RecordView& record) { categories.append(record.Text(field)); });
    }
    return categories;
}

// A refund row: 退款 in its status and not a payment. A payment whose status tells of its
// refund (已全额退款, 已退款(￥5.00)) went out as paid; its refund comes as a row of its own.
bool IsRefund(const BillRow& row) { return row.status.contains(u"退款") && row.direction != Direction::Expense; }

// A WeChat withdrawal (零钱提现) moves money between the holder's own accounts: only its fee
// is spent, so the row goes in as an expense of that fee.
BillRow SpentPart(const BillRow& row)
{
    // A withdrawal naming no fee comes back unchanged and, being neutral, is then skipped as 不计收支.
    if (row.classification != u"零钱提现" || row.direction != Direction::Neutral || row.feeCents <= 0)
        return row;
    BillRow fee = row;
    fee.direction = Direction::Expense;
    // The withdrawn sum is dropped here: 1000.00 taken out with a fee of 0.50 leaves cents at 50.
    fee.cents = row.feeCents;
    fee.goods = QStringLiteral("零钱提现服务费");
    return fee;
}

// Gives the first reason that applies, or nothing for a row that may go in; the order of the tests
// decides which reason the user sees.
std::optional<QString> SkipReason(const BillRow& row, const QDate& today)
{
    // Must come first: an unreadable row still has its default date, which the comparisons below
    // would judge as if it had been read.
    if (!row.readable)
        return QStringLiteral("无法识别的行");
    if (row.date < QDate(2000, 1, 1))
        return QStringLiteral("日期早于 2000 年");
    // One day of slack: with today at 10 May, a row of 11 May passes and one of 12 May is skipped.
    if (row.date > today.addDays(1))
        return QStringLiteral("日期晚于明天");
    if (row.status.contains(u"关闭"))
        return QStringLiteral("交易关闭");
    // A neutral row is kept only when it is a refund; BuildPreview then books it as a negative
    // expense.
    if (row.direction == Direction::Neutral && !IsRefund(row))
        return QStringLiteral("不计收支");
    return std::nullopt;
}

} // namespace

QString PreviewRow::FateText() const
{
    switch (fate) {
    case Fate::Import:
        return QStringLiteral("导入");
    case Fate::AlreadyImported:
        return QStringLiteral("已导入过");
    case Fate::Repeated:
        // An empty repeatOf marks a repeat within one bill; BuildPreview fills it only when the
        // first row stands in another bill.
        return repeatOf.isEmpty() ? QStringLiteral("本账单内重复") : repeatOf;
    case Fate::Skip:
        break;
    }
    if (!row.readable)
        return QStringLiteral("跳过：%1（第 %2 行）").arg(skipReason).arg(row.line);
    return QStringLiteral("跳过：") + skipReason;
}

QString PreviewRow::AmountText() const
{
    // A scratch row lends its formatting to the signed amount, so a refund of 500 cents shows as
    // "-5.00" while the bill's own row keeps 500.
    BillRow shown;
    shown.cents = Cents();
    return shown.AmountText();
}

QString NoteOf(const BillRow& row)
{
    // A lone "/" counts as blank, so counterpart "/" with goods "午餐" gives just "午餐", without a
    // separator.
    const auto shown = [](const QString& part) { return !part.isEmpty() && part != u"/"; };
    QString note = shown(row.counterpart) ? row.counterpart : QString();
    if (shown(row.goods))
        note = note.isEmpty() ? row.goods : note + QStringLiteral(" · ") + row.goods;
    // Made plain before it is measured, so the limit applies to the text that is stored.
    note = PlainText(std::move(note));
    if (note.size() > kMaxNoteLength)
        note = CutText(note, kMaxNoteLength - 1).toString() + u'…';
    return note;
}

void ImportPreview::SetCategory(size_t rowIndex, const QString& category)
{
    PreviewRow& chosen = rows[rowIndex];
    // A skipped row has no ledger and so no category to set. rowIndex itself is not checked and
    // must be below rows.size().
    if (!chosen.kind)
        return;
    // A row whose category already differs from its suggestion keeps it. suggestedCategory stays
    // untouched, so RunImport can still see that the category was changed.
    for (PreviewRow& other : rows)
        if (&other != &chosen && other.kind == chosen.kind && other.row.counterpart == chosen.row.counterpart &&
            other.category == other.suggestedCategory)
            other.category = category;
    chosen.category = category;
}

ImportPreview BuildPreview(RecordStore& store, const QDate& today, std::vector<Bill> bills)
{
    ImportPreview preview;
    for (const LedgerKind kind : kLedgerKinds)
        preview.categories[size_t(kind)] = ReadCategoryList(store, kind);
    preview.rules = CategoryRules::Load(store);
    const ImportLog log = ImportLog::Load(store);
    preview.bills = std::move(bills);

    // The fallback when no account is remembered; it needs at least one person in the list.
    preview.person = Persons().first();
    for (const Bill& bill : preview.bills) {
        const QString remembered = preview.rules.PersonFor(bill.account);
        // A remembered name counts only while it is still among the persons. The first bill with
        // such a name decides for the whole import.
        if (Persons().contains(remembered)) {
            preview.person = remembered;
            break;
        }
    }

    size_t total = 0;
    for (const Bill& bill : preview.bills)
        total += bill.rows.size();
    preview.rows.reserve(total);
    // Rows of the bills read before this one, by key: where each was first seen.
    QHash<LogKey, size_t> earlierBills;
    for (size_t b = 0; b < preview.bills.size(); ++b) {
        const Bill& bill = preview.bills[b];
        // Kept apart from earlierBills until the bill ends, so that a repeat inside this bill can
        // be told from an overlap with another one.
        QHash<LogKey, size_t> thisBill;
        for (const BillRow& read : bill.rows) {
            // Done before the key is made and stored in the preview, so RunImport, working from
            // the stored row, arrives at the same key.
            const BillRow row = SpentPart(read);
            PreviewRow p;
            p.bill = b;
            p.row = row;
            p.note = NoteOf(row);
            if (const std::optional<QString> reason = SkipReason(row, today)) {
                p.fate = Fate::Skip;
                p.skipReason = *reason;
                preview.rows.push_back(std::move(p));
                continue;
            }
            p.refund = IsRefund(row);
            // A refund goes to the expense ledger even when the bill calls it income. The category
            // lookup below depends on this choice.
            p.kind = row.direction == Direction::Income && !p.refund ? LedgerKind::Income : LedgerKind::Expense;
            p.category = p.suggestedCategory = preview.rules.CategoryFor(row, *p.kind, preview.CategoriesOf(*p.kind));
            const LogKey key = ImportLog::Key(bill.source, row);
            const auto earlier = earlierBills.constFind(key);
            // The log is asked first: a row imported before is reported as such even if it also
            // repeats, and so can still be ticked.
            if (const std::optional<LoggedImport> logged = log.Find(key)) {
                p.fate = Fate::AlreadyImported;
                p.alreadyImportedWhy = logged->Text();
            } else if (thisBill.contains(key)) {
                // The bill lists one payment twice: it goes in once.
                p.fate = Fate::Repeated;
            } else if (earlier != earlierBills.cend()) {
                // Two bills chosen that overlap: the transaction goes in once.
                const PreviewRow& first = preview.rows[*earlier];
                p.fate = Fate::Repeated;
                p.repeatOf = QStringLiteral("与 %1 第 %2 行重复")
                                 .arg(QFileInfo(preview.bills[first.bill].path).fileName())
                                 .arg(first.row.line);
            } else {
                p.fate = Fate::Import;
                p.ticked = true;
            }
            // Insert would replace the index held for a key, so only the first sighting is stored.
            // The size before push_back is the index this row is about to get.
            if (!thisBill.contains(key))
                thisBill.insert(key, preview.rows.size());
            preview.rows.push_back(std::move(p));
        }
        // Merged only now, and without replacing keys, so repeatOf names the earliest bill that
        // holds the payment.
        for (auto it = thisBill.cbegin(); it != thisBill.cend(); ++it)
            if (!earlierBills.contains(it.key()))
                earlierBills.insert(it.key(), it.value());
    }
    return preview;
}

// Each row falls into one branch; only importedAgain overlaps, as a part of count. Three new rows
// and one old one, all ticked, give a count of 4 and importedAgain 1.
PreviewTotals PreviewTotalsOf(const ImportPreview& preview)
{
    PreviewTotals totals;
    for (const PreviewRow& row : preview.rows) {
        if (row.fate == Fate::Skip) {
            ++totals.skipped;
        } else if (row.fate == Fate::Repeated) {
            ++(row.repeatOf.isEmpty() ? totals.repeatedInBill : totals.repeatedAcrossBills);
        } else if (!row.ticked) {
            ++(row.fate == Fate::AlreadyImported ? totals.alreadyImported : totals.unticked);
        } else {
            ++totals.count[size_t(*row.kind)];
            // Refunds lower the sum: expenses of 3000 and 1200 cents with a refund of 500 give
            // 3700.
            totals.cents[size_t(*row.kind)] += row.Cents();
            if (row.fate == Fate::AlreadyImported)
                ++totals.importedAgain;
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
    // The remaining figures are exceptions and are mentioned only when they occur.
    if (totals.repeatedInBill > 0)
        parts << QStringLiteral("本账单内重复 %1 笔").arg(totals.repeatedInBill);
    if (totals.repeatedAcrossBills > 0)
        parts << QStringLiteral("与其他账单重复 %1 笔").arg(totals.repeatedAcrossBills);
    if (totals.importedAgain > 0)
        parts << QStringLiteral("再次导入已导入过的 %1 笔").arg(totals.importedAgain);
    if (totals.unticked > 0)
        parts << QStringLiteral("不导入 %1 笔").arg(totals.unticked);
    return parts.join(QStringLiteral("；"));
}

bool ImportMade::Succeeded() const
{
    // A ledger for which no row was chosen counts as fine, so an import with nothing ticked
    // succeeds.
    return std::all_of(ledgers.cbegin(), ledgers.cend(),
                       [](const LedgerOutcome& l) { return !l.attempted || l.written; });
}

QString ImportMade::Message() const
{
    QStringList lines;
    QStringList added;
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerOutcome& ledger = ledgers[size_t(kind)];
        if (ledger.attempted && !ledger.written)
            lines << QStringLiteral("%1账本写入失败，其中的记录一笔也没有写入。").arg(KindName(kind));
        else
            added << QStringLiteral("%1账本新增 %2 笔").arg(KindName(kind)).arg(ledger.count);
    }
    // Put in front last, because the summary needs the outcome of both ledgers while failures must
    // stand below it.
    lines.prepend(
        QStringLiteral("导入完成：%1，未导入 %2 笔。").arg(added.join(QStringLiteral("，"))).arg(notImported));
    if (!rulesSaved)
        lines << QStringLiteral("记住的分类和人员没能保存。");
    return lines.join(u'\n');
}

Outcome<ImportMade> RunImport(RecordStore& store, const ImportPreview& preview, const QDate& today)
{
    ImportMade outcome;
    store.CloseAll();
    // The log must exist before any ledger is touched, since each transaction below names it
    // together with the ledger.
    if (!EnsureImportFile(ImportLogPath(), ImportLogLayout()))
        return FailureReason{QStringLiteral("无法创建导入记录文件 %1，什么也没有写入。").arg(ImportLogPath())};
    // records, entries and keys run in parallel: index i in all three stands for the same preview
    // row, so they must be filled together.
    std::array<std::vector<FieldValues>, 2> records;
    std::array<std::vector<FieldValues>, 2> entries;
    // The keys to look for again under the lock; none for a row imported again on purpose.
    std::array<std::vector<std::optional<LogKey>>, 2> keys;
    // A copy, as the preview is const; new choices are gathered in it and saved at the end.
    CategoryRules rules = preview.rules;
    for (const PreviewRow& row : preview.rows) {
        if (!row.WillImport()) {
            ++outcome.notImported;
            continue;
        }
        const size_t kind = size_t(*row.kind);
        const Bill& bill = preview.bills[row.bill];
        // The ledger record takes the signed amount, negative for a refund, while the log entry
        // and key take the bill's row as it stands.
        records[kind].push_back(
            LedgerRecord{row.Amount(), row.row.date, preview.person, row.category, row.note}.Values());
        entries[kind].push_back(ImportLog::Entry(bill.source, row.row, *row.kind, today));
        keys[kind].push_back(row.fate == Fate::Import ? std::optional(ImportLog::Key(bill.source, row.row))
                                                      : std::nullopt);
        // A suggestion left as it was teaches nothing new; only a differing category is remembered
        // for the counterpart.
        if (row.category != row.suggestedCategory)
            rules.RememberCategory(row.row.counterpart, *row.kind, row.category);
    }
    // Each ledger has its own transaction, so a failure in one neither stops nor undoes the other.
    for (const LedgerKind kind : kLedgerKinds) {
        LedgerOutcome& ledger = outcome.ledgers[size_t(kind)];
        const size_t k = size_t(kind);
        if (records[k].empty())
            continue;
        ledger.attempted = true;
        // Under the write lock of the ledger and the log, the rows another import put in since
        // the preview are left out, so that two imports of one bill at once import it once.
        qint64 importedMeanwhile = 0;
        const auto decide = [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
            // Read from the locked tables, not from the preview, so it includes what was logged
            // since the preview was built.
            const ImportLog log = ImportLog::Of(locked.at(ImportLogPath()));
            ChangeSet set;
            std::vector<RecordInsert>& ledgerInserts = set.File(LedgerPath(kind)).inserts;
            ledgerInserts.reserve(records[k].size());
            // Gathered apart and handed over after the loop, so the reference into set is no
            // longer used once a second file is added to it.
            std::vector<RecordInsert> logInserts;
            logInserts.reserve(records[k].size());
            // Reset inside the callback, so the count would stay right if it were run again.
            importedMeanwhile = 0;
            for (size_t i = 0; i < records[k].size(); ++i) {
                // A row without a key was ticked although already imported, so finding it in the
                // log must not hold it back.
                if (keys[k][i] && log.Find(*keys[k][i])) {
                    ++importedMeanwhile;
                    continue;
                }
                ledgerInserts.push_back({0, records[k][i]});
                logInserts.push_back({0, entries[k][i]});
            }
            set.File(ImportLogPath()).inserts = std::move(logInserts);
            return set;
        };
        Outcome<ChangeSet> applied = store.Apply({LedgerPath(kind), ImportLogPath()}, decide);
        ledger.written = applied.Done();
        if (!applied)
            ledger.reason = applied.Reason();
        // With 10 rows of which 2 came in meanwhile, success gives 8 written and 2 not imported;
        // failure adds the other 8, making 10 not imported.
        outcome.notImported += importedMeanwhile;
        if (ledger.written) {
            ledger.count = qint64(records[k].size()) - importedMeanwhile;
            // Only changes that were really written are collected, so undoing them never touches a
            // ledger that failed.
            outcome.applied.Add(*applied);
        } else {
            outcome.notImported += qint64(records[k].size()) - importedMeanwhile;
        }
    }
    for (const Bill& bill : preview.bills)
        rules.RememberPerson(bill.account, preview.person);
    // A failed save is only reported: the ledgers are already written by now, and the import
    // stands.
    outcome.rulesSaved = rules.Save(store);
    return outcome;
}
