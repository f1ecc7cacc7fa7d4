#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "backup/backup_manifest.h"
#include "base/outcome.h"

// Told after each step of a backup: how many of its steps are done, of how many.
using BackupProgress = std::function<void(int done, int total)>;

// Copies the data files of the base directory (those not made yet are left out) into the new folder `target` with the
// online backup, checks every copy and writes the manifest. All of it happens in a hidden
// folder beside `target` that gets the name `target` only when it is complete, so a folder by
// that name is never half written; on failure the hidden folder is removed and nothing else
// is touched. Gives the manifest, or the reason there is none. Setting `stop` ends it
// early, as a failure. `progress` is told after each data file is copied and checked.
Outcome<BackupManifest> WriteBackupFolder(const QString& base, const QString& target, const QDateTime& now,
                                          const std::atomic_bool* stop = nullptr, const BackupProgress& progress = {});

// The hidden name a backup folder has while it is written.
QString UnfinishedNameOf(const QString& target);
bool IsUnfinishedName(const QString& folderName);

// "青禾账本备份-YYYYMMDD-HHMM": the name a requested backup gets unless the user chooses another.
QString DefaultBackupName(const QDateTime& now);
