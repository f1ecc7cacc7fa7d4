#pragma once

#include <QString>

#include <vector>

#include "store/field_value.h"
#include "store/ledger_files.h"

// What a data file is for; the ledgers and category lists come in an income and an expense kind.
enum class DataFileUse { Ledger, Categories, ImportRules, ImportLog, Budgets, Recurring, Phones, PhoneEntries };

// One record file the program keeps in data/ of a base directory.
struct DataFile {
    QString name; // file name inside data/ and inside a backup
    Layout layout;
    DataFileUse use = DataFileUse::Ledger;
    LedgerKind kind = LedgerKind::Income; // ledgers and category lists only
    // Laid out with the base directory and held by every backup; the others are made when
    // first needed, so an older base directory or backup may lack them.
    bool required = true;
    QString description; // what it holds, in a few words for the user

    bool IsLedger() const { return use == DataFileUse::Ledger; }
};

// Every data file, in a fixed order: the income and the expense ledger, the income and the
// expense categories, the import's category rules and the import log, the budgets, the
// recurring entries' rules with their occurrence log, the paired phones and the ids of the
// entries they booked.
const std::vector<DataFile>& DataFiles();
// The position in DataFiles() of the file for that use (and kind, for ledgers and category lists).
size_t DataFileIndex(DataFileUse use, LedgerKind kind = LedgerKind::Income);

QString DataFolderOf(const QString& base);
QString BackupFolderOf(const QString& base);
QString DataFilePath(const QString& base, const DataFile& file);
