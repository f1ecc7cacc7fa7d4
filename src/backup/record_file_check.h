#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "base/outcome.h"
#include "store/data_file_list.h"

// What a sound copy of a data file holds.
struct FileSummary {
    qint64 records = 0;
    QDate firstDate; // ledgers only: the earliest and latest record dates
    QDate lastDate;
};

// Checks a copy of a data file before it is trusted: SQLite finds it sound (PRAGMA
// integrity_check), it holds our table and nothing that runs code (no trigger or view), the
// record store opens it (header, application id, format version, layout) and its fields are
// exactly those of `file`. Gives what it holds, or the reason it cannot be trusted.
// Never writes to the file.
Outcome<FileSummary> CheckDataFileCopy(const QString& path, const DataFile& file);
