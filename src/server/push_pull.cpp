/*
 * Copies a whole base directory to the family server or back. A push reads all files into memory,
 * then locks the tables, makes sure they are empty and streams the records in, within one
 * transaction. A pull reads all tables in one snapshot, checks their rows, writes complete new
 * files to a temporary folder and only then lets PreparedRestore put them in place. Both
 * directions work by index: position i must mean the same table in ServerTables(), DataFiles(),
 * the raw copies and the record lists.
 */
#include "server/push_pull.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <thread>

#include "backup/backup_manifest.h"
#include "backup/checked_restore.h"
#include "base/base_paths.h"
#include "server/copy_format.h"
#include "server/pulled_rows.h"
#include "server/server_connect.h"
#include "server/server_tables.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

// Skipped rows named in the message; the rest are counted.
constexpr qsizetype kNamedSkips = 20;

// The names stand in layout order, and COPY matches values to columns by position, so the rows
// must carry their fields in this same order.
QString FieldList(const Layout& layout)
{
    QStringList names;
    for (const Field& field : layout)
        names << QuotedName(field.name);
    return names.join(QStringLiteral(", "));
}

// The file's records, or nothing (and the reason) when the store refuses it; no records at all
// when the file is missing and may be.
Outcome<std::vector<FieldValues>> ReadFile(const ServerTable& table, const QString& base)
{
    const QString path = DataPath(table.fileName, base);
    if (!QFileInfo::exists(path)) {
        if (table.mayBeMissing)
            return std::vector<FieldValues>();
        return FailureReason{QStringLiteral("%1 不存在，什么也没有上传。").arg(path)};
    }
    RecordStore store;
    const Outcome<RecordTable> snapshot = store.Snapshot(path, table.layout);
    if (!snapshot)
        return FailureReason{QStringLiteral("无法读取 %1（%2），什么也没有上传。").arg(path, snapshot.Reason())};
    // Column by column: a column the store keeps on disk (the notes) is read in one pass.
    std::vector<FieldValues> records(size_t(snapshot->Count()), FieldValues(table.layout.size()));
    // Each pass fills one field of all records. The column is looked up by name, while the value
    // lands at the layout's position i.
    for (qsizetype i = 0; i < table.layout.size(); ++i)
        snapshot->ScanColumn(snapshot->ColumnOf(table.layout[i].name),
                             [&](qint64 index, const FieldValue& value) { records[size_t(index)][i] = value; });
    return records;
}

// Every file read, the income ledger on a thread of its own beside the rest.
Outcome<std::vector<std::vector<FieldValues>>> ReadFiles(const QString& base)
{
    const std::vector<ServerTable>& tables = ServerTables();
    // Sized before the thread starts and not resized afterwards, so the two threads write to
    // separate elements and need no lock.
    std::vector<Outcome<std::vector<FieldValues>>> read(tables.size(), std::vector<FieldValues>());
    const size_t income = DataFileIndex(DataFileUse::Ledger, LedgerKind::Income);
    std::thread incomeRead([&] { read[income] = ReadFile(tables[income], base); });
    for (size_t i = 0; i < tables.size(); ++i)
        if (i != income)
            read[i] = ReadFile(tables[i], base);
    // Must come before the results are looked at, and before any return: destroying a std::thread
    // that was not joined ends the program.
    incomeRead.join();
    std::vector<std::vector<FieldValues>> files;
    // Looked at in table order, so when several files fail, the reason given is that of the first
    // one in the table list.
    for (Outcome<std::vector<FieldValues>>& file : read) {
        if (!file)
            return FailureReason{file.Reason()};
        files.push_back(file.Take());
    }
    return files;
}

// The records in COPY's binary form, a piece of about a megabyte at a time; then nothing.
class CopyPieces final {
public:
    // Holds only a reference, so the records must outlive the upload; in PushBaseDirectory `files`
    // does.
    explicit CopyPieces(const std::vector<FieldValues>& records) : records_(records) {}
    QByteArray operator()()
    {
        constexpr qsizetype kPiece = 1 << 20;
        QByteArray piece;
        // The empty piece is what tells CopyIn that the data has ended.
        if (ended_)
            return piece;
        // True on the first call only: if there are records, the loop below takes at least one,
        // and if there are none, the trailer goes out and ended_ is set in this same call.
        if (next_ == 0)
            piece = CopyBinaryHeader();
        // The size is tested before a row is added, so a piece can exceed the limit by part of its
        // last row.
        while (next_ < records_.size() && piece.size() < kPiece)
            AppendCopyBinaryRow(piece, records_[next_++]);
        // The trailer travels in the same piece as the last row, so no separate call is needed for
        // it.
        if (next_ == records_.size()) {
            AppendCopyBinaryTrailer(piece);
            ended_ = true;
        }
        return piece;
    }

private:
    const std::vector<FieldValues>& records_;
    size_t next_ = 0;
    bool ended_ = false;
};

// Every new data file of a pull is made here, whole, before the restore puts it in place.
Outcome<> WriteNewDataFile(const QString& path, const Layout& layout, const std::vector<FieldValues>& records)
{
    if (const Outcome<> made = RecordStore::Create(path, layout); !made)
        return made;
    ChangeSet set;
    FileChanges& file = set.File(path);
    // All records go into one change set, so the store is asked to apply them once and not once
    // per record.
    for (const FieldValues& values : records)
        file.inserts.push_back({0, values});
    RecordStore store;
    if (const Outcome<ChangeSet> written = store.Apply(set); !written)
        return FailureReason{QStringLiteral("无法写入 %1（%2）").arg(path, written.Reason())};
    return {};
}

// The server's tables read in one snapshot, each row checked.
Outcome<std::vector<PulledTable>> ReadServer(PgConnection& connection, const QDate& today)
{
    // Under REPEATABLE READ all the COPY statements see the same state of the database, so ledger
    // rows and the categories they name belong together even while others write. By default each
    // statement would see its own, later state. The transaction is left to roll back, as it
    // changes nothing.
    PgTransaction snapshot(connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    if (!snapshot.Started())
        return FailureReason{
            QStringLiteral("无法读取家庭服务器（%1），没有写入任何文件。").arg(snapshot.Started().Reason())};
    std::vector<QByteArray> copies;
    for (const ServerTable& table : ServerTables()) {
        // CheckedRecords expects the id as the first column; sorting by it sets the order of the
        // records in the file.
        Outcome<QByteArray> data =
            connection.CopyOut(QStringLiteral("COPY (SELECT id, %1 FROM %2 ORDER BY id) TO STDOUT (FORMAT binary)")
                                   .arg(FieldList(table.layout), QualifiedTable(table.name)));
        if (!data)
            return FailureReason{
                QStringLiteral("无法读取家庭服务器的 %1（%2），没有写入任何文件。").arg(table.name, data.Reason())};
        copies.push_back(data.Take());
    }
    std::vector<PulledTable> tables(copies.size());
    const auto check = [&](size_t index, const QSet<QString>& categories) -> Outcome<> {
        Outcome<PulledTable> checked = CheckedRecords(ServerTables()[index], copies[index], today, categories);
        if (!checked)
            return FailureReason{QStringLiteral("无法读取家庭服务器的 %1（%2），没有写入任何文件。")
                                     .arg(ServerTables()[index].name, checked.Reason())};
        tables[index] = checked.Take();
        // Frees the raw bytes once they are decoded, so that they do not stay in memory beside the
        // records. The vector keeps its length, which the loop below counts on.
        copies[index].clear();
        return {};
    };
    // Categories first, so that each ledger record is checked against its ledger's list.
    std::array<QSet<QString>, 2> categories;
    for (const LedgerKind kind : kLedgerKinds) {
        const size_t index = DataFileIndex(DataFileUse::Categories, kind);
        if (const Outcome<> checked = check(index, {}); !checked)
            return FailureReason{checked.Reason()};
        // Only categories that passed the check count; a ledger row naming one that was skipped is
        // skipped as well.
        for (const FieldValues& record : tables[index].records)
            if (const QString* text = std::get_if<QString>(&record[0]))
                categories[size_t(kind)].insert(*text);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        const DataFile& file = DataFiles()[i];
        // Already checked above, and their raw bytes are gone, so a second check would have
        // nothing to read.
        if (file.use == DataFileUse::Categories)
            continue;
        if (const Outcome<> checked =
                check(i, file.use == DataFileUse::Ledger ? categories[size_t(file.kind)] : QSet<QString>());
            !checked)
            return FailureReason{checked.Reason()};
    }
    return tables;
}

// The restore keeps the files it replaced under its own name; a pull names them for what it
// did, and keeps no folder when there was nothing to replace.
QString NameKeptFolder(const QString& kept)
{
    QDir folder(kept);
    // A folder with the manifest as its only file means that no data file was replaced. It is
    // removed, and the empty result keeps it out of the message.
    if (folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{ManifestName()}) {
        folder.removeRecursively();
        return QString();
    }
    QString name = QFileInfo(kept).fileName();
    // Exchanges the part before the first dash and keeps the rest: "before-20240510-093000" would
    // become "拉取前-20240510-093000".
    name.replace(0, name.indexOf(u'-'), QStringLiteral("拉取前"));
    const QString pulled = QFileInfo(kept).dir().filePath(name);
    // If the rename fails, the old path is returned, so the message still points to where the
    // files are.
    return QDir().rename(kept, pulled) ? pulled : kept;
}

} // namespace

Outcome<QString> PushBaseDirectory(const QString& uri, const QString& base, const QString& password)
{
    // Read before connecting, so an unreadable file stops the push early and the table locks are
    // not held during disk reads.
    Outcome<std::vector<std::vector<FieldValues>>> read = ReadFiles(base);
    if (!read)
        return FailureReason{read.Reason()};
    const std::vector<std::vector<FieldValues>> files = read.Take();
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri, password);
    if (!connected)
        return FailureReason{connected.Reason()};
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const auto failed = [](const QString& what, const QString& reason) {
        return FailureReason{QStringLiteral("%1（%2），什么也没有上传。").arg(what, reason)};
    };
    // Each early return below destroys this and so rolls back the tables already loaded. It is
    // declared after `connection`, so it is destroyed first, while the connection still exists.
    PgTransaction transaction(*connection);
    QStringList tables;
    for (const ServerTable& table : ServerTables())
        tables << QualifiedTable(table.name);
    if (!transaction.Started())
        return failed(QStringLiteral("无法锁定家庭服务器的表"), transaction.Started().Reason());
    // EXCLUSIVE mode still lets others read but blocks their writes until the transaction ends.
    // Without it, a row could be added between the count and the COPY.
    if (const Outcome<PgResult> locked =
            connection->Exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", "))));
        !locked)
        return failed(QStringLiteral("无法锁定家庭服务器的表"), locked.Reason());
    for (const ServerTable& table : ServerTables()) {
        const Outcome<PgResult> count =
            connection->Exec(QStringLiteral("SELECT count(*) FROM %1").arg(QualifiedTable(table.name)));
        if (!count)
            return failed(QStringLiteral("无法读取 %1").arg(table.name), count.Reason());
        if (count->Number(0, 0) > 0)
            return FailureReason{QStringLiteral("家庭服务器上已经有记录（%1 有 %2 条），只能上传到空的数据库，"
                                                "什么也没有上传。")
                                     .arg(table.name)
                                     .arg(count->Number(0, 0))};
    }
    QStringList uploaded;
    for (size_t i = 0; i < files.size(); ++i) {
        const ServerTable& table = ServerTables()[i];
        // An empty file needs no COPY, but is still listed in the message with 0 records.
        if (!files[i].empty())
            if (const Outcome<> copied =
                    connection->CopyIn(QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                                           .arg(QualifiedTable(table.name), FieldList(table.layout)),
                                       CopyPieces(files[i]));
                !copied)
                return failed(QStringLiteral("无法上传 %1").arg(table.fileName), copied.Reason());
        uploaded << QStringLiteral("%1 %2 条").arg(table.name).arg(files[i].size());
    }
    if (const Outcome<> committed = transaction.Commit(); !committed)
        return failed(QStringLiteral("无法提交"), committed.Reason());
    return QStringLiteral("已上传到家庭服务器：%1。").arg(uploaded.join(QStringLiteral("，")));
}

// The steps run so that the existing data files stay untouched until the restore's Commit; what
// can go wrong with the server, the rows or the writing of new files shows up before that.
Outcome<QString> PullBaseDirectory(const QString& uri, const QString& base, bool force, const QDateTime& now)
{
    const QString folder = DataFolderOf(base);
    // One existing file is enough to refuse, and this is settled before any connection is made.
    if (!force)
        for (const ServerTable& table : ServerTables())
            if (QFileInfo::exists(DataPath(table.fileName, base)))
                return FailureReason{QStringLiteral("%1 已经存在，没有覆盖任何文件（要覆盖请加 --force）。")
                                         .arg(DataPath(table.fileName, base))};
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected)
        return FailureReason{connected.Reason()};
    // The same `now` sets the latest date a ledger row may have and is later given to the
    // restore's Commit.
    Outcome<std::vector<PulledTable>> read = ReadServer(**connected, now.date());
    if (!read)
        return FailureReason{read.Reason()};
    const std::vector<PulledTable> pulled = read.Take();
    // The new files are made aside, then put in place as a restore puts a backup's: checked,
    // under every data file's write lock, the replaced ones kept, all renamed in under a journal.
    QTemporaryDir staging;
    // The temporary folder is deleted when `staging` goes out of scope, on the failure paths too.
    if (!staging.isValid())
        return FailureReason{QStringLiteral("无法建立临时文件夹（%1），没有写入任何文件。").arg(staging.errorString())};
    const std::vector<ServerTable>& tables = ServerTables();
    QStringList counts;
    QStringList skipped;
    for (size_t i = 0; i < tables.size(); ++i) {
        // A table without records gets its file too, so the restore finds one for each table.
        if (const Outcome<> written = WriteNewDataFile(QDir(staging.path()).filePath(tables[i].fileName),
                                                       tables[i].layout, pulled[i].records);
            !written)
            return FailureReason{QStringLiteral("无法写入新文件（%1），没有改动任何数据文件。").arg(written.Reason())};
        counts << QStringLiteral("%1 %2 条").arg(tables[i].fileName).arg(pulled[i].records.size());
        skipped << pulled[i].skipped;
    }
    if (!QDir().mkpath(folder))
        return FailureReason{QStringLiteral("无法建立文件夹 %1，没有写入任何文件。").arg(folder)};
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(base, staging.path());
    if (!restore)
        return FailureReason{restore.Reason()};
    const Outcome<QString> committed = (*restore)->Commit(now);
    if (!committed)
        return FailureReason{committed.Reason()};
    // The new files are in place by now, so trouble with the kept folder's name no longer fails
    // the pull.
    const QString kept = NameKeptFolder(*committed);
    QString message = QStringLiteral("已从家庭服务器写入 %1：%2。").arg(folder, counts.join(QStringLiteral("，")));
    if (!kept.isEmpty())
        message += QStringLiteral("\n原来的文件留在 %1。").arg(kept);
    // With 23 skipped rows the message gives the total of 23, names the first 20 and ends by
    // saying that 3 more follow.
    if (!skipped.isEmpty()) {
        message += QStringLiteral("\n跳过 %1 行数据文件不能存的记录：\n").arg(skipped.size()) +
                   skipped.mid(0, kNamedSkips).join(u'\n');
        if (skipped.size() > kNamedSkips)
            message += QStringLiteral("\n……另有 %1 行").arg(skipped.size() - kNamedSkips);
    }
    return message;
}
