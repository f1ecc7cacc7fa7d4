#include "web/booking_notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Longer than any line can be (a note of 200 characters, each escaped as six bytes).
constexpr qint64 kLongestTail = 16 * 1024;
// How often a writer takes the lock again after the file was trimmed under it.
constexpr int kLockTries = 10;

std::optional<LedgerKind> KindOf(const QString& name)
{
    for (const LedgerKind kind : {LedgerKind::Income, LedgerKind::Expense})
        if (KindName(kind) == name)
            return kind;
    return std::nullopt;
}

QByteArray Line(const BookedEntry& entry, qint64 number)
{
    const QJsonObject object{{QStringLiteral("seq"), number},
                             {QStringLiteral("ledger"), KindName(entry.kind)},
                             {QStringLiteral("row"), entry.rowId},
                             {QStringLiteral("amount"), entry.record.amount},
                             {QStringLiteral("date"), entry.record.date.toString(Qt::ISODate)},
                             {QStringLiteral("person"), entry.record.person},
                             {QStringLiteral("category"), entry.record.category},
                             {QStringLiteral("note"), entry.record.note},
                             {QStringLiteral("phone"), entry.phone}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

qint64 NumberOf(const QJsonObject& line) { return line.value(QLatin1String("seq")).toInteger(); }

std::optional<BookedEntry> EntryOf(const QJsonObject& object)
{
    const std::optional<LedgerKind> kind = KindOf(object.value(QLatin1String("ledger")).toString());
    const qint64 row = object.value(QLatin1String("row")).toInteger();
    const QDate date = QDate::fromString(object.value(QLatin1String("date")).toString(), Qt::ISODate);
    if (!kind || row <= 0 || !date.isValid() || !object.value(QLatin1String("amount")).isDouble())
        return std::nullopt;
    return BookedEntry{
        *kind,
        row,
        {object.value(QLatin1String("amount")).toDouble(), date, object.value(QLatin1String("person")).toString(),
         object.value(QLatin1String("category")).toString(), object.value(QLatin1String("note")).toString()},
        object.value(QLatin1String("phone")).toString()};
}

bool SameFile(const QFile& open, const QString& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(open.handle(), &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The number of the next line: one above the last line's. A file begun afresh numbers from the
// clock's milliseconds, above the numbers of any earlier file while fewer than a thousand lines
// a second are told.
qint64 NextNumber(QFile& file)
{
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - kLongestTail);
    QList<QByteArray> lines;
    if (file.seek(from))
        lines = file.read(size - from).split('\n');
    // A tail read from within the file begins with a part of a line.
    for (qsizetype i = lines.size() - 1; i >= (from > 0 ? 1 : 0); --i)
        if (const qint64 number = NumberOf(QJsonDocument::fromJson(lines[i]).object()); number > 0)
            return number + 1;
    return QDateTime::currentMSecsSinceEpoch();
}

// The newest whole lines, at most kNoticesKept bytes, put in place of the file; the caller holds
// its lock, so the next writer finds the new file.
Outcome<> Trim(QFile& file, const QString& path)
{
    if (!file.seek(0))
        return FailureReason{QStringLiteral("无法读取 %1").arg(path)};
    const QByteArray bytes = file.readAll();
    const qsizetype start = bytes.indexOf('\n', std::max<qsizetype>(0, bytes.size() - kNoticesKept - 1)) + 1;
    QSaveFile kept(path);
    if (!kept.open(QIODevice::WriteOnly) || kept.write(bytes.mid(start)) != bytes.size() - start || !kept.commit())
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    return {};
}

} // namespace

QString BookingNoticesPath(const QString& base) { return base + QStringLiteral("/web/手机记账通知.jsonl"); }

Outcome<> TellBooked(const std::vector<BookedEntry>& entries, const QString& base)
{
    if (entries.empty())
        return {};
    const QString path = BookingNoticesPath(base);
    QDir().mkpath(QFileInfo(path).path());
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered) ||
            ::flock(file.handle(), LOCK_EX) != 0)
            return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
        // Another writer put a trimmed file in place while this one waited for the lock.
        if (!SameFile(file, path))
            continue;
        const qint64 first = NextNumber(file);
        QByteArray lines;
        for (size_t i = 0; i < entries.size(); ++i)
            lines += Line(entries[i], first + qint64(i));
        // One write of whole lines, so that a reader never takes half a line for a whole one.
        if (file.write(lines) != lines.size())
            return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
        return file.size() > kNoticesLimit ? Trim(file, path) : Outcome<>();
    }
    return FailureReason{QStringLiteral("%1 一直在被替换，无法写入").arg(path)};
}

BookingNoticeReader::BookingNoticeReader(const QString& path) : path_(QFileInfo(path).absoluteFilePath())
{
    // What the file holds now was told before the reader began.
    if (OpenPath())
        ReadOpen(false, nullptr);
}

std::vector<BookedEntry> BookingNoticeReader::ReadNew()
{
    std::vector<BookedEntry> entries;
    if (file_.isOpen())
        ReadOpen(true, &entries);
    // A trimmed file put in place, or one made since: the rest of the one held was read just now.
    if ((!file_.isOpen() || !SameFile(file_, path_)) && QFileInfo::exists(path_) && OpenPath())
        ReadOpen(true, &entries);
    return entries;
}

bool BookingNoticeReader::OpenPath()
{
    file_.close();
    file_.setFileName(path_);
    offset_ = 0;
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void BookingNoticeReader::ReadOpen(bool take, std::vector<BookedEntry>* entries)
{
    // A file shorter than what was read of it was begun afresh in its place.
    if (file_.size() < offset_)
        offset_ = 0;
    if (!file_.seek(offset_))
        return;
    const QByteArray bytes = file_.readAll();
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const qint64 number = NumberOf(object);
        if (number <= last_)
            continue;
        last_ = number;
        if (const std::optional<BookedEntry> entry = EntryOf(object); take && entry)
            entries->push_back(*entry);
    }
    offset_ += end;
}
