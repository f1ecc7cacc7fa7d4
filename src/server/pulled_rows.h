#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

#include "server/copy_format.h"
#include "server/server_tables.h"

// Rows put into the server by anyone are checked before they become records of a data file, as
// a bill's rows are: a ledger record needs an amount of whole fen above 0 and below 10^12, a
// date from 2000 to tomorrow, one of the family and a category of its ledger's list; every
// number must be finite and every date one the file can hold. A row that fails is skipped with
// its reason.
struct PulledTable {
    std::vector<FieldValues> records;
    QStringList skipped; // "收入数据库 第 7 行：金额 -5 不是正数"
};

// The table's rows (id first, then its fields as text) as records of its file. `categories`
// holds the texts of the ledger's category list (only read for a ledger).
PulledTable CheckedRecords(const ServerTable& table, const std::vector<CopiedRow>& rows, const QDate& today,
                           const QStringList& categories = {});
