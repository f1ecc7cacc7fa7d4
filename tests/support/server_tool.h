#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include "server/pg_connection.h"

// One run of qinghe-server (QINGHE_SERVER_TOOL) with its exit status and output.
struct ServerToolRun {
    int status = -1;
    QString out;
    QString err;
};

inline ServerToolRun RunServerTool(const QStringList& arguments,
                                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(QINGHE_SERVER_TOOL), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The first column of a query's rows as the server gives them back, read as the superuser.
inline QStringList ServerColumn(const QString& uri, const QString& sql, const PgValues& params = {})
{
    PgConnection connection(uri);
    const Outcome<PgResult> result = connection.Exec(sql, params);
    if (!result)
        return {QStringLiteral("ERROR: ") + result.Reason()};
    QStringList values;
    for (int row = 0; row < result->Rows(); ++row)
        values << (result->IsNull(row, 0) ? QStringLiteral("NULL") : result->Text(row, 0));
    return values;
}
