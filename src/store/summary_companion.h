#pragma once

#include "base/outcome.h"
#include "store/ledger_summary.h"
#include "store/record_file.h"

#include <QString>

#include <optional>

// A ledger's summary kept in a companion file of its own (data/.sums/<ledger file>.sums), so
// that the first figures after start-up cost a check, not a read of every record. The companion
// names the ledger file it was made from by its identity and SQLite's file change counter, which
// every commit raises; it holds for that file only while both are the file's own now.

// What a companion is keyed on: the ledger file as it is now.
struct SummaryKey {
    FileIdentity identity;
    quint32 changeCounter = 0;
    friend bool operator==(const SummaryKey& a, const SummaryKey& b)
    {
        return a.identity == b.identity && a.changeCounter == b.changeCounter;
    }
};

// The key of the ledger file at path now; none when it is not a regular file with SQLite's header.
std::optional<SummaryKey> SummaryKeyOf(const QString& ledgerPath);

QString CompanionPath(const QString& ledgerPath);

// The summary a companion holds and the key it was made for; a reason when the companion is
// missing, damaged or holds anything but a summary in our form.
struct KeptSummary {
    SummaryKey key;
    LedgerSummary summary;
};
Outcome<KeptSummary> ReadCompanion(const QString& ledgerPath);

// Replaces the companion whole; refuses a summary whose sums are not exact (those come from a
// read of the records each time).
Outcome<> WriteCompanion(const QString& ledgerPath, const KeptSummary& kept);
