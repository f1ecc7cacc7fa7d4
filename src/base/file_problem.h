#pragma once

#include <QString>

// Why a data file cannot serve as a record file, told for the user ("是一个文件夹"), or empty
// when nothing is wrong with it that can be seen without opening it as a record file. Never
// blocks: a FIFO or a device is named, not opened.
QString DataFileProblem(const QString& path);
