#pragma once

#include <QString>
#include <QStringList>

// One run of a command-line program: its exit status (-1 when it crashed or did not end in
// two minutes) and what it printed.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

ToolRun RunTool(const QString& program, const QStringList& arguments);
