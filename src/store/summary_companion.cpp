/*
 * Stores a ledger's computed figures in a small file beside it and reads them back, so that they
 * can be had without reading the ledger whole. The stored file is one line with the SHA-256 of the
 * rest in hex, then compact JSON with a form number, a key and the figures. The key describes the
 * ledger the figures were made from; SummaryKeyOf takes it from the ledger as it is now, and
 * callers compare the two, since ReadCompanion does not. Values go out and come back through
 * paired helpers, which must change together. One value that cannot be stored or read back makes
 * the whole write or read fail, never a partial summary.
 */
#include "store/summary_companion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// ReadCompanion refuses any other number, and a missing one reads as 0, so raise this whenever the
// JSON changes its shape or meaning.
constexpr int kForm = 2;                              // 2: with the first records
constexpr qint64 kLargestCompanion = 4 * 1024 * 1024; // far above twenty years of months
// SQLite's database header is the first 100 bytes of the file, with the change counter as four
// bytes at offset 24.
constexpr int kHeaderSize = 100;
constexpr int kChangeCounterOffset = 24;
// A decoded sum is rebuilt from steps that MoneySum adds exactly.
constexpr qint64 kStepUnits = 1'000'000'000'000'000; // 10^11 yuan in ten-thousandths
// The same step as kStepUnits, in yuan: 10^15 / 10^4 = 10^11. SumFrom subtracts the one while it
// adds the other, so they must stay equal.
constexpr double kStepYuan = 1e11;
// Bounds the loop in SumFrom. Its pattern admits whole parts up to 22 digits, which could take
// nearly 10^11 steps; this limit stops at about 10^17 yuan.
constexpr int kMostSteps = 1'000'000;

FailureReason Refused(const QString& why) { return FailureReason{QStringLiteral("the summary is not used: ") + why}; }

// Seconds, then nanoseconds, as strings, so that no digit depends on how JSON numbers are held.
QJsonArray TimeOf(const timespec& time) { return {QString::number(time.tv_sec), QString::number(time.tv_nsec)}; }

// Reads a number stored as a string. A missing value or a JSON number gives an empty text here,
// which does not parse, so both yield nothing rather than 0.
std::optional<qint64> WholeNumber(const QJsonValue& value)
{
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<timespec> TimeFrom(const QJsonValue& value)
{
    const QJsonArray parts = value.toArray();
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint64> seconds = WholeNumber(parts[0]);
    const std::optional<qint64> nanoseconds = WholeNumber(parts[1]);
    if (!seconds || !nanoseconds)
        return std::nullopt;
    return timespec{time_t(*seconds), long(*nanoseconds)};
}

// The names must match those KeyFrom looks up. Whether the file is regular is not stored, because
// SummaryKeyOf gives a key for regular files only.
QJsonObject KeyObject(const SummaryKey& key)
{
    const FileIdentity& file = key.identity;
    return {{QStringLiteral("device"), QString::number(quint64(file.device))},
            {QStringLiteral("inode"), QString::number(quint64(file.inode))},
            {QStringLiteral("size"), QString::number(qint64(file.size))},
            {QStringLiteral("modified"), TimeOf(file.modified)},
            {QStringLiteral("changed"), TimeOf(file.changed)},
            {QStringLiteral("counter"), QString::number(key.changeCounter)}};
}

std::optional<SummaryKey> KeyFrom(const QJsonObject& object)
{
    bool deviceOk = false, inodeOk = false, counterOk = false;
    SummaryKey key;
    key.identity.device = dev_t(object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk));
    key.identity.inode = ino_t(object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk));
    key.changeCounter = object.value(QStringLiteral("counter")).toString().toUInt(&counterOk);
    const std::optional<qint64> size = WholeNumber(object.value(QStringLiteral("size")));
    const std::optional<timespec> modified = TimeFrom(object.value(QStringLiteral("modified")));
    const std::optional<timespec> changed = TimeFrom(object.value(QStringLiteral("changed")));
    // A failed conversion leaves 0 behind, so the flags alone tell a missing or bad field from a
    // real zero.
    if (!deviceOk || !inodeOk || !counterOk || !size || !modified || !changed)
        return std::nullopt;
    key.identity.size = off_t(*size);
    key.identity.modified = *modified;
    key.identity.changed = *changed;
    // Not in the JSON: it holds for any key that SummaryKeyOf made.
    key.identity.regular = true;
    return key;
}

// The exact sum a text of MoneySum::Text() stands for, rebuilt so that it shows that text again.
std::optional<MoneySum> SumFrom(const QJsonValue& value)
{
    // At most 22 digits before the point and 4 after it make 26 digits of ten-thousandths, which
    // fit easily in the 128-bit integer below.
    static const QRegularExpression form(QStringLiteral("^(-?)([0-9]{1,22})(?:\\.([0-9]{1,4}))?$"));
    const QString text = value.toString();
    const QRegularExpressionMatch parts = form.match(text);
    if (!parts.hasMatch())
        return std::nullopt;
    __int128 units = 0;
    for (const QChar digit : parts.captured(2))
        units = units * 10 + digit.digitValue();
    // Pads on the right to four digits, so that the fraction counts ten-thousandths: "12.5" gives
    // "5000" and units of 125000, and a text without a fraction gives "0000".
    const QString fraction = parts.captured(3).leftJustified(4, QLatin1Char('0'));
    for (const QChar digit : fraction)
        units = units * 10 + digit.digitValue();
    if (units / kStepUnits > kMostSteps)
        return std::nullopt;
    // Taken from the text, as units holds the size only; in "-0.5" the whole part 0 could not
    // carry the sign.
    const double sign = parts.captured(1).isEmpty() ? 1.0 : -1.0;
    MoneySum sum;
    // 250000000000 yuan is 2.5 * 10^15 units: two steps of 10^11 yuan are added, and 5 * 10^14
    // units, or 5 * 10^10 yuan, remain for the line after the loop.
    for (; units >= kStepUnits; units -= kStepUnits)
        sum.Add(sign * kStepYuan);
    // The rest is below 10^15, less than 2^53, so it becomes a double without loss and only the
    // division can round.
    sum.Add(sign * double(qint64(units)) / 10000.0);
    // A text that MoneySum would not itself write for this sum is refused, even if its amount is
    // right.
    if (!sum.IsExact() || sum.Text() != text)
        return std::nullopt;
    return sum;
}

// A sum that is inexact or not finite has no text SumFrom could rebuild it from; yielding nothing
// makes WriteCompanion give up before it touches the disk.
std::optional<QJsonValue> SumValue(const MoneySum& sum)
{
    if (!sum.IsExact() || !sum.IsFinite())
        return std::nullopt;
    return QJsonValue(sum.Text());
}

// A first record as [amount, date, person, category, note]: the amount in the shortest form that
// reads back as the same double, the date as yyyy-MM-dd or "" for none.
std::optional<QJsonArray> RecordArray(const LedgerRecord& record)
{
    if (!std::isfinite(record.amount))
        return std::nullopt;
    return QJsonArray{QString::number(record.amount, 'g', QLocale::FloatingPointShortest),
                      record.date.isValid() ? record.date.toString(Qt::ISODate) : QString(), record.person,
                      record.category, record.note};
}

std::optional<LedgerRecord> RecordFrom(const QJsonValue& value)
{
    const QJsonArray fields = value.toArray();
    // Something other than an array reads as an empty one and fails the count.
    if (fields.size() != 5 ||
        std::any_of(fields.begin(), fields.end(), [](const QJsonValue& f) { return !f.isString(); }))
        return std::nullopt;
    bool amountOk = false;
    const QString amountText = fields[0].toString();
    const double amount = amountText.toDouble(&amountOk);
    const QString dateText = fields[1].toString();
    const QDate date = QDate::fromString(dateText, Qt::ISODate);
    // Amount and date must be spelled just as RecordArray spells them: "1.50" parses, but its
    // shortest form is "1.5", so it is refused. An empty date text passes and leaves the date
    // invalid, which stands for none.
    if (!amountOk || !std::isfinite(amount) ||
        QString::number(amount, 'g', QLocale::FloatingPointShortest) != amountText ||
        (!dateText.isEmpty() && (!date.isValid() || date.toString(Qt::ISODate) != dateText)))
        return std::nullopt;
    return LedgerRecord{amount, date, fields[2].toString(), fields[3].toString(), fields[4].toString()};
}

std::optional<QJsonObject> SummaryObject(const LedgerSummary& summary)
{
    QJsonArray persons;
    for (const MoneySum& sum : summary.persons) {
        const std::optional<QJsonValue> value = SumValue(sum);
        if (!value)
            return std::nullopt;
        persons.append(*value);
    }
    QJsonObject months;
    for (const auto& [year, sums] : summary.months) {
        QJsonArray row;
        for (const MoneySum& sum : sums) {
            const std::optional<QJsonValue> value = SumValue(sum);
            if (!value)
                return std::nullopt;
            row.append(*value);
        }
        months.insert(QString::number(year), row);
    }
    const std::optional<QJsonValue> allTime = SumValue(summary.allTime);
    if (!allTime || !std::isfinite(summary.maximum))
        return std::nullopt;
    // Seventeen significant digits are enough for the maximum to read back as the same double.
    QJsonObject object{{QStringLiteral("allTime"), *allTime},
                       {QStringLiteral("persons"), persons},
                       {QStringLiteral("months"), months},
                       {QStringLiteral("maximum"), QString::number(summary.maximum, 'g', 17)},
                       {QStringLiteral("count"), QString::number(summary.count)}};
    // Without first records the name is left out. An empty array would mean something else:
    // SummaryFrom takes any array as kept records and checks its length against the count.
    if (summary.first) {
        QJsonArray first;
        for (const LedgerRecord& record : *summary.first) {
            const std::optional<QJsonArray> fields = RecordArray(record);
            if (!fields)
                return std::nullopt;
            first.append(*fields);
        }
        object.insert(QStringLiteral("first"), first);
    }
    return object;
}

std::optional<LedgerSummary> SummaryFrom(const QJsonObject& object)
{
    LedgerSummary summary;
    const std::optional<MoneySum> allTime = SumFrom(object.value(QStringLiteral("allTime")));
    const QJsonArray persons = object.value(QStringLiteral("persons")).toArray();
    // The loop below indexes summary.persons by the array's positions, so the lengths must agree
    // exactly.
    if (!allTime || persons.size() != qsizetype(summary.persons.size()))
        return std::nullopt;
    summary.allTime = *allTime;
    for (qsizetype i = 0; i < persons.size(); ++i) {
        const std::optional<MoneySum> sum = SumFrom(persons[i]);
        if (!sum)
            return std::nullopt;
        summary.persons[size_t(i)] = *sum;
    }
    const QJsonObject months = object.value(QStringLiteral("months")).toObject();
    for (auto year = months.begin(); year != months.end(); ++year) {
        bool yearOk = false;
        const int number = year.key().toInt(&yearOk);
        const QJsonArray row = year.value().toArray();
        // The key must be the plain decimal year. "02024" also parses as 2024 and would fall on
        // the same map entry as "2024", so it is refused.
        if (!yearOk || number < 1 || number > 9999 || year.key() != QString::number(number) || row.size() != 12)
            return std::nullopt;
        std::array<MoneySum, 12>& sums = summary.months[number];
        for (qsizetype month = 0; month < row.size(); ++month) {
            const std::optional<MoneySum> sum = SumFrom(row[month]);
            if (!sum)
                return std::nullopt;
            sums[size_t(month)] = *sum;
        }
    }
    bool maximumOk = false, countOk = false;
    summary.maximum = object.value(QStringLiteral("maximum")).toString().toDouble(&maximumOk);
    summary.count = object.value(QStringLiteral("count")).toString().toLongLong(&countOk);
    // The count sets how many first records are expected below, so a negative one is refused
    // before it is used.
    if (!maximumOk || !std::isfinite(summary.maximum) || !countOk || summary.count < 0)
        return std::nullopt;
    // Kept, the first records are exactly as many as the ledger has, up to the number kept.
    if (const QJsonValue first = object.value(QStringLiteral("first")); !first.isUndefined()) {
        const QJsonArray records = first.toArray();
        if (!first.isArray() || records.size() != std::min(summary.count, kFirstRecordsKept))
            return std::nullopt;
        // Made present even when no records follow: an empty list is not the same as none, and
        // RecordStore::SummaryWhileReading uses a summary only if the list is present.
        summary.first.emplace();
        for (const QJsonValue& value : records) {
            std::optional<LedgerRecord> record = RecordFrom(value);
            if (!record)
                return std::nullopt;
            summary.first->push_back(std::move(*record));
        }
    }
    return summary;
}

} // namespace

std::optional<SummaryKey> SummaryKeyOf(const QString& ledgerPath)
{
    // The header is read before the status, so that a commit between the two leaves a key that
    // no companion made before or after it can hold. It is read through a connection of its
    // own: closing a plain descriptor of the file would drop the locks this process's other
    // connections hold on it.
    const Outcome<SqliteHandle> db = OpenConnection(ledgerPath, ConnectionUse::ReadOnly);
    if (!db)
        return std::nullopt;
    const QByteArray header = ReadFileHeader(db->get());
    const std::optional<FileIdentity> identity = Identify(ledgerPath);
    // In WAL mode commits go to a separate log and can leave the main file's header and status as
    // they were, so the key could not show them; such a ledger gets no key. The compared text
    // includes its closing zero byte, 16 bytes in all.
    if (header.size() != kHeaderSize || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")) || !identity ||
        !identity->regular || InWalMode(header))
        return std::nullopt;
    quint32 counter = 0;
    // The counter is stored with its highest byte first: bytes 0, 0, 1, 2 give 258. The cast to
    // quint8 keeps bytes from 128 up from turning negative.
    for (int i = 0; i < 4; ++i)
        counter = (counter << 8) | quint8(header[kChangeCounterOffset + i]);
    return SummaryKey{*identity, counter};
}

// "/data/a.db" gives "/data/.sums/a.db.sums". The ledger's suffix stays in the name, so ledgers
// that differ only there do not share a companion.
QString CompanionPath(const QString& ledgerPath)
{
    const QFileInfo ledger(ledgerPath);
    return QStringLiteral("%1/.sums/%2.sums").arg(ledger.path(), ledger.fileName());
}

// Success means that the file is whole and well formed, not that its figures still hold: the
// caller must compare the returned key with a fresh SummaryKeyOf, as KeepSummaryOf and
// CurrentSummary do.
Outcome<KeptSummary> ReadCompanion(const QString& ledgerPath)
{
    QFile file(CompanionPath(ledgerPath));
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("there is none"));
    if (file.size() > kLargestCompanion)
        return Refused(QStringLiteral("it is too large"));
    // The read is bounded too, so a file that grows after the size check cannot fill the memory.
    const QByteArray whole = file.read(kLargestCompanion + 1);
    const qsizetype lineEnd = whole.indexOf('\n');
    if (lineEnd < 0)
        return Refused(QStringLiteral("it has no check"));
    const QByteArray body = whole.mid(lineEnd + 1);
    // The hash covers the bytes after the first newline just as they stand, so it is checked
    // before any of them is parsed.
    if (whole.left(lineEnd) != QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())
        return Refused(QStringLiteral("it is damaged"));
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(body, &error).object();
    if (error.error != QJsonParseError::NoError || object.value(QStringLiteral("form")).toInt() != kForm)
        return Refused(QStringLiteral("it is not in our form"));
    const std::optional<SummaryKey> key = KeyFrom(object.value(QStringLiteral("key")).toObject());
    const std::optional<LedgerSummary> summary = SummaryFrom(object.value(QStringLiteral("summary")).toObject());
    if (!key || !summary)
        return Refused(QStringLiteral("its figures are not in our form"));
    return KeptSummary{*key, *summary};
}

// Stores the key as given, so the caller must make sure that it belongs to the figures;
// KeepSummaryOf takes the key first and checks afterwards that the image is still current.
Outcome<> WriteCompanion(const QString& ledgerPath, const KeptSummary& kept)
{
    const std::optional<QJsonObject> summary = SummaryObject(kept.summary);
    if (!summary)
        return FailureReason{QStringLiteral("its sums are not exact")};
    const QString path = CompanionPath(ledgerPath);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return FailureReason{QStringLiteral("its folder cannot be made")};
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("form"), kForm},
                                                      {QStringLiteral("key"), KeyObject(kept.key)},
                                                      {QStringLiteral("summary"), *summary}})
                                .toJson(QJsonDocument::Compact);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader finds the
    // former companion or the new one, not a half-written one. A failed write also makes commit
    // fail, which is why only commit is checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FailureReason{file.errorString()};
    file.write(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body);
    if (!file.commit())
        return FailureReason{file.errorString()};
    return {};
}
