#pragma once

#include <QDateTime>
#include <QString>

#include "base/outcome.h"

// Uploads the data files of the base directory into the family server in one transaction, one
// COPY per table: every record or none. Refuses a server that holds any record (of any table),
// and a data file that the store refuses. Gives the message for the user.
Outcome<QString> PushBaseDirectory(const QString& uri, const QString& base, const QString& password = QString());

// Writes the server's records, read in one snapshot with one binary COPY per table, to the base
// directory's data files in record order; rows that no data file may hold are skipped, each
// with its reason in the message. A data file that is already there is replaced only with
// force; without it nothing is written at all. The new files go in as a checked restore puts a
// backup's: under the write lock of every data file (refused while another program writes
// one), the replaced files kept in backup/拉取前-YYYYMMDD-HHMMSS, all renamed in under the
// restore's journal, leaving nothing else behind.
Outcome<QString> PullBaseDirectory(const QString& uri, const QString& base, bool force,
                                   const QDateTime& now = QDateTime::currentDateTime());
