/*
 * Chooses the writer by the path's suffix and takes one export from start to end: begin, write,
 * commit. Each early return leaves the target uncommitted, so its destructor removes the temporary
 * file.
 */
#include "find/export_file.h"

#include <QDir>
#include <QFileInfo>

#include "find/csv_writer.h"
#include "find/export_target.h"
#include "find/xlsx_writer.h"

ExportFormat FormatOfPath(const QString& path)
{
    // Only the last suffix counts: a.csv.XLSX is xlsx.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    return ExportFormat::Unknown;
}

Outcome<ExportMade> ExportRows(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    ExportTarget target(path);
    const ExportFormat format = FormatOfPath(path);
    // Refused before Begin, so that no temporary file is created for an unknown suffix.
    if (format == ExportFormat::Unknown)
        return target.Failure(QStringLiteral("只能导出为 .csv 或 .xlsx 文件"));
    if (const Outcome<> begun = target.Begin(); !begun)
        return FailureReason{begun.Reason()};
    ExportMade made;
    if (format == ExportFormat::Csv) {
        if (const Outcome<> written = WriteCsv(data, rows, target); !written)
            return FailureReason{written.Reason()};
    } else {
        const Outcome<qint64> written = WriteXlsx(data, rows, target);
        if (!written)
            return FailureReason{written.Reason()};
        // Stays 0 for CSV, where nothing is cut.
        made.cutCells = *written;
    }
    if (const Outcome<> committed = target.Commit(); !committed)
        return FailureReason{committed.Reason()};
    return made;
}

QString ExportedText(const ExportMade& made, qsizetype rows, const QString& path)
{
    // The path is filled in last, so a %1 within a file name is not taken for a placeholder.
    QString text = QStringLiteral("已导出 %1 条记录到 %2").arg(rows).arg(QDir::toNativeSeparators(path));
    if (made.cutCells > 0)
        text += QStringLiteral("；%1 个单元格的文字超过了一格能容纳的 32767 个字符，已截断").arg(made.cutCells);
    return text;
}
