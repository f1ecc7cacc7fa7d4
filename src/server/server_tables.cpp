#include "server/server_tables.h"

#include <QStringList>

#include "bills/import_files.h"
#include "store/ledger_files.h"

namespace {

QString WithoutSuffix(const QString& fileName) { return fileName.chopped(QStringLiteral(".edb").size()); }

ServerTable TableOf(const QString& fileName, const Layout& layout, bool mayBeMissing)
{
    return {WithoutSuffix(fileName), fileName, layout, mayBeMissing};
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

} // namespace

const std::vector<ServerTable>& ServerTables()
{
    static const std::vector<ServerTable> tables{
        TableOf(FilesOf(LedgerKind::Income).ledgerFile, LedgerLayout(LedgerKind::Income), false),
        TableOf(FilesOf(LedgerKind::Expense).ledgerFile, LedgerLayout(LedgerKind::Expense), false),
        TableOf(FilesOf(LedgerKind::Income).categoryFile, CategoryLayout(LedgerKind::Income), false),
        TableOf(FilesOf(LedgerKind::Expense).categoryFile, CategoryLayout(LedgerKind::Expense), false),
        TableOf(FileNameOf(ImportRulesPath()), ImportRulesLayout(), true),
        TableOf(FileNameOf(ImportLogPath()), ImportLogLayout(), true)};
    return tables;
}

const ServerTable& ServerTableOfFile(const QString& fileName)
{
    for (const ServerTable& table : ServerTables())
        if (table.fileName == fileName)
            return table;
    static const ServerTable none;
    return none;
}

QStringList ImportLogKeyColumns()
{
    const Layout log = ImportLogLayout();
    // 来源, 订单号, 交易时间, 金额, 收支: the same transaction as the import's own log key.
    return {log[0].name, log[1].name, log[2].name, log[3].name, log[4].name};
}

QString QuotedName(const QString& name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString QualifiedTable(const QString& table) { return QString::fromUtf16(kServerSchema) + u'.' + QuotedName(table); }

QString ServerTypeOf(FieldType type)
{
    switch (type) {
    case FieldType::Number:
        return QStringLiteral("numeric(19,4)");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Text:
        break;
    }
    return QStringLiteral("text");
}
