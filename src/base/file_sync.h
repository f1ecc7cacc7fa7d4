#pragma once

#include <QString>

// Makes what was written to a file, or to a folder's list of names, reach the disk.
bool SyncFile(const QString& path);
bool SyncFolder(const QString& path);
