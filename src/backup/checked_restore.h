#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>

#include "backup/record_file_check.h"

// A restore in two steps, so that the user can see what a backup holds before anything changes.
//
// Prepare copies the four files of a backup (a folder or a .zip) into hidden files beside the
// data files and checks every copy; it changes no data file and never writes to the backup.
// Commit takes an exclusive lock on each current data file (failing, with nothing changed,
// while another program uses one), keeps the current files in backup/恢复前-YYYYMMDD-HHMMSS,
// then renames each synced copy into its place and syncs the folder. A rename replaces the
// file, so every open connection, and the store's kept image, sees a different file.
class PreparedRestore final {
public:
    static std::unique_ptr<PreparedRestore> Prepare(const QString& base, const QString& source, QString* error);
    ~PreparedRestore();
    PreparedRestore(const PreparedRestore&) = delete;
    PreparedRestore& operator=(const PreparedRestore&) = delete;

    // What the backup holds, in the order of DataFiles().
    const std::array<FileSummary, 4>& Contents() const { return contents_; }
    // On success `keptFolder` names the folder that holds the replaced files.
    bool Commit(const QDateTime& now, QString* keptFolder, QString* error);

private:
    explicit PreparedRestore(QString base);
    void RemoveCopies();

    QString base_;
    std::array<QString, 4> copies_;
    std::array<FileSummary, 4> contents_{};
    bool committed_ = false;
};
