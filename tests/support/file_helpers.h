#pragma once

#include <QByteArray>
#include <QString>

// Plain access to files behind the store's back, as another program or a damaged disk would.
QByteArray FileBytes(const QString& path);
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
// Runs SQL on the file through a connection of its own; true when every statement succeeded.
bool RunSql(const QString& path, const char* sql);
// The first line of PRAGMA integrity_check: "ok" for a sound file.
QString IntegrityCheck(const QString& path);
