#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

// The --help of a program whose options a QCommandLineParser reads: "用法：PROGRAM [选项]" with
// the program's name only (never the path it was started by), its description, and the options
// with their descriptions in one column, lined up by the columns a terminal gives each character
// (a Chinese value name takes two).
QString OptionHelpText(const char* program, const QString& description, const QList<QCommandLineOption>& options);
