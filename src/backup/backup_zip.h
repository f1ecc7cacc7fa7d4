#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_manifest.h"
#include "base/outcome.h"

// A requested backup as one .zip: the data files and the manifest, at the top of the zip.
// The checked copies are made first (as for a folder), and the zip gets its name only when
// it is complete and on the disk. Setting `stop` ends it early, as a failure. `progress` is
// told after each file is copied and checked, and after each is put into the zip.
Outcome<BackupManifest> WriteBackupZip(const QString& base, const QString& zipPath, const QDateTime& now,
                                       const std::atomic_bool* stop = nullptr, const BackupProgress& progress = {});

// Writes each data file's entry of the zip into the new file at the path given for it, in the
// order of DataFiles(), and gives which of them the zip held; a zip without a required one
// is refused. The entries sit at the top of the zip or all inside one top folder. They are
// looked up by the data files' own names only, so no name in the zip ever becomes a path; other
// entries are ignored. An entry larger than a data file can be, or than the disk has room for,
// is refused before anything is written.
Outcome<std::vector<bool>> ExtractBackupZip(const QString& zipPath, const std::vector<QString>& targets);
