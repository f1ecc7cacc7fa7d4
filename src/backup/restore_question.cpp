#include "backup/restore_question.h"

#include <QStringList>

#include "backup/data_files.h"
#include "base/text_functions.h"

namespace {

QString Holding(const FileSummary& summary, bool ledger)
{
    if (!ledger)
        return QStringLiteral("%1 个").arg(summary.records);
    QString text = QStringLiteral("%1 条").arg(summary.records);
    if (summary.lastDate.isValid())
        text += QStringLiteral("（最后一笔 %1）").arg(DateText(summary.lastDate));
    return text;
}

} // namespace

std::array<std::optional<FileSummary>, 4> CurrentContents(const QString& base)
{
    std::array<std::optional<FileSummary>, 4> contents;
    for (size_t i = 0; i < contents.size(); ++i) {
        const DataFile& file = DataFiles()[i];
        QString ignored;
        contents[i] = CheckDataFileCopy(DataFolderOf(base) + u'/' + file.name, file, &ignored);
    }
    return contents;
}

QString RestoreQuestion(const std::array<std::optional<FileSummary>, 4>& now, const std::array<FileSummary, 4>& backup)
{
    static const std::array<QString, 4> kNames{QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("收入项"),
                                               QStringLiteral("支出项")};
    QStringList lines{QStringLiteral("恢复会用这个备份替换现有的数据：")};
    for (size_t i = 0; i < kNames.size(); ++i) {
        const bool ledger = DataFiles()[i].ledger;
        const QString current = now[i] ? Holding(*now[i], ledger) : QStringLiteral("无法读取");
        lines << QStringLiteral("%1：现在 %2，备份里 %3").arg(kNames[i], current, Holding(backup[i], ledger));
    }
    lines << QString()
          << QStringLiteral("现有的数据会先保存到 backup 文件夹的“恢复前”备份里，再被这个备份替换。要恢复吗？");
    return lines.join(u'\n');
}
