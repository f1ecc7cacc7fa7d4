#pragma once

#include <QString>

// Why a data file cannot serve as a record file, told for the user ("是文件夹"), or empty when
// nothing is wrong with it that can be seen without opening it: missing, not a regular file
// (a folder, a FIFO, a device), empty or unreadable. Never opens the file, so never blocks.
QString DataFileProblem(const QString& path);
