#pragma once

#include <QString>

#include "backup/backup_manifest.h"

// What the data files of a base directory hold now, in the order of DataFiles(); nothing for a
// file that is missing or does not read. Reads only.
HeldContents CurrentContents(const QString& base);

// The question before a restore: per file, the records now and in the backup, with each
// ledger's latest record date, so that the user sees what the restore will change.
QString RestoreQuestion(const HeldContents& now, const HeldContents& backup);
