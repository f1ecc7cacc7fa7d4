#include "backup/backup_zip.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include "backup/backup_folder.h"
#include "backup/durable_files.h"

namespace {

// Far above any household's ledger; a zip claiming more is not one of ours.
constexpr qint64 kLargestEntry = qint64(4) << 30;
constexpr qint64 kChunk = 1 << 20;

// Bit 11 of a zip entry's flags: its name is UTF-8 (the data files have Chinese names).
constexpr uLong kUtf8Name = 1 << 11;

bool AddEntry(zipFile zip, const QString& path, const QString& name)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    zip_fileinfo info{};
    const QDateTime modified = QFileInfo(path).lastModified();
    info.tmz_date = {uInt(modified.time().second()), uInt(modified.time().minute()),    uInt(modified.time().hour()),
                     uInt(modified.date().day()),    uInt(modified.date().month() - 1), uInt(modified.date().year())};
    if (zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                kUtf8Name, 1) != ZIP_OK)
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        ok = !chunk.isEmpty() && zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool ExtractEntry(unzFile zip, const QString& target, QString* error)
{
    QFile out(target);
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        *error = QStringLiteral("备份压缩包已损坏");
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        unzCloseCurrentFile(zip);
        *error = QStringLiteral("无法写入 %1").arg(target);
        return false;
    }
    qint64 total = 0;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const int read = unzReadCurrentFile(zip, chunk.data(), unsigned(chunk.size()));
        if (read == 0)
            break;
        total += read;
        if (read < 0 || total > kLargestEntry) {
            unzCloseCurrentFile(zip);
            *error = QStringLiteral("备份压缩包已损坏");
            return false;
        }
        if (out.write(chunk.constData(), read) != read) {
            unzCloseCurrentFile(zip);
            *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(target);
            return false;
        }
    }
    // Closing the entry checks its checksum.
    if (unzCloseCurrentFile(zip) != UNZ_OK) {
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
    if (zipFile zip = zipOpen64(QFile::encodeName(unfinished).constData(), APPEND_STATUS_CREATE)) {
        written = true;
        for (const DataFile& file : DataFiles())
            written = written && AddEntry(zip, copies + u'/' + file.name, file.name);
        written = written && AddEntry(zip, copies + u'/' + ManifestName(), ManifestName());
        written = zipClose(zip, nullptr) == ZIP_OK && written;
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
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (!zip) {
        *error = QStringLiteral("%1 不是可读的压缩包").arg(QFileInfo(zipPath).fileName());
        return false;
    }
    // Entries are only ever matched against the data files' own names, so that no name from
    // inside an archive becomes a path.
    const auto extract = [&]() {
        std::array<bool, 4> found{};
        int rc = unzGoToFirstFile(zip);
        for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            char raw[1024] = {};
            if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
                break;
            const QString name = QString::fromUtf8(raw);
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
        if (rc != UNZ_END_OF_LIST_OF_FILE) {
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
    };
    const bool extracted = extract();
    unzClose(zip);
    return extracted;
}
