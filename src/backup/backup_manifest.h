#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "backup/online_copy.h"
#include "backup/record_file_check.h"
#include "base/outcome.h"

// What a backup holds, one entry per data file in the order of DataFiles(), empty for a data
// file the backup does not hold (one that was not made yet, or a backup from before it existed).
using HeldContents = std::vector<std::optional<FileSummary>>;

// What a complete backup folder holds: the state each data file had when it was copied (to tell
// later whether it changed) and what its copy holds.
struct BackupManifest {
    QDateTime made;
    std::vector<std::optional<FileState>> states = std::vector<std::optional<FileState>>(DataFiles().size());
    HeldContents contents = HeldContents(DataFiles().size());
};

// The manifest is the last file written into a backup folder before the folder gets its name.
QString ManifestName();
Outcome<> WriteManifest(const QString& folder, const BackupManifest& manifest);
std::optional<BackupManifest> ReadManifest(const QString& folder);

// "收入 N 条，支出 M 条，收入项 K 个，支出项 L 个，日期 A 至 B" for the ledgers' and category
// lists' contents.
QString ContentsText(const HeldContents& contents);
// The latest record date of either ledger (invalid when both are empty).
QDate LastRecordDate(const HeldContents& contents);
