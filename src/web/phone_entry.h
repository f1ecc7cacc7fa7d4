#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include "base/outcome.h"
#include "store/ledger_files.h"

// An entry as a phone sends it: its own id (a UUID the page gives it before the first try),
// the ledger and the record.
struct PhoneEntry {
    QString id;
    LedgerKind kind = LedgerKind::Expense;
    LedgerRecord record;
};

inline constexpr qsizetype kMaxCategoryLength = 40;
inline constexpr qsizetype kMaxNoteLength = 200;

// Reads an entry from the body of a request, with the rules of the ledger pages: an amount as
// the amount box takes it (twelve digits, two decimals, above zero), a date from 2000 to
// tomorrow, one of the family's members, a category of at most 40 characters and a note of at
// most 200. The reason, in Chinese, says what is wrong.
Outcome<PhoneEntry> ReadPhoneEntry(const QByteArray& body, const QDate& today);
