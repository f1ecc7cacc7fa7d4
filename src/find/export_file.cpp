/*
 * Picks the writer by the path's suffix, runs it between Begin and Commit of one ExportTarget, and
 * words the outcome for the user.
 */
#include "find/export_file.h"

#include <QDir>
#include <QFileInfo>

#include "find/csv_writer.h"
#include "find/export_target.h"
#include "find/xlsx_writer.h"

ExportFormat FormatOfPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    return ExportFormat::Unknown;
}

ExportResult ExportRows(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    ExportTarget target(path);
    const ExportFormat format = FormatOfPath(path);
    if (format == ExportFormat::Unknown) {
        target.Fail(QStringLiteral("只能导出为 .csv 或 .xlsx 文件"));
        return {target.Error()};
    }
    ExportResult result;
    // The order matters: Begin opens the file that the writers append to, and its failure skips
    // them.
    const bool written =
        target.Begin() &&
        (format == ExportFormat::Csv ? WriteCsv(data, rows, target) : WriteXlsx(data, rows, target, result.cutCells));
    // A failure returns only the message; any count of cut cells is dropped with the unfinished
    // file.
    if (!written || !target.Commit())
        return {target.Error()};
    return result;
}

QString ExportedText(const ExportResult& result, qsizetype rows, const QString& path)
{
    // The path is filled in last, so a %1 within it is not taken for a placeholder.
    QString text = QStringLiteral("已导出 %1 条记录到 %2").arg(rows).arg(QDir::toNativeSeparators(path));
    if (result.cutCells > 0)
        text += QStringLiteral("；%1 个单元格的文字超过了一格能容纳的 32767 个字符，已截断").arg(result.cutCells);
    return text;
}
