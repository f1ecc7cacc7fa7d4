#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "bills/bill.h"
#include "bills/category_rules.h"
#include "store/change_set.h"
#include "store/ledger_files.h"

class RecordStore;

// Repeated: the payment stands earlier in this bill, or in another bill chosen with it; it goes
// in once.
enum class Fate { Import, AlreadyImported, Repeated, Skip };

// What one bill row becomes: the record it would add and whether it is added.
struct PreviewRow {
    size_t bill = 0; // index into ImportPreview::bills
    BillRow row;
    Fate fate = Fate::Skip;
    QString skipReason;         // 不计收支, 交易关闭, a date out of range or 无法识别的行, for Fate::Skip
    QString alreadyImportedWhy; // when and where it went in
    QString repeatOf;           // 与 <file> 第 N 行重复, for a row another chosen bill holds first
    std::optional<LedgerKind> kind; // the ledger of an income or expense row
    QString category;
    QString suggestedCategory; // what the rules gave, to tell a choice of the user
    QString note;
    // A refund (退款 in its status, not a payment): it goes into the expense ledger as a
    // negative amount, so that it lowers the expense it refunds in its month and category.
    bool refund = false;
    // Rows to import start ticked; a row imported before starts unticked and may be ticked by
    // hand to import it once more; other rows cannot be ticked.
    bool ticked = false;

    // 导入, 已导入过, 本账单内重复, 与 <file> 第 N 行重复, or 跳过：reason (with the line for an unreadable row).
    QString FateText() const;
    bool Tickable() const { return fate == Fate::Import || fate == Fate::AlreadyImported; }
    bool WillImport() const { return Tickable() && ticked; }
    // The amount the record gets: the bill's, below 0 for a refund.
    qint64 Cents() const { return refund ? -row.cents : row.cents; }
    double Amount() const { return double(Cents()) / 100.0; }
    QString AmountText() const;
};

struct ImportPreview {
    std::vector<Bill> bills;
    std::vector<PreviewRow> rows;
    std::array<QStringList, 2> categories; // the current lists, by LedgerKind
    CategoryRules rules;
    QString person; // whose bills: remembered for their accounts, else the first member

    const QStringList& CategoriesOf(LedgerKind kind) const { return categories[size_t(kind)]; }
    // Sets a row's category; rows of the same counterpart and ledger that still hold what the
    // rules gave follow it, as they will in later imports.
    void SetCategory(size_t rowIndex, const QString& category);
};

struct PreviewTotals {
    std::array<qint64, 2> count{};  // rows to import, by LedgerKind
    std::array<qint64, 2> cents{};  // their sum
    qint64 alreadyImported = 0;     // and left unticked
    qint64 importedAgain = 0;       // rows imported before, ticked to go in once more (also in count)
    qint64 skipped = 0;             // rows skipped for a reason
    qint64 repeatedInBill = 0;      // a row its bill lists twice, after the first
    qint64 repeatedAcrossBills = 0; // a row another chosen bill holds first
    qint64 unticked = 0;            // rows to import that the user unticked
};
PreviewTotals PreviewTotalsOf(const ImportPreview& preview);
// "收入：导入 2 笔，共 3000.00 元；…", as the preview shows above its table.
QString TotalsText(const PreviewTotals& totals);
// 12345 cents → "123.45".
QString CentsText(qint64 cents);

// Reads the category lists, the rules and the log as they are now and decides every row's fate
// and category; the store's open file and current record stay as they are. Bills hold payments
// of this century up to today's: a row dated before 2000 or after tomorrow is skipped.
ImportPreview BuildPreview(RecordStore& store, const QDate& today, std::vector<Bill> bills);

// The note a record gets: counterpart and goods joined by " · ", as plain text (PlainText),
// cut to kMaxNoteLength without parting a surrogate pair.
inline constexpr qsizetype kMaxNoteLength = 60;
QString NoteOf(const BillRow& row);

struct LedgerOutcome {
    bool attempted = false; // some row was to go into this ledger
    bool written = false;
    qint64 count = 0;
    QString reason; // why it was not written, for a tool to say
};
// What an import wrote; a ledger that refused its rows leaves the other one written.
struct ImportMade {
    std::array<LedgerOutcome, 2> ledgers; // by LedgerKind
    qint64 notImported = 0;               // skipped, already imported, repeated, unticked, or in a ledger that failed
    bool rulesSaved = true;
    // What went into the ledgers and the import log, as applied: its inverse takes it back.
    ChangeSet applied;

    // Every ledger took its rows.
    bool Succeeded() const;
    // The one message after an import: what went into each ledger, what was skipped, what failed.
    QString Message() const;
};

// Appends the ticked rows to their ledgers, each ledger with its log entries in one durable
// transaction; under its write lock, rows the log holds by then (another import of the same
// bill meanwhile) are left out and counted as not imported. Then remembers the categories chosen and the person for the
// bills' accounts. Fails, writing nothing, when the import log cannot be made.
Outcome<ImportMade> RunImport(RecordStore& store, const ImportPreview& preview, const QDate& today);
