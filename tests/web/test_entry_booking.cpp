/*
 * Follows a phone's entry from its JSON body to the ledgers: ReadPhoneEntry accepts or refuses the
 * body, BookEntries books accepted entries and keeps their ids, and WriteBackupFolder copies the
 * result. The field tests change one field of a valid entry at a time. The booking tests count
 * ledger records and stored ids, which must agree however often an id is sent. Today and now are
 * constants handed in, so the date limits do not depend on the clock.
 */
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "backup/backup_folder.h"
#include "store/record_store.h"
#include "support/temp_base.h"
#include "web/entry_booking.h"
#include "web/phone_book.h"
#include "web/phone_entry.h"

namespace {

const QDate kToday(2026, 12, 31);
const QDateTime kNow(kToday, QTime(9, 30), Qt::UTC);

// A valid entry that the tests bend to their needs. The amount is text, and passing another id
// gives an entry that differs in nothing else.
QJsonObject Entry(const QString& id = QStringLiteral("5f0c3a52-8d4e-4b8a-9a44-0d6e2f1c7b11"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), QStringLiteral("支出")},
            {QStringLiteral("amount"), QStringLiteral("38.5")},
            {QStringLiteral("date"), QStringLiteral("2026-12-31")},
            {QStringLiteral("person"), QStringLiteral("妈妈")},
            {QStringLiteral("category"), QStringLiteral("餐饮")},
            {QStringLiteral("note"), QStringLiteral("午饭")}};
}

QByteArray Body(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// For entries that must be valid: a refusal ends the whole test program, so Take is not reached
// without a value.
PhoneEntry Read(const QJsonObject& object)
{
    Outcome<PhoneEntry> entry = ReadPhoneEntry(Body(object), kToday);
    if (!entry)
        qFatal("entry refused: %s", qPrintable(entry.Reason()));
    return entry.Take();
}

// One booking goes in, so front() is its outcome. It is returned by value and outlives the
// temporary vector.
Outcome<Booking> BookEntry(RecordStore& store, const PhoneEntry& entry, const QString& phone, const QDateTime& now)
{
    return BookEntries(store, {{entry, phone}}, now).front();
}

// How many ids the ids' file holds, read back by a store of its own.
qint64 BookedIds()
{
    // A separate store reads the file, not whatever the store under test keeps in memory. A file
    // that cannot be read gives -1, which differs from any count.
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(BookedIdsPath());
    return table ? table->Count() : -1;
}

} // namespace

class EntryBookingTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row as well, so no row or test meets the ledgers or ids of another.
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }

    void entryIsRead()
    {
        const PhoneEntry entry = Read(Entry());
        QCOMPARE(entry.kind, LedgerKind::Expense);
        QCOMPARE(entry.record,
                 Record(38.5, kToday, QStringLiteral("妈妈"), QStringLiteral("餐饮"), QStringLiteral("午饭")));
    }

    void hostileEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("not a uuid") << "id" << QJsonValue(QStringLiteral("1 OR 1=1"));
        QTest::newRow("unknown ledger") << "kind" << QJsonValue(QStringLiteral("转账"));
        // One digit past the limit: edgesAreTaken has twelve before the point, with two decimals.
        QTest::newRow("thirteen digits") << "amount" << QJsonValue(QStringLiteral("1234567890123"));
        QTest::newRow("three decimals") << "amount" << QJsonValue(QStringLiteral("1.005"));
        QTest::newRow("negative") << "amount" << QJsonValue(QStringLiteral("-5"));
        QTest::newRow("zero") << "amount" << QJsonValue(QStringLiteral("0.00"));
        // Unicode counts １ and ２ as digits, but an amount written with them is refused.
        QTest::newRow("full-width digits") << "amount" << QJsonValue(QStringLiteral("１２"));
        QTest::newRow("a number, not text") << "amount" << QJsonValue(12);
        QTest::newRow("before 2000") << "date" << QJsonValue(QStringLiteral("1999-12-31"));
        // With today fixed at 2026-12-31, tomorrow is 2027-01-01, which is taken; this is the
        // first day refused.
        QTest::newRow("after tomorrow") << "date" << QJsonValue(QStringLiteral("2027-01-02"));
        QTest::newRow("no date") << "date" << QJsonValue(QStringLiteral("昨天"));
        QTest::newRow("stranger") << "person" << QJsonValue(QStringLiteral("邻居"));
        // The two spaces must count as no category, though the text is not empty.
        QTest::newRow("empty category") << "category" << QJsonValue(QStringLiteral("  "));
        QTest::newRow("category of 41") << "category" << QJsonValue(QString(41, u'菜'));
        QTest::newRow("note of 201") << "note" << QJsonValue(QString(201, u'x'));
        QTest::newRow("note not text") << "note" << QJsonValue(QJsonObject());
    }
    void hostileEntriesAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QJsonObject object = Entry();
        // insert replaces the value under the field's name, so the entry is wrong in this one
        // place and the refusal can come from nowhere else.
        object.insert(field, value);
        const Outcome<PhoneEntry> entry = ReadPhoneEntry(Body(object), kToday);
        QVERIFY(!entry);
        QVERIFY(!entry.Reason().isEmpty());
    }

    void edgesAreTaken_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("twelve digits, two decimals") << "amount"
                                                     << "999999999999.99";
        QTest::newRow("1 fen") << "amount"
                               << "0.01";
        QTest::newRow("first day of 2000") << "date"
                                           << "2000-01-01";
        QTest::newRow("tomorrow") << "date"
                                  << "2027-01-01";
        // Forty of 菜 are 120 bytes in UTF-8, so the limit of 40 counts characters, not bytes.
        QTest::newRow("category of 40") << "category" << QString(40, u'菜');
        // At 28 characters this is within the limit, and the reader takes markup like any other
        // text.
        QTest::newRow("markup as text") << "category"
                                        << "<img src=x onerror=alert(1)>";
    }
    void edgesAreTaken()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QJsonObject object = Entry();
        object.insert(field, value);
        const Outcome<PhoneEntry> entry = ReadPhoneEntry(Body(object), kToday);
        QVERIFY2(entry, qPrintable(entry.Reason()));
    }

    void notJsonIsRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("form") << QByteArray("amount=1&date=2026-12-31");
        // Valid JSON, but a list where an object is needed.
        QTest::newRow("array") << QByteArray("[1,2]");
        // Takes off the closing brace, the closing quote and the last byte of the text before it.
        QTest::newRow("cut short") << Body(Entry()).chopped(3);
    }
    void notJsonIsRefused()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!ReadPhoneEntry(body, kToday));
    }

    void entryIsBookedOnceWithItsId()
    {
        RecordStore store;
        const PhoneEntry entry = Read(Entry());
        const Outcome<Booking> first = BookEntry(store, entry, QStringLiteral("妈妈的手机"), kNow);
        QVERIFY2(first, qPrintable(first.Reason()));
        QCOMPARE(*first, Booking::Booked);
        // The same id sent again is a success with an answer of its own, not a failure, and the
        // ledger below still holds one expense.
        const Outcome<Booking> again = BookEntry(store, entry, QStringLiteral("妈妈的手机"), kNow);
        QVERIFY(again);
        QCOMPARE(*again, Booking::BookedBefore);

        const std::vector<LedgerRecord> expenses = ReadLedger(LedgerKind::Expense);
        QCOMPARE(expenses.size(), size_t(1));
        QCOMPARE(expenses[0],
                 Record(38.5, kToday, QStringLiteral("妈妈"), QStringLiteral("餐饮"), QStringLiteral("午饭")));
        QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(0));
        QCOMPARE(BookedIds(), qint64(1));
    }

    void twoProgramsBookAnIdOnce()
    {
        const PhoneEntry entry = Read(Entry());
        RecordStore first;
        // Two stores act as two programs. The second did not book the entry itself, so it has to
        // learn of the id from the file.
        RecordStore second;
        QVERIFY(BookEntry(first, entry, QStringLiteral("手机"), kNow));
        QCOMPARE(*BookEntry(second, entry, QStringLiteral("手机"), kNow), Booking::BookedBefore);
        // The same contents under another id are booked again: the id decides, not what was spent.
        // That makes two expenses and two ids.
        QVERIFY(BookEntry(first, Read(Entry(QStringLiteral("0b6f2f1e-1c4a-4f55-8d37-4a9cf7d0e6a2"))),
                          QStringLiteral("手机"), kNow));
        QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
        QCOMPARE(BookedIds(), qint64(2));
    }

    void entriesTogetherAreEachBookedOnce()
    {
        RecordStore store;
        const PhoneEntry lunch = Read(Entry());
        QJsonObject salary = Entry(QStringLiteral("c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f"));
        salary.insert(QStringLiteral("kind"), QStringLiteral("收入"));
        salary.insert(QStringLiteral("category"), QStringLiteral("工资"));
        // Lunch stands twice in one call, from 甲 and 丙. The third outcome shows that a repeat is
        // found within the batch and that the phone's name plays no part. Three bookings therefore
        // leave two ids, one expense and one income.
        const std::vector<Outcome<Booking>> outcomes = BookEntries(
            store, {{lunch, QStringLiteral("甲")}, {Read(salary), QStringLiteral("乙")}, {lunch, QStringLiteral("丙")}},
            kNow);
        QCOMPARE(outcomes.size(), size_t(3));
        QCOMPARE(*outcomes[0], Booking::Booked);
        QCOMPARE(*outcomes[1], Booking::Booked);
        QCOMPARE(*outcomes[2], Booking::BookedBefore);
        QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
        QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(1));
        QCOMPARE(BookedIds(), qint64(2));
    }

    void backupCarriesTheIdsAndPhones()
    {
        RecordStore store;
        // An entry and a pairing code are stored first, so that the base has ids and phones for
        // the backup to copy.
        QVERIFY(BookEntry(store, Read(Entry()), QStringLiteral("手机"), kNow));
        QVERIFY(AddPairingCode(store, QStringLiteral("手机"), QStringLiteral("妈妈"), kNow));
        QTemporaryDir elsewhere;
        // The target lies inside a temporary folder but does not exist yet, so the backup has to
        // make it.
        const QString target = elsewhere.filePath(QStringLiteral("备份"));
        const Outcome<BackupManifest> written = WriteBackupFolder(base_->Path(), target, kNow);
        QVERIFY2(written, qPrintable(written.Reason()));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/手机记账.edb")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/手机.edb")));
    }

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

QTEST_GUILESS_MAIN(EntryBookingTest)
#include "test_entry_booking.moc"
