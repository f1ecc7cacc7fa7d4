/*
 * Writes and reads the small text list that goes with a copied set of data files, and words its
 * contents for the user. The list is a marker line, the time it was made, then a tab-separated
 * line of seven fields for each data file held; writer and reader must agree on this layout, so a
 * change to one needs the same change in the other. In memory the entries follow the order of
 * DataFiles(), but the text goes by file name, so the order of its lines does not matter.
 */
#include "backup/backup_manifest.h"

#include <QFile>

#include "backup/durable_files.h"
#include "base/text_functions.h"

namespace {

// Compared as a whole on reading, so changing any byte of it makes ReadManifest refuse the lists
// already written.
const QByteArray kFirstLine = QByteArrayLiteral("青禾账本备份清单 1");

// The "-" does not parse as a date, so DateFromBytes turns it back into an invalid date and the
// missing date of an empty file survives the round trip.
QByteArray DateBytes(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate).toLatin1() : "-"; }

QDate DateFromBytes(const QByteArray& bytes) { return QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate); }

} // namespace

QString ManifestName() { return QStringLiteral("备份清单.txt"); }

Outcome<> WriteManifest(const QString& folder, const BackupManifest& manifest)
{
    QByteArray text = kFirstLine + '\n' + manifest.made.toString(Qt::ISODate).toLatin1() + '\n';
    for (size_t i = 0; i < DataFiles().size(); ++i) {
        // A line needs both halves. A file with only a state or only contents is left out and
        // reads back as not held.
        if (!manifest.states[i] || !manifest.contents[i])
            continue;
        const FileState& state = *manifest.states[i];
        const FileSummary& contents = *manifest.contents[i];
        text += DataFiles()[i].name.toUtf8() + '\t' + QByteArray::number(state.changeCounter) + '\t' +
                QByteArray::number(state.size) + '\t' + QByteArray::number(state.modifiedNs) + '\t' +
                QByteArray::number(contents.records) + '\t' + DateBytes(contents.firstDate) + '\t' +
                DateBytes(contents.lastDate) + '\n';
    }
    const QString path = folder + u'/' + ManifestName();
    QFile file(path);
    // NewOnly makes an existing list an error instead of overwriting it. QFile buffers what it is
    // given, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size() || !file.flush())
        return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(path)};
    file.close();
    if (!SyncFile(path))
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    return {};
}

std::optional<BackupManifest> ReadManifest(const QString& folder)
{
    QFile file(folder + u'/' + ManifestName());
    // The cap of 65536 bytes keeps readAll from loading some large file that happens to have this
    // name.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 || lines[0] != kFirstLine)
        return std::nullopt;
    BackupManifest manifest;
    // ISODate carries no milliseconds, so the time comes back cut to the whole second.
    manifest.made = QDateTime::fromString(QString::fromLatin1(lines[1]), Qt::ISODate);
    if (!manifest.made.isValid())
        return std::nullopt;
    // One line per data file the backup holds; a line of a file this program does not know
    // (written by a later version) is passed over.
    for (qsizetype line = 2; line < lines.size(); ++line) {
        const QList<QByteArray> fields = lines[line].split('\t');
        // The newline at the end of the text leaves an empty last piece, which has one field and
        // is skipped here.
        if (fields.size() != 7)
            continue;
        const QString name = QString::fromUtf8(fields[0]);
        for (size_t i = 0; i < DataFiles().size(); ++i) {
            if (DataFiles()[i].name != name)
                continue;
            // toLongLong gives 0 for text that is not a number. If a name occurs twice, the later
            // line wins.
            manifest.states[i] = FileState{fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()};
            manifest.contents[i] =
                FileSummary{fields[4].toLongLong(), DateFromBytes(fields[5]), DateFromBytes(fields[6])};
        }
    }
    for (size_t i = 0; i < DataFiles().size(); ++i)
        if (DataFiles()[i].required && !manifest.contents[i])
            return std::nullopt;
    return manifest;
}

namespace {

FileSummary Held(const HeldContents& contents, DataFileUse use, LedgerKind kind)
{
    const size_t index = DataFileIndex(use, kind);
    return index < contents.size() && contents[index] ? *contents[index] : FileSummary{};
}

} // namespace

QString ContentsText(const HeldContents& contents)
{
    QDate first;
    for (const LedgerKind kind : kLedgerKinds) {
        const QDate date = Held(contents, DataFileUse::Ledger, kind).firstDate;
        // The earlier of the valid dates wins: with ledgers starting on 2024-03-05 and 2024-01-10
        // the range starts on 2024-01-10. A ledger without a valid date has no say.
        if (date.isValid() && (!first.isValid() || date < first))
            first = date;
    }
    const QDate last = LastRecordDate(contents);
    QString text = QStringLiteral("收入 %1 条，支出 %2 条，收入项 %3 个，支出项 %4 个")
                       .arg(CountText(Held(contents, DataFileUse::Ledger, LedgerKind::Income).records))
                       .arg(CountText(Held(contents, DataFileUse::Ledger, LedgerKind::Expense).records))
                       .arg(CountText(Held(contents, DataFileUse::Categories, LedgerKind::Income).records))
                       .arg(CountText(Held(contents, DataFileUse::Categories, LedgerKind::Expense).records));
    if (first.isValid())
        text += QStringLiteral("，日期 %1 至 %2").arg(DateText(first), DateText(last));
    return text;
}

QDate LastRecordDate(const HeldContents& contents)
{
    QDate last;
    for (const LedgerKind kind : kLedgerKinds) {
        const QDate date = Held(contents, DataFileUse::Ledger, kind).lastDate;
        if (date.isValid() && (!last.isValid() || date > last))
            last = date;
    }
    return last;
}
