#include "bills/import_files.h"

#include <QFileInfo>

#include "store/ledger_files.h"
#include "store/record_store.h"

QString ImportRulesPath() { return DataPath(QStringLiteral("账单导入规则.edb")); }

QString ImportLogPath() { return DataPath(QStringLiteral("账单导入记录.edb")); }

Layout ImportRulesLayout()
{
    return {{QStringLiteral("规则"), FieldType::Text},
            {QStringLiteral("名称"), FieldType::Text},
            {QStringLiteral("收支"), FieldType::Text},
            {QStringLiteral("取值"), FieldType::Text}};
}

Layout ImportLogLayout()
{
    return {{QStringLiteral("来源"), FieldType::Text},     {QStringLiteral("订单号"), FieldType::Text},
            {QStringLiteral("交易时间"), FieldType::Text}, {QStringLiteral("金额"), FieldType::Number},
            {QStringLiteral("收支"), FieldType::Text},     {QStringLiteral("账本"), FieldType::Text},
            {QStringLiteral("导入日期"), FieldType::Date}};
}

bool EnsureImportFile(const QString& path, const Layout& layout)
{
    // Another program may create it at the same moment: then its file is the one to use.
    return QFileInfo::exists(path) || RecordStore::Create(path, layout) || QFileInfo::exists(path);
}
