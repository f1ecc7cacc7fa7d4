#pragma once

#include "base/base_paths.h"
#include "store/field_value.h"
#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

enum class LedgerKind { Income, Expense };
constexpr std::array<LedgerKind, 2> kLedgerKinds{LedgerKind::Income, LedgerKind::Expense};

// The files and fields that differ between the income and the expense side.
struct LedgerFileNames {
    QString ledgerFile;
    QString categoryFile;
    QString categoryField;
    QString amountField;
    QString dateField;
    QString personField;
    QString categoryOfRecordField;
    QString noteField;
};

const LedgerFileNames& FilesOf(LedgerKind kind);

// The name of a kind in texts: 收入 or 支出.
QString KindName(LedgerKind kind);

// The three family members, in the order of person boxes, pictures and pie sectors.
const QStringList& Persons();

QString LedgerPath(LedgerKind kind);
QString CategoryPath(LedgerKind kind);

Layout LedgerLayout(LedgerKind kind);
Layout CategoryLayout(LedgerKind kind);

// The fields a ledger or category file must have, by its name; none for another file.
std::optional<Layout> ExpectedLayout(const QString& path);

// Closes every open record file, then opens the one at path; a ledger or category file by its
// name must have that file's fields.
Outcome<> OpenAlone(RecordStore& store, const QString& path);

// The records of the file at path as they are now, with the same checks, leaving the store's
// open file and current record as they are.
Outcome<RecordTable> SnapshotOf(RecordStore& store, const QString& path);

struct LedgerRecord {
    double amount = 0.0;
    QDate date;
    QString person;
    QString category;
    QString note;

    FieldValues Values() const;
    // The current record of the open ledger of the kind (empty values when there is none).
    static LedgerRecord Current(const RecordStore& store, LedgerKind kind);
    friend bool operator==(const LedgerRecord&, const LedgerRecord&) = default;
};

struct CategoryRecord {
    QString text;
    FieldValues Values() const { return {text}; }
};
