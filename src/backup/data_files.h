#pragma once

#include <QString>

#include <array>

#include "store/ledger_files.h"

// One of the four record files that make up a family's data, as a backup holds it.
struct DataFile {
    QString name; // file name inside data/ and inside a backup
    Layout layout;
    bool ledger = false;
    LedgerKind kind = LedgerKind::Income;
};

// Income ledger, expense ledger, income categories, expense categories.
const std::array<DataFile, 4>& DataFiles();

QString DataFolderOf(const QString& base);
QString BackupFolderOf(const QString& base);
