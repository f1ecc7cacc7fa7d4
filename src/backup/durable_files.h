#pragma once

#include <QString>

#include "base/file_sync.h"

// File operations whose result is on the disk when they return.
// Renames within one file system, then syncs the folder that holds the new name.
bool RenameDurably(const QString& from, const QString& to);
// Copies a file that no program writes and syncs the copy: a backup, or a record file held
// under an exclusive lock (never a live one).
bool CopyQuietFile(const QString& from, const QString& to, QString* error);
// Removes a folder and everything in it; true when nothing of it is left.
bool RemoveFolder(const QString& path);
// The folder part of a path.
QString FolderOfPath(const QString& path);
