#pragma once

#include <QString>

#include <vector>

#include "store/data_file_list.h"
#include "store/field_value.h"

// One table of the family server: a data file of the base directory, under the file's name
// without ".edb", with the file's fields as its columns after our four bookkeeping columns.
struct ServerTable {
    QString name;     // table name, e.g. 收入数据库
    QString fileName; // the data file in data/, e.g. 收入数据库.edb
    Layout layout;
    bool mayBeMissing = false; // base directories laid out before the import lack its two files
};

// The data files of a family (DataFiles(), in its order), as push and pull take them.
const std::vector<ServerTable>& ServerTables();
const ServerTable& ServerTableOf(DataFileUse use, LedgerKind kind = LedgerKind::Income);

// Where everything of ours lives on the server.
inline constexpr char16_t kServerSchema[] = u"qinghe";
// The version of the schema this program builds and accepts.
inline constexpr int kServerSchemaVersion = 3;
// The channel every transaction's changes are announced on, once; the payload is the name of
// the first table it changed. A notice only says "read the change log".
inline constexpr char16_t kChangeChannel[] = u"qinghe_changes";

// Bookkeeping columns of every record table, before the fields.
inline constexpr char16_t kIdColumn[] = u"id";
inline constexpr char16_t kVersionColumn[] = u"version";
inline constexpr char16_t kChangedByColumn[] = u"changed_by";
inline constexpr char16_t kChangedAtColumn[] = u"changed_at";

// The import log's columns that identify one imported transaction: unique on the server.
QStringList ImportLogKeyColumns();
// The budget file's columns of one budget (月份, 类别): unique on the server.
QStringList BudgetKeyColumns();
// The occurrence log's key (编号, 记账日期) among the recurring file's rows that are not rules,
// and the 种类 of a rule: an occurrence is booked once however many computers offer it.
QStringList OccurrenceKeyColumns();
QString RecurringKindColumn();
// The phone service's entry id (编号): unique on the server, so that two services on two
// computers cannot book one entry twice.
QStringList PhoneEntryKeyColumns();
QString RecurringRuleKind();

// "qinghe"."收入数据库": a table name quoted for SQL text (our own constant names only).
QString QualifiedTable(const QString& table);
QString QuotedName(const QString& name);
// numeric(19,4), date or text: the server type of a field.
QString ServerTypeOf(FieldType type);
