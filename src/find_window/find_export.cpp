/*
 * Leads the user through an export: a chooser gives the path, an existing file is replaced only
 * after a question, and the outcome is told in a message. An empty path or a refused replacement
 * ends it silently, before anything is written.
 */
#include "find_window/find_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "base/dialog_folders.h"
#include "find/export_file.h"
#include "screen/dialogs.h"

ExportPathChooser FileDialogPathChooser()
{
    return [](QWidget* parent) {
        const QString csv = QStringLiteral("CSV 文件 (*.csv)");
        const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
        QString filter = xlsx;
        // The dialog's own overwrite question is off because the ending may still be added below;
        // ExportWithQuestions asks about the final path instead.
        QString path = QFileDialog::getSaveFileName(
            parent, QStringLiteral("导出记录"),
            QDir(DialogFolder(FolderPurpose::Export)).filePath(QStringLiteral("青禾账本.xlsx")),
            xlsx + QStringLiteral(";;") + csv, &filter, QFileDialog::DontConfirmOverwrite);
        RememberDialogFolder(FolderPurpose::Export, path);
        // A recognised ending wins over the filter; otherwise the filter chosen in the dialog,
        // written back into `filter`, decides which ending is added.
        if (!path.isEmpty() && FormatOfPath(path) == ExportFormat::Unknown)
            path += filter == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        return path;
    };
}

void ExportWithQuestions(QWidget* parent, Dialogs& dialogs, const ExportPathChooser& choosePath, const FindData& data,
                         const std::vector<RowRef>& rows)
{
    const QString path = choosePath(parent);
    if (path.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path) && !dialogs.AskBeforeDestroying(QStringLiteral("%1 已存在，要替换它吗？").arg(shown)))
        return;
    const Outcome<ExportMade> made = ExportRows(data, rows, path);
    if (!made) {
        dialogs.Tell(made.Reason(), MessageIcon::Error);
        return;
    }
    dialogs.Tell(ExportedText(*made, qsizetype(rows.size()), path), MessageIcon::Information);
}
