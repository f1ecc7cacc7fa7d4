#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

#include "backup/online_copy.h"
#include "backup/record_file_check.h"

// What a complete backup folder holds, in the order of DataFiles(): the state each data file
// had when it was copied (to tell later whether it changed) and what its copy holds.
struct BackupManifest {
    QDateTime made;
    std::array<FileState, 4> states{};
    std::array<FileSummary, 4> contents{};
};

// The manifest is the last file written into a backup folder before the folder gets its name.
QString ManifestName();
bool WriteManifest(const QString& folder, const BackupManifest& manifest, QString* error);
std::optional<BackupManifest> ReadManifest(const QString& folder);

// "收入 N 条，支出 M 条，收入项 K 个，支出项 L 个，日期 A 至 B" for the four files' contents.
QString ContentsText(const std::array<FileSummary, 4>& contents);
// The latest record date of either ledger (invalid when both are empty).
QDate LastRecordDate(const std::array<FileSummary, 4>& contents);
