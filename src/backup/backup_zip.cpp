#include "backup/backup_zip.h"

#include <QFile>
#include <QFileInfo>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <unistd.h>

#include "backup/backup_folder.h"
#include "backup/durable_files.h"

namespace {

// Far above any household's ledger; a zip claiming more is not one of ours.
constexpr qint64 kLargestEntry = qint64(4) << 30;
constexpr qint64 kChunk = 1 << 20;

bool AddEntry(QuaZip& zip, const QString& path, const QString& name)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path)))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() || entry.write(chunk) != chunk.size())
            return false;
    }
    entry.close();
    return entry.getZipError() == ZIP_OK;
}

bool ExtractEntry(QuaZip& zip, const QString& target, QString* error)
{
    QuaZipFile entry(&zip);
    QFile out(target);
    if (!entry.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("备份压缩包已损坏");
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("无法写入 %1").arg(target);
        return false;
    }
    qint64 total = 0;
    while (!entry.atEnd()) {
        const QByteArray chunk = entry.read(kChunk);
        total += chunk.size();
        if (chunk.isEmpty() || total > kLargestEntry) {
            *error = QStringLiteral("备份压缩包已损坏");
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(target);
            return false;
        }
    }
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        *error = QStringLiteral("备份压缩包已损坏（校验不符）");
        return false;
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(target);
        return false;
    }
    return true;
}

} // namespace

std::optional<BackupManifest> WriteBackupZip(const QString& base, const QString& zipPath, const QDateTime& now,
                                             QString* error)
{
    if (QFileInfo::exists(zipPath)) {
        *error = QStringLiteral("%1 已存在").arg(zipPath);
        return std::nullopt;
    }
    const QString copies = UnfinishedNameOf(zipPath) + QStringLiteral("-files");
    RemoveFolder(copies);
    std::optional<BackupManifest> manifest = WriteBackupFolder(base, copies, now, error);
    if (!manifest)
        return std::nullopt;
    const QString unfinished = UnfinishedNameOf(zipPath);
    QFile::remove(unfinished);
    bool written = false;
    {
        QuaZip zip(unfinished);
        zip.setUtf8Enabled(true);
        written = zip.open(QuaZip::mdCreate);
        for (const DataFile& file : DataFiles())
            written = written && AddEntry(zip, copies + u'/' + file.name, file.name);
        written = written && AddEntry(zip, copies + u'/' + ManifestName(), ManifestName());
        if (zip.isOpen())
            zip.close();
        written = written && zip.getZipError() == ZIP_OK;
    }
    written = written && SyncFile(unfinished) && RenameDurably(unfinished, zipPath);
    RemoveFolder(copies);
    if (!written) {
        QFile::remove(unfinished);
        *error = QStringLiteral("无法写入 %1（没有权限或磁盘已满？）").arg(zipPath);
        return std::nullopt;
    }
    return manifest;
}

bool ExtractBackupZip(const QString& zipPath, const std::array<QString, 4>& targets, QString* error)
{
    QuaZip zip(zipPath);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("%1 不是可读的压缩包").arg(QFileInfo(zipPath).fileName());
        return false;
    }
    std::array<bool, 4> found{};
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            if (name != DataFiles()[i].name)
                continue;
            if (found[i]) {
                *error = QStringLiteral("压缩包里有两个 %1，不是青禾账本的备份").arg(name);
                return false;
            }
            found[i] = true;
            if (!ExtractEntry(zip, targets[i], error))
                return false;
        }
    }
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("备份压缩包已损坏");
        return false;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (!found[i]) {
            *error = QStringLiteral("压缩包里没有 %1，不是青禾账本的备份").arg(DataFiles()[i].name);
            return false;
        }
    }
    return true;
}
