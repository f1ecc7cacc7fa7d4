#include "web/booking_notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<LedgerKind> KindOf(const QString& name)
{
    for (const LedgerKind kind : {LedgerKind::Income, LedgerKind::Expense})
        if (KindName(kind) == name)
            return kind;
    return std::nullopt;
}

QByteArray Line(const BookedEntry& entry)
{
    const QJsonObject object{{QStringLiteral("ledger"), KindName(entry.kind)},
                             {QStringLiteral("row"), entry.rowId},
                             {QStringLiteral("amount"), entry.record.amount},
                             {QStringLiteral("date"), entry.record.date.toString(Qt::ISODate)},
                             {QStringLiteral("person"), entry.record.person},
                             {QStringLiteral("category"), entry.record.category},
                             {QStringLiteral("note"), entry.record.note},
                             {QStringLiteral("phone"), entry.phone}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<BookedEntry> EntryOf(const QByteArray& line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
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

} // namespace

QString BookingNoticesPath(const QString& base) { return base + QStringLiteral("/web/手机记账通知.jsonl"); }

Outcome<> TellBooked(const std::vector<BookedEntry>& entries, const QString& base)
{
    if (entries.empty())
        return {};
    QByteArray lines;
    for (const BookedEntry& entry : entries)
        lines += Line(entry);
    const QString path = BookingNoticesPath(base);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // One write of whole lines, so that a reader never takes half a line for a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        file.write(lines) != lines.size())
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    return {};
}

std::vector<BookedEntry> ReadBooked(const QString& path, qint64* offset)
{
    std::vector<BookedEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    if (file.size() < *offset)
        *offset = 0;
    if (!file.seek(*offset))
        return entries;
    const QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    for (const QByteArray& line : bytes.left(end).split('\n'))
        if (const std::optional<BookedEntry> entry = EntryOf(line))
            entries.push_back(*entry);
    *offset += end;
    return entries;
}
