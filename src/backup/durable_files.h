#pragma once

#include <QString>

#include "base/file_sync.h"
#include "base/outcome.h"

// File operations whose result is on the disk when they return.
// Renames within one file system, then syncs the folder that holds the new name.
bool RenameDurably(const QString& from, const QString& to);
// Copies the file open as `fd` (from its start, leaving the descriptor open) into the new file
// `to` and syncs the copy: a file held under a lock, which closing a descriptor would drop.
Outcome<> CopyOpenFile(int fd, const QString& to);
// Copies a file that no program writes and syncs the copy: a backup, or a record file held
// under an exclusive lock (never a live one).
Outcome<> CopyQuietFile(const QString& from, const QString& to);
// The largest data file a backup may bring in: far above any household's ledger, so a file
// claiming more is not one of ours and is refused before anything is written.
inline constexpr qint64 kLargestDataFile = qint64(512) << 20;
// Whether the folder's file system has room for `bytes` more, with a margin to spare.
bool HasRoomFor(const QString& folder, qint64 bytes);
// What stands at a path that should be a backup or a file in one, when it is not a regular file
// or folder: "是一个命名管道", "是一个设备" and so on; "不存在" when there is nothing.
QString WhatIsAt(const QString& path);
// Copies a data file out of a backup into the new file `to`: only a regular file of at most
// kLargestDataFile bytes that fits on the disk, checked on the opened file itself, and the copy
// stops as soon as it would exceed what the file claimed at the start. `name` names it in the
// reason of a failure.
Outcome<> CopyBackupFile(const QString& from, const QString& to, const QString& name);
// Folder operations on the path as given: a relative path stays relative to the working
// directory, whose own name may not be UTF-8 (the base directory "." of such a one).
// Makes the folder and its missing parents; true when it is a folder afterwards.
bool MakeFolders(const QString& path);
// Removes a folder and everything in it (never following a link out of it); true when nothing
// of it is left.
bool RemoveFolder(const QString& path);
// The folder part of a path ("." for a bare name), taken from the path as it is given.
QString FolderOfPath(const QString& path);
