#pragma once

#include <QString>

#include "server/server_connect.h"

// Uploads the data files of the base directory into the family server in one transaction:
// every record or none. Refuses a server that holds any record (of any table), and a data
// file that the store refuses.
ServerOutcome PushBaseDirectory(const QString& uri, const QString& base);

// Writes the server's records, read in one snapshot, to the base directory's data files in
// record order. A data file that is already there is replaced only with force; without it
// nothing is written at all. Each file is written beside its place and then renamed into it.
ServerOutcome PullBaseDirectory(const QString& uri, const QString& base, bool force);
