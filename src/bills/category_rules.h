#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

#include "bills/bill.h"
#include "store/ledger_files.h"

class RecordStore;

// Which category a bill row gets, in this order: the user's remembered choice for its
// counterpart, a keyword of the counterpart or goods text, the bill's own classification, and
// finally the fallback. A category not in the current list falls back to 其他支出 / 其他收入
// when the list has it, else to the list's last item ("" for an empty list).
class CategoryRules final {
public:
    // The remembered choices of the rules file; none when it is missing or unreadable.
    static CategoryRules Load(RecordStore& store);

    QString CategoryFor(const BillRow& row, LedgerKind kind, const QStringList& categories) const;
    // The person remembered for a bill account, or "".
    QString PersonFor(const QString& account) const { return persons_.value(account); }
    QString RememberedCategory(const QString& counterpart, LedgerKind kind) const;

    void RememberCategory(const QString& counterpart, LedgerKind kind, const QString& category);
    void RememberPerson(const QString& account, const QString& person);
    // Appends the choices remembered since Load to the rules file (created when missing).
    bool Save(RecordStore& store);

private:
    std::array<QHash<QString, QString>, 2> categories_; // by LedgerKind: counterpart → category
    QHash<QString, QString> persons_;                   // account → person
    QList<FieldValues> unsaved_;
};

// The category the bill's own classification or its texts suggest, before the list is consulted.
QString BuiltInCategory(const QString& classification, LedgerKind kind);
QString KeywordCategory(const QString& text, LedgerKind kind);
// The category itself when the list has it, else the fallback described above.
QString FitToList(const QString& category, LedgerKind kind, const QStringList& categories);
