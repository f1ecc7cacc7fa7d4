/*
 * Gives tests a base directory of their own and fills or reads its ledger and category files
 * through RecordStore. The writers start from an emptied file and append in the order given,
 * ending the program if a step fails. The readers return an empty list when a file does not open,
 * so an empty result does not prove an empty file.
 */
#include "support/temp_base.h"

#include <QDir>
#include <QFile>

#include "store/record_store.h"
#include "tools/base_directory.h"

TempBaseDirectory::TempBaseDirectory()
{
    previous_ = QDir::currentPath();
    // A failed step skips those after it, so the current directory changes only once the layout is
    // complete.
    valid_ = dir_.isValid() && LayOutBaseDirectory(dir_.path()) && QDir::setCurrent(dir_.path());
}

// The old directory is restored before dir_ is destroyed and removes the folder.
TempBaseDirectory::~TempBaseDirectory() { QDir::setCurrent(previous_); }

namespace {
// Fixture set-up that cannot go on when a file could not be made or opened.
template <typename T> void Require(const Outcome<T>& done, const QString& path)
{
    if (!done)
        qFatal("%s: %s", qPrintable(path), qPrintable(done.Reason()));
}
} // namespace

void EmptyFile(const QString& path, const Layout& layout)
{
    // SQLite keeps its write-ahead log and shared index beside the database, and leftovers must
    // not meet the new file.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    Require(RecordStore::Create(path, layout), path);
}

void WriteLedger(LedgerKind kind, const std::vector<LedgerRecord>& records)
{
    EmptyFile(LedgerPath(kind), LedgerLayout(kind));
    RecordStore store;
    Require(store.Open(LedgerPath(kind)), LedgerPath(kind));
    for (const LedgerRecord& record : records)
        Require(store.Append(record.Values()), LedgerPath(kind));
}

std::vector<LedgerRecord> ReadLedger(LedgerKind kind)
{
    RecordStore store;
    std::vector<LedgerRecord> records;
    if (!store.Open(LedgerPath(kind)))
        return records;
    for (store.First(); !store.PastEnd(); store.Skip())
        records.push_back(LedgerRecord::Current(store, kind));
    return records;
}

void WriteCategories(LedgerKind kind, const QStringList& texts)
{
    EmptyFile(CategoryPath(kind), CategoryLayout(kind));
    RecordStore store;
    Require(store.Open(CategoryPath(kind)), CategoryPath(kind));
    for (const QString& text : texts)
        Require(store.Append({text}), CategoryPath(kind));
}

QStringList ReadCategories(LedgerKind kind)
{
    RecordStore store;
    QStringList texts;
    if (!store.Open(CategoryPath(kind)))
        return texts;
    for (store.First(); !store.PastEnd(); store.Skip())
        texts << AsText(store.Read(FilesOf(kind).categoryField));
    return texts;
}

LedgerRecord Record(double amount, QDate date, const QString& person, const QString& category, const QString& note)
{
    return {amount, date, person, category, note};
}
