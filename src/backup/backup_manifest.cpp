#include "backup/backup_manifest.h"

#include <QFile>

#include "backup/durable_files.h"
#include "base/text_functions.h"

namespace {

const QByteArray kFirstLine = QByteArrayLiteral("青禾账本备份清单 1");

QByteArray DateBytes(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate).toLatin1() : "-"; }

QDate DateFromBytes(const QByteArray& bytes) { return QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate); }

} // namespace

QString ManifestName() { return QStringLiteral("备份清单.txt"); }

bool WriteManifest(const QString& folder, const BackupManifest& manifest, QString* error)
{
    QByteArray text = kFirstLine + '\n' + manifest.made.toString(Qt::ISODate).toLatin1() + '\n';
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        const FileState& state = manifest.states[i];
        const FileSummary& contents = manifest.contents[i];
        text += DataFiles()[i].name.toUtf8() + '\t' + QByteArray::number(state.changeCounter) + '\t' +
                QByteArray::number(state.size) + '\t' + QByteArray::number(state.modifiedNs) + '\t' +
                QByteArray::number(contents.records) + '\t' + DateBytes(contents.firstDate) + '\t' +
                DateBytes(contents.lastDate) + '\n';
    }
    const QString path = folder + u'/' + ManifestName();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size() || !file.flush()) {
        *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(path);
        return false;
    }
    file.close();
    if (!SyncFile(path)) {
        *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    return true;
}

std::optional<BackupManifest> ReadManifest(const QString& folder)
{
    QFile file(folder + u'/' + ManifestName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 + qsizetype(DataFiles().size()) || lines[0] != kFirstLine)
        return std::nullopt;
    BackupManifest manifest;
    manifest.made = QDateTime::fromString(QString::fromLatin1(lines[1]), Qt::ISODate);
    if (!manifest.made.isValid())
        return std::nullopt;
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        const QList<QByteArray> fields = lines[qsizetype(i) + 2].split('\t');
        if (fields.size() != 7 || QString::fromUtf8(fields[0]) != DataFiles()[i].name)
            return std::nullopt;
        manifest.states[i] = {fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()};
        manifest.contents[i] = {fields[4].toLongLong(), DateFromBytes(fields[5]), DateFromBytes(fields[6])};
    }
    return manifest;
}

QString ContentsText(const std::array<FileSummary, 4>& contents)
{
    QDate first;
    for (size_t i = 0; i < 2; ++i)
        if (contents[i].firstDate.isValid() && (!first.isValid() || contents[i].firstDate < first))
            first = contents[i].firstDate;
    const QDate last = LastRecordDate(contents);
    QString text = QStringLiteral("收入 %1 条，支出 %2 条，收入项 %3 个，支出项 %4 个")
                       .arg(contents[0].records)
                       .arg(contents[1].records)
                       .arg(contents[2].records)
                       .arg(contents[3].records);
    if (first.isValid())
        text += QStringLiteral("，日期 %1 至 %2").arg(DateText(first), DateText(last));
    return text;
}

QDate LastRecordDate(const std::array<FileSummary, 4>& contents)
{
    QDate last;
    for (size_t i = 0; i < 2; ++i)
        if (contents[i].lastDate.isValid() && (!last.isValid() || contents[i].lastDate > last))
            last = contents[i].lastDate;
    return last;
}
