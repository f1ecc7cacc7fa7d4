/*
 * Generates ledger folders filled with random records for benchmarks and keeps them on disk for
 * later runs. A request is turned into a folder name, and a folder that already carries its
 * completion marker is returned as it is. Otherwise the folder is laid out, its ledger and
 * category databases are filled through SQLite, and the marker is written last. Random numbers
 * come from fixed seeds, so the same request in the same month gives the same data.
 */
#include "bench_data.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "store/ledger_files.h"
#include "tools/base_directory.h"

namespace {

// Notes are picked from this string by index, so a character that occurs more often here also
// turns up more often.
const QString kNoteCharacters = QStringLiteral(
    "买菜超市水电燃气话费地铁公交打车午饭晚饭早餐水果牛奶面包衣服鞋子书本文具学费药品看病礼物红包工资奖金"
    "利息理财报销房租物业停车加油维修家具电器玩具零食咖啡电影旅游门票快递网购外卖");

} // namespace

// An unset or empty variable falls back to a folder under the current directory, so the result
// then depends on where the process stands at the time of the call.
QString BenchDataRoot()
{
    const QByteArray configured = qgetenv("QINGHE_BENCH_DATA");
    return configured.isEmpty() ? QDir::currentPath() + QStringLiteral("/bench-data")
                                : QString::fromLocal8Bit(configured);
}

namespace {

// The last day generated: the end of this month, so that the home page's month has records.
QDate LastDate()
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), today.daysInMonth());
}

// The length counts characters, not UTF-8 bytes. Zero gives an empty note.
QString NoteOf(QRandomGenerator& random, int length)
{
    QString note;
    note.reserve(length);
    for (int n = length; n > 0; --n)
        note += kNoteCharacters[random.bounded(int(kNoteCharacters.size()))];
    return note;
}

bool Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Bulk load in one transaction: the generator needs no per-record durability.
bool FillLedger(const QString& path, int records, const QStringList& categories, quint32 seed, int noteLength = -1)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    QRandomGenerator random(seed);
    const QStringList& persons = Persons();
    const QDate last = LastDate();
    // Offsets run from 0 to days - 1, so the dates cover twenty years and end on the last day
    // itself.
    const int days = int(last.addYears(-20).daysTo(last));
    bool ok = Run(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO \"记录\" VALUES(?1,?2,?3,?4,?5)", -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < records; ++i) {
        // About one amount in four has two decimals, up to 4999.99; the others have one, up to
        // 49999.9.
        const double amount = random.bounded(1, 500000) / (random.bounded(4) == 0 ? 100.0 : 10.0);
        const QByteArray date = last.addDays(-random.bounded(days)).toString(Qt::ISODate).toLatin1();
        const QByteArray person = persons[random.bounded(3)].toUtf8();
        const QByteArray category = categories[random.bounded(int(categories.size()))].toUtf8();
        // A negative noteLength means a random length from 0 to 40 characters for each record.
        const QByteArray noteBytes = NoteOf(random, noteLength >= 0 ? noteLength : random.bounded(41)).toUtf8();
        sqlite3_bind_double(insert, 1, amount);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the byte arrays live only for this turn
        // of the loop.
        sqlite3_bind_text(insert, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, person.constData(), int(person.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, category.constData(), int(category.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, noteBytes.constData(), int(noteBytes.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    // The statement must be finalized before the connection can close. After a failure COMMIT is
    // skipped, and closing rolls the open transaction back.
    sqlite3_finalize(insert);
    ok = ok && Run(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// Existing rows are deleted in the same transaction, so the list ends with exactly count names or
// stays as it was.
bool FillCategories(const QString& path, int count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = Run(db, "BEGIN") && Run(db, "DELETE FROM \"记录\"");
    for (int i = 0; ok && i < count; ++i) {
        const QByteArray sql = QStringLiteral("INSERT INTO \"记录\" VALUES('类别%1')").arg(i + 1).toUtf8();
        ok = Run(db, sql.constData());
    }
    ok = ok && Run(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

QString Prepared(const QString& name, int records, int categories, int incomeNoteLength)
{
    // The name carries the month of the last generated day, so a new month leads to a new folder
    // whose records reach into it.
    const QString base = BenchDataRoot() + QLatin1Char('/') + name + LastDate().toString(QStringLiteral("-to-yyyyMM"));
    const QString complete = base + QStringLiteral("/.complete");
    if (QFile::exists(complete))
        return base;
    // Without the marker, whatever is there may be half filled, so it is removed and built again
    // from nothing.
    QDir(base).removeRecursively();
    QStringList ledgerCategories;
    for (int i = 1; i <= 20; ++i)
        ledgerCategories << QStringLiteral("项目%1").arg(i);
    bool ok = QDir().mkpath(base) && LayOutBaseDirectory(base); // the lay-out makes its folders, not the base
    for (const LedgerKind kind : kLedgerKinds) {
        // The two ledgers get different seeds so that their records differ. The requested note
        // length applies to the income ledger only.
        const QString data = base + QStringLiteral("/data/");
        ok = ok && FillLedger(data + FilesOf(kind).ledgerFile, records, ledgerCategories,
                              kind == LedgerKind::Income ? 1 : 2, kind == LedgerKind::Income ? incomeNoteLength : -1);
        ok = ok && FillCategories(data + FilesOf(kind).categoryFile, categories);
    }
    // The marker is created only after every step has succeeded, so an interrupted run is rebuilt
    // next time. On failure the process ends, as callers have no error value to check.
    QFile marker(complete);
    if (!ok || !marker.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "could not prepare %s\n", qPrintable(base));
        std::exit(1);
    }
    return base;
}

} // namespace

QString PreparedBase(int records, int categories)
{
    return Prepared(QStringLiteral("ledgers-%1-categories-%2").arg(records).arg(categories), records, categories, -1);
}

QString PreparedLongNoteBase(int noteCharacters)
{
    // One record in each ledger; the income record's note has exactly the requested length.
    return Prepared(QStringLiteral("long-note-%1").arg(noteCharacters), 1, 20, noteCharacters);
}

QString GeneratedNote(int characters)
{
    // The seed is fixed, so a given length always yields the same note, and a shorter note is the
    // beginning of a longer one.
    QRandomGenerator random(3);
    return NoteOf(random, characters);
}
