#pragma once

#include <QString>
#include <QStringList>

// Why a data file cannot serve as a record file, told for the user ("是文件夹"), or empty when
// nothing is wrong with it that can be seen without opening it: missing, not a regular file
// (a folder, a FIFO, a device), empty or unreadable. Never opens the file, so never blocks.
QString DataFileProblem(const QString& path);

// For each data file at paths that cannot serve, a line for the status line that names it and
// why ("data/收入数据库.edb 是文件夹，无法读写").
QStringList DataFileProblems(const QStringList& paths);
