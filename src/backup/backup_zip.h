#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

#include "backup/backup_manifest.h"

// A requested backup as one .zip: the four data files and the manifest, at the top of the zip.
// The checked copies are made first (as for a folder), and the zip gets its name only when
// it is complete and on the disk.
std::optional<BackupManifest> WriteBackupZip(const QString& base, const QString& zipPath, const QDateTime& now,
                                             QString* error);

// Writes each data file's entry of the zip into the new file at the path given for it, in the
// order of DataFiles(). Entries are looked up by the data files' own names only, so no name in
// the zip ever becomes a path; other entries are ignored.
bool ExtractBackupZip(const QString& zipPath, const std::array<QString, 4>& targets, QString* error);
