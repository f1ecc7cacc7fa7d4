#pragma once

#include "base/outcome.h"

#include <QString>

// Keeps in the import log at `logPath` only the entries whose records are in the ledgers at the
// paths given: an entry names its ledger, the transaction's day and its amount, and each ledger
// record of that day and amount answers for one entry. Used when a backup without an import log
// replaces the ledgers, so that the rows of a bill imported after that backup can be imported
// again. Changes the file in one durable transaction; a failure, with the reason, when it
// could not.
Outcome<> TrimImportLog(const QString& logPath, const QString& incomeLedgerPath, const QString& expenseLedgerPath);
