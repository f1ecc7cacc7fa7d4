#pragma once

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

#include "base/outcome.h"
#include "server/server_tables.h"
#include "store/field_value.h"

// Rows put into the server by anyone are checked before they become records of a data file, as
// a bill's rows are: a ledger record needs an amount of whole fen above 0 and below 10^12, a
// date from 2000 to tomorrow, one of the family and a category of its ledger's list; every
// number must be finite and every date one the file can hold. A row that fails is skipped with
// its reason.
struct PulledTable {
    std::vector<FieldValues> records;
    QStringList skipped; // "收入数据库 第 7 行：金额 -5 不是正数"
};

// The table's rows of COPY (SELECT id, fields… ORDER BY id) TO STDOUT (FORMAT binary), read
// straight into records of its file; a failure when the data is damaged. `categories` holds the
// texts of the ledger's category list (only read for a ledger).
Outcome<PulledTable> CheckedRecords(const ServerTable& table, const QByteArray& copy, const QDate& today,
                                    const QSet<QString>& categories = {});
