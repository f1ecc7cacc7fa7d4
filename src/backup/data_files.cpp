/*
 * Defines which record files a backup covers and where the data and backup folders lie under the
 * base directory.
 */
#include "backup/data_files.h"

const std::array<DataFile, 4>& DataFiles()
{
    // Built once, on first use. The daily backup pairs manifest states with these entries by
    // index, so reordering them would compare the wrong files.
    static const std::array<DataFile, 4> files{
        DataFile{FilesOf(LedgerKind::Income).ledgerFile, LedgerLayout(LedgerKind::Income), true, LedgerKind::Income},
        DataFile{FilesOf(LedgerKind::Expense).ledgerFile, LedgerLayout(LedgerKind::Expense), true, LedgerKind::Expense},
        DataFile{FilesOf(LedgerKind::Income).categoryFile, CategoryLayout(LedgerKind::Income), false,
                 LedgerKind::Income},
        DataFile{FilesOf(LedgerKind::Expense).categoryFile, CategoryLayout(LedgerKind::Expense), false,
                 LedgerKind::Expense}};
    return files;
}

QString DataFolderOf(const QString& base) { return base + QStringLiteral("/data"); }

QString BackupFolderOf(const QString& base) { return base + QStringLiteral("/backup"); }
