#include "bills/import_files.h"

#include <QFileInfo>

#include "store/data_file_list.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

const DataFile& ImportFile(DataFileUse use) { return DataFiles()[DataFileIndex(use)]; }

} // namespace

QString ImportRulesPath() { return DataPath(ImportFile(DataFileUse::ImportRules).name); }

QString ImportLogPath() { return DataPath(ImportFile(DataFileUse::ImportLog).name); }

Layout ImportRulesLayout() { return ImportFile(DataFileUse::ImportRules).layout; }

Layout ImportLogLayout() { return ImportFile(DataFileUse::ImportLog).layout; }

bool EnsureImportFile(const QString& path, const Layout& layout)
{
    // Another program may create it at the same moment: then its file is the one to use.
    return QFileInfo::exists(path) || RecordStore::Create(path, layout) || QFileInfo::exists(path);
}
