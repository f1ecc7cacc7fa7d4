#pragma once

#include <QString>
#include <QTemporaryDir>

#include <vector>

#include "store/ledger_files.h"

// A freshly laid out base directory, made the current directory for the life of the object.
class TempBaseDirectory final {
public:
    TempBaseDirectory();
    ~TempBaseDirectory();
    TempBaseDirectory(const TempBaseDirectory&) = delete;
    TempBaseDirectory& operator=(const TempBaseDirectory&) = delete;

    QString Path() const { return dir_.path(); }
    QString File(const QString& relative) const { return dir_.filePath(relative); }
    bool valid() const { return valid_; }

private:
    QTemporaryDir dir_;
    QString previous_;
    bool valid_ = false;
};

// Ledger and category files read and written through the record store, as a second program would.
void WriteLedger(LedgerKind kind, const std::vector<LedgerRecord>& records);
std::vector<LedgerRecord> ReadLedger(LedgerKind kind);
void WriteCategories(LedgerKind kind, const QStringList& texts);
QStringList ReadCategories(LedgerKind kind);
// Replaces the file's content by empty records of the right layout.
void EmptyFile(const QString& path, const Layout& layout);

LedgerRecord Record(double amount, QDate date, const QString& person = QStringLiteral("爸爸"),
                    const QString& category = QStringLiteral("工资"), const QString& note = QString());
