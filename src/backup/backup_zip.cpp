/*
 * Packs checked copies of the data files and their manifest into a zip, and unpacks the data files
 * of such a zip. Writing goes from a hidden folder of copies to a hidden archive, which is synced
 * and then renamed as the last step that can fail. Reading lists the entries first, chooses among
 * them, checks sizes and disk room, and only then extracts. The positions in the list belong to
 * the open archive, so listing, choosing and extracting share one handle.
 */
#include "backup/backup_zip.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include "backup/backup_folder.h"
#include "backup/durable_files.h"

namespace {

// 1048576 bytes are handled at a time in both directions, so memory use does not grow with the
// size of a data file.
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
    // The zip library counts months from 0, so March goes in as 2, while the year is given in
    // full.
    info.tmz_date = {uInt(modified.time().second()), uInt(modified.time().minute()),    uInt(modified.time().hour()),
                     uInt(modified.date().day()),    uInt(modified.date().month() - 1), uInt(modified.date().year())};
    // The negative window size asks for raw deflate data without a zlib header, as zip entries
    // hold it. The last argument turns on the zip64 form, needed for entries of 4 GiB or more.
    if (zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                kUtf8Name, 1) != ZIP_OK)
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        // An empty chunk before the end of the file means that reading failed; without this test
        // the loop would never end.
        ok = !chunk.isEmpty() && zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    // The close comes first in the condition so that the entry is closed even after a failed
    // write.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// Extracts the entry the caller has moved to. A failure part way leaves the begun target behind;
// PreparedRestore removes it together with its other copies.
Outcome<> ExtractEntry(unzFile zip, qint64 declared, const QString& name, const QString& target)
{
    QFile out(target);
    // The entry is opened before the target, so an entry that cannot be opened leaves no empty
    // file.
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return FailureReason{QStringLiteral("备份压缩包已损坏")};
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        unzCloseCurrentFile(zip);
        return FailureReason{QStringLiteral("无法写入 %1").arg(target)};
    }
    qint64 total = 0;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const int read = unzReadCurrentFile(zip, chunk.data(), unsigned(chunk.size()));
        if (read == 0)
            break;
        // The total is checked before the chunk is written. With 1500000 bytes declared, chunks of
        // 1048576 and 451424 pass, and a single byte more is refused without reaching the target.
        total += read;
        // An entry that inflates beyond what it declared is stopped at once.
        if (read < 0 || total > declared) {
            unzCloseCurrentFile(zip);
            return FailureReason{read < 0 ? QStringLiteral("备份压缩包已损坏")
                                          : QStringLiteral("压缩包里的 %1 比它声明的大小更大，压缩包已损坏").arg(name)};
        }
        if (out.write(chunk.constData(), read) != read) {
            unzCloseCurrentFile(zip);
            return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(target)};
        }
    }
    // Closing the entry checks its checksum.
    if (unzCloseCurrentFile(zip) != UNZ_OK) {
        return FailureReason{QStringLiteral("备份压缩包已损坏（校验不符）")};
    }
    // fsync covers only what the system has been given, so Qt's own buffer has to be flushed
    // first.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(target)};
    }
    return {};
}

struct ZipEntry {
    QString name;
    qint64 declared = 0;
    // Lets the extraction jump straight back to this entry without a second search by name.
    unz64_file_pos position{};
};

Outcome<std::vector<ZipEntry>> ListEntries(unzFile zip)
{
    std::vector<ZipEntry> entries;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char raw[1024] = {};
        ZipEntry entry;
        // The last byte of `raw` is never offered to the library, so a name of 1024 bytes or more
        // is cut but still ends in a zero. Breaking out here leaves rc at UNZ_OK, which the check
        // after the loop reports as damage.
        if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip, &entry.position) != UNZ_OK)
            break;
        entry.name = QString::fromUtf8(raw);
        entry.declared = qint64(info.uncompressed_size);
        // A name ending in a slash is a folder and has no contents to extract.
        if (!entry.name.endsWith(u'/'))
            entries.push_back(entry);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return FailureReason{QStringLiteral("备份压缩包已损坏")};
    return entries;
}

// Where the backup's files sit: at the top of the zip, or, for a backup folder zipped with its
// folder, inside that one top folder ("name/"). Any other layout keeps the top, and then lacks
// the files.
QString FolderOfFiles(const std::vector<ZipEntry>& entries)
{
    // One data file at the top settles it, whatever folders lie beside it.
    for (const ZipEntry& entry : entries)
        for (const DataFile& file : DataFiles())
            if (entry.name == file.name)
                return QString();
    QString top;
    for (const ZipEntry& entry : entries) {
        const qsizetype slash = entry.name.indexOf(u'/');
        const QString folder = slash > 0 ? entry.name.left(slash) : QString();
        // Entries "a/x" and "a/y" give "a/". A further "b/z", or a file "r" outside any folder,
        // gives the top instead.
        if (folder.isEmpty() || folder == u"." || folder == u".." || (!top.isEmpty() && folder != top))
            return QString();
        top = folder;
    }
    return top.isEmpty() ? QString() : top + u'/';
}

QString MissingFile(const std::vector<ZipEntry>& entries, const QString& name)
{
    QString text = QStringLiteral("压缩包里没有 %1，不是青禾账本的备份").arg(name);
    // Looks for the file at any depth, so the message can name the place where it does sit, such
    // as "a/b/" followed by the name.
    for (const ZipEntry& entry : entries)
        if (entry.name.endsWith(u'/' + name))
            return text + QStringLiteral("（%1 不在压缩包的顶层，也不在唯一的顶层文件夹里）").arg(entry.name);
    return text;
}

} // namespace

Outcome<BackupManifest> WriteBackupZip(const QString& base, const QString& zipPath, const QDateTime& now,
                                       const std::atomic_bool* stop, const BackupProgress& progress)
{
    if (QFileInfo::exists(zipPath))
        return FailureReason{QStringLiteral("%1 已存在").arg(zipPath)};
    // The ending keeps the folder of copies apart from the hidden archive, which has the
    // unfinished name itself.
    const QString copies = UnfinishedNameOf(zipPath) + QStringLiteral("-files");
    RemoveFolder(copies);
    // Each file is two steps: its checked copy, then its entry.
    int files = 0;
    const BackupProgress copied = [&](int done, int total) {
        // The number of files is known only from what WriteBackupFolder reports, and the second
        // half of the progress counts on from it. With 5 files the copies are told as 1 to 5 of 10
        // and the entries as 6 to 10 of 10.
        files = total;
        if (progress)
            progress(done, 2 * total);
    };
    Outcome<BackupManifest> manifest = WriteBackupFolder(base, copies, now, stop, copied);
    if (!manifest)
        return manifest;
    const QString unfinished = UnfinishedNameOf(zipPath);
    QFile::remove(unfinished);
    bool written = false;
    // If the archive cannot be created, `written` stays false and the common clean-up below still
    // runs.
    if (zipFile zip = zipOpen64(QFile::encodeName(unfinished).constData(), APPEND_STATUS_CREATE)) {
        written = true;
        int entries = 0;
        for (size_t i = 0; i < DataFiles().size(); ++i)
            if (manifest->contents[i]) {
                written = written && AddEntry(zip, copies + u'/' + DataFiles()[i].name, DataFiles()[i].name);
                if (written && progress)
                    progress(files + ++entries, 2 * files);
            }
        // The manifest goes in last and is not counted as a step.
        written = written && AddEntry(zip, copies + u'/' + ManifestName(), ManifestName());
        // zipClose writes the zip's central directory, without which the file is no readable
        // archive. It stands first so that the handle is also released after a failed entry.
        written = zipClose(zip, nullptr) == ZIP_OK && written;
    }
    // Read once, so that the decision and the reason given below agree even if the flag is set in
    // between.
    const bool stopped = stop && *stop;
    // The contents are synced before the rename, so that the final name cannot reach the disk
    // ahead of the bytes.
    written = written && !stopped && SyncFile(unfinished) && RenameDurably(unfinished, zipPath);
    RemoveFolder(copies);
    if (!written) {
        QFile::remove(unfinished);
        return FailureReason{stopped ? QStringLiteral("备份被中止")
                                     : QStringLiteral("无法写入 %1（没有权限或磁盘已满？）").arg(zipPath)};
    }
    return manifest;
}

// `targets` needs a path for each entry of DataFiles(), in that order, and no file may exist yet
// at a path that gets written. Files extracted before a later failure are left for the caller to
// remove.
Outcome<std::vector<bool>> ExtractBackupZip(const QString& zipPath, const std::vector<QString>& targets)
{
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (!zip)
        return FailureReason{QStringLiteral("%1 不是可读的压缩包").arg(QFileInfo(zipPath).fileName())};
    // Entries are only ever matched against the data files' own names, so that no name from
    // inside an archive becomes a path.
    const auto extract = [&]() -> Outcome<std::vector<bool>> {
        Outcome<std::vector<ZipEntry>> listed = ListEntries(zip);
        if (!listed)
            return FailureReason{listed.Reason()};
        const std::vector<ZipEntry>& entries = *listed;
        const QString folder = FolderOfFiles(entries);
        // These point into `entries`, which must not change from here on.
        std::vector<const ZipEntry*> chosen(DataFiles().size(), nullptr);
        qint64 needed = 0;
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            const QString& name = DataFiles()[i].name;
            for (const ZipEntry& entry : entries) {
                if (entry.name != folder + name)
                    continue;
                // The search goes on after a match to find a second entry of the same name,
                // because nothing tells which of the two is meant.
                if (chosen[i]) {
                    return FailureReason{QStringLiteral("压缩包里有两个 %1，不是青禾账本的备份").arg(name)};
                }
                if (entry.declared > kLargestDataFile) {
                    // The shift turns bytes into whole MiB, rounded down: 3500000 bytes are shown
                    // as 3.
                    return FailureReason{QStringLiteral("压缩包里的 %1 解压后有 %2 MB，大得不像青禾账本的数据文件")
                                             .arg(name)
                                             .arg(entry.declared >> 20)};
                }
                chosen[i] = &entry;
                needed += entry.declared;
            }
            if (!chosen[i] && DataFiles()[i].required) {
                return FailureReason{MissingFile(entries, name)};
            }
        }
        // Only the first target's folder is asked, so the targets have to lie on the same disk.
        if (!targets.empty() && !HasRoomFor(FolderOfPath(targets.front()), needed)) {
            return FailureReason{
                QStringLiteral("磁盘空间不足，放不下备份里的文件（解压后共 %1 MB）").arg(needed >> 20)};
        }
        std::vector<bool> found(DataFiles().size(), false);
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            if (!chosen[i])
                continue;
            unz64_file_pos position = chosen[i]->position;
            if (unzGoToFilePos64(zip, &position) != UNZ_OK) {
                return FailureReason{QStringLiteral("备份压缩包已损坏")};
            }
            if (const Outcome<> written = ExtractEntry(zip, chosen[i]->declared, DataFiles()[i].name, targets[i]);
                !written)
                return FailureReason{written.Reason()};
            found[i] = true;
        }
        return found;
    };
    // All steps run inside the lambda, so each of its early returns still passes the one unzClose.
    Outcome<std::vector<bool>> extracted = extract();
    unzClose(zip);
    return extracted;
}
