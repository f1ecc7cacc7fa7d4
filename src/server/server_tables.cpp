/*
 * Derives the server's tables and key columns from the list of data files, so names and layouts
 * are not repeated here. The list is built once, on first use, and ServerTableOf indexes it by
 * DataFileIndex, which requires it to keep the order of DataFiles(). Key columns are picked by
 * position in a layout, so reordering a file's fields changes the keys.
 */
#include "server/server_tables.h"

#include <QStringList>

#include "store/data_file_list.h"

const std::vector<ServerTable>& ServerTables()
{
    static const std::vector<ServerTable> tables = [] {
        std::vector<ServerTable> list;
        for (const DataFile& file : DataFiles())
            list.push_back({file.name.chopped(QStringLiteral(".edb").size()), file.name, file.layout, !file.required});
        return list;
    }();
    return tables;
}

const ServerTable& ServerTableOf(DataFileUse use, LedgerKind kind) { return ServerTables()[DataFileIndex(use, kind)]; }

QStringList ImportLogKeyColumns()
{
    const Layout log = ServerTableOf(DataFileUse::ImportLog).layout;
    // 来源, 订单号, 交易时间, 金额, 收支: the same transaction as the import's own log key.
    return {log[0].name, log[1].name, log[2].name, log[3].name, log[4].name};
}

QStringList BudgetKeyColumns()
{
    // The key names field 1 before field 0, the reverse of the file's order.
    const Layout budget = ServerTableOf(DataFileUse::Budgets).layout;
    return {budget[1].name, budget[0].name};
}

QStringList OccurrenceKeyColumns()
{
    const Layout recurring = ServerTableOf(DataFileUse::Recurring).layout;
    return {recurring[1].name, recurring[12].name};
}

QString RecurringKindColumn() { return ServerTableOf(DataFileUse::Recurring).layout[0].name; }

QStringList PhoneEntryKeyColumns() { return {ServerTableOf(DataFileUse::PhoneEntries).layout[0].name}; }

QString RecurringRuleKind() { return QStringLiteral("规则"); }

QString QuotedName(const QString& name)
{
    // Doubling an inner quote keeps it part of the identifier: a"b becomes "a""b".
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
