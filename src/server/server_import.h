#pragma once

#include <QDate>

#include "base/outcome.h"
#include "bills/bill_import.h"
#include "server/pg_connection.h"

struct ServerImportMade {
    std::array<qint64, 2> added{}; // records added, by LedgerKind
    qint64 alreadyImported = 0;    // ticked rows another import brought in first
};

// Appends the preview's ticked rows to the server's ledgers with their log entries, all in one
// transaction. The log's unique key decides: a row whose transaction is in the log already
// (another computer imported it, perhaps at this very moment) is left out, so that concurrent
// imports of overlapping bills bring each row in once. The keys are taken in one order, so two
// imports never wait for each other in a circle.
Outcome<ServerImportMade> ImportToServer(PgConnection& connection, const ImportPreview& preview, const QDate& today);
