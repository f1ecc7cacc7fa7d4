/*
 * Builds the text a user must agree to before a restore, from two lists in the order of
 * DataFiles(): slot i in either belongs to data file i. CurrentContents fills one by checking the
 * files in place; the caller supplies the other from the backup. RestoreQuestion pairs the slots,
 * one line per file.
 */
#include "backup/restore_question.h"

#include <QStringList>

#include "base/text_functions.h"
#include "store/data_file_list.h"

namespace {

QString Holding(const std::optional<FileSummary>& summary, bool ledger)
{
    // Told as unreadable rather than as a count of 0, so an empty file and a broken one look
    // different.
    if (!summary)
        return QStringLiteral("无法读取");
    if (!ledger)
        return QStringLiteral("%1 个").arg(CountText(summary->records));
    QString text = QStringLiteral("%1 条").arg(CountText(summary->records));
    if (summary->lastDate.isValid())
        text += QStringLiteral("（最后一笔 %1）").arg(DateText(summary->lastDate));
    return text;
}

// The short name the question gives a file: 收入 and 支出 for the ledgers, 收入项 and 支出项 for
// their categories, the description for the import's files.
QString ShortName(const DataFile& file)
{
    const QString kind = KindName(file.kind);
    switch (file.use) {
    case DataFileUse::Ledger:
        return kind;
    case DataFileUse::Categories:
        return kind + u'项';
    default:
        return file.description;
    }
}

} // namespace

// A file that fails its check leaves its slot empty and the reason is dropped; later files keep
// their index.
HeldContents CurrentContents(const QString& base)
{
    HeldContents contents(DataFiles().size());
    for (size_t i = 0; i < contents.size(); ++i) {
        const DataFile& file = DataFiles()[i];
        if (Outcome<FileSummary> checked = CheckDataFileCopy(DataFilePath(base, file), file))
            contents[i] = checked.Take();
    }
    return contents;
}

QString RestoreQuestion(const HeldContents& now, const HeldContents& backup)
{
    QStringList lines{QStringLiteral("恢复会用这个备份替换现有的数据：")};
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        const DataFile& file = DataFiles()[i];
        // The import's own files are told only when the backup holds them.
        if (!file.required && (i >= backup.size() || !backup[i]))
            continue;
        // A list shorter than DataFiles() counts as having no value past its end, for `now` below
        // as well.
        const std::optional<FileSummary> inBackup = i < backup.size() ? backup[i] : std::nullopt;
        lines << QStringLiteral("%1：现在 %2，备份里 %3")
                     .arg(ShortName(file), Holding(i < now.size() ? now[i] : std::nullopt, file.IsLedger()),
                          Holding(inBackup, file.IsLedger()));
    }
    lines << QString()
          << QStringLiteral("现有的数据会先保存到 backup 文件夹的“恢复前”备份里，再被这个备份替换。要恢复吗？");
    return lines.join(u'\n');
}
