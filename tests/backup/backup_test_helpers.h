#pragma once

#include <QByteArray>
#include <QString>

#include <map>

#include "support/full_disk.h"

// Every file under a folder (relative path → bytes), to show that nothing in it changed.
std::map<QString, QByteArray> FolderBytes(const QString& folder);
