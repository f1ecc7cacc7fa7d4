/*
 * Exercises a store that shows the records of one SQLite table through a cursor and writes changes
 * to the file at once. Each test begins with an empty file of three fields that init has made and
 * opened in store_; the test fills it, moves the cursor and makes changes, which act on the
 * current record. Results are checked twice where it matters: in what store_ shows, and in what a
 * second store or the raw bytes show of the file. Other programs are played by a second
 * RecordStore, by plain SQL or by putting another file in place, because the store has to notice
 * what happened behind it before it changes anything. Deleting takes two steps in order: Delete
 * marks the current record and Purge removes what is marked.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <string_view>

#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/ordinary_user.h"

namespace {

// The order of the fields is part of the contract: Row, the value lists given to Append and the
// plain SQL inserts all give amount, date and text in this order, and a file with the same fields
// in another order is refused.
const Layout kLayout{{QStringLiteral("金额"), FieldType::Number},
                     {QStringLiteral("日期"), FieldType::Date},
                     {QStringLiteral("说明"), FieldType::Text}};

// The default date and text are the same values that the SQL in ChangeBehindTheStore writes out,
// so a record added by either writer differs from its neighbours by its amount alone.
FieldValues Row(double amount, QDate date = QDate(2008, 3, 5), const QString& text = QStringLiteral("x"))
{
    return {amount, date, text};
}

// Reads the current record, so the cursor must stand on one; where a test may end with no record,
// it asks HasCurrent instead.
double Amount(const RecordStore& store) { return AsNumber(store.Read(QStringLiteral("金额"))); }

const QString kAmount = QStringLiteral("金额");
const QString kNote = QStringLiteral("说明");

// Every record from the first on, as amount and text; the current record is kept.
QStringList Contents(RecordStore& store)
{
    // The walk below uses the store's own cursor, so its place is noted first and taken up again
    // at the end. Without that, a comparison would leave the tested store past its last record.
    const qint64 current = store.RecordNumber();
    QStringList contents;
    for (store.First(); !store.PastEnd(); store.Skip())
        contents << QStringLiteral("%1 %2").arg(Amount(store)).arg(AsText(store.Read(kNote)));
    store.GoTo(current);
    return contents;
}

// Opens a store of its own, so the list tells what the file holds and not what the tested store
// believes. A file that cannot be opened gives the same empty list as a file without records.
QList<double> Amounts(const QString& path)
{
    RecordStore store;
    QList<double> amounts;
    if (store.Open(path))
        for (store.First(); !store.PastEnd(); store.Skip())
            amounts << Amount(store);
    return amounts;
}

// What another program does to the file 100, 200, 300 while this store shows the last record.
void ChangeBehindTheStore(const QString& by, const QString& what, const QString& path, const QString& spare)
{
    // A change named "nothing" matches no branch below, so this writer then only opens and closes
    // the file. Its store ends with this block, before the tested store makes its change.
    if (by == u"store") {
        RecordStore other;
        QVERIFY(other.Open(path));
        if (what == u"replaced the last record") {
            other.Last();
            QVERIFY(other.Delete() && other.Purge());
            QVERIFY(other.Append(Row(888)));
        } else if (what == u"changed the last record's text") {
            other.Last();
            // Only the text changes; the amount stays 300. A store that compared amounts alone
            // would take the record for the one it shows and overwrite the other program's text.
            QVERIFY(other.Write(Row(300, QDate(2008, 3, 5), QStringLiteral("y"))));
        } else if (what == u"changed another record") {
            other.First();
            QVERIFY(other.Write(Row(111)));
        } else if (what == u"deleted the last record") {
            other.Last();
            QVERIFY(other.Delete() && other.Purge());
        } else if (what == u"appended") {
            QVERIFY(other.Append(Row(400)));
        }
    } else if (by == u"sqlite3") {
        const char* sql = "";
        // SQLite gives a new row the highest row id plus one, so once row 3 is deleted the 888
        // becomes row 3 itself. The row id alone cannot tell it from the 300 that the store still
        // shows; the values must be compared.
        if (what == u"replaced the last record")
            sql = "DELETE FROM \"记录\" WHERE rowid=3; INSERT INTO \"记录\" VALUES(888,'2008-03-05','x');";
        else if (what == u"changed the last record's text")
            sql = "UPDATE \"记录\" SET \"说明\"='y' WHERE rowid=3;";
        else if (what == u"changed another record")
            sql = "UPDATE \"记录\" SET \"金额\"=111 WHERE rowid=1;";
        else if (what == u"deleted the last record")
            sql = "DELETE FROM \"记录\" WHERE rowid=3;";
        else if (what == u"appended")
            sql = "INSERT INTO \"记录\" VALUES(400,'2008-03-05','x');";
        QVERIFY(RunSql(path, sql));
    } else {
        // Another file put in its place, a copy of the same records or with the last one replaced.
        QVERIFY(RecordStore::Create(spare, kLayout));
        RecordStore other;
        QVERIFY(other.Open(spare));
        // Only "replaced the last record" makes a difference here; every other name gives 100,
        // 200, 300. That is why the cases for a replaced file use just that name and "nothing".
        for (const double amount : {100.0, 200.0, what == u"replaced the last record" ? 888.0 : 300.0})
            QVERIFY(other.Append(Row(amount)));
        // The connection is closed before the file moves, so no handle of this helper stays on it
        // under its new name.
        other.CloseAll();
        // QFile::rename does not overwrite an existing file, so the old one has to go first. The
        // tested store may still hold the removed file open, which on Linux lives on without a
        // name; the store has to see that the path now leads elsewhere.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(spare, path));
    }
}

} // namespace

// QTest runs the slots in the order of their declaration on one object, so store_ is carried from
// test to test and init has to bring it back to a known state. A slot ending in _data gives the
// rows for the slot of the same name without that ending, and init runs again for each row.
class RecordStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freshFileIsEmptyAndPastEnd();
    void onlyNewFilesGetTheDateIndex();
    void backgroundReadIsTakenByTheNextOpen();
    void appendMakesTheNewRecordLastAndCurrent();
    void navigationAndRecordNumbers();
    void goToOutsideTheFile();
    void readByNameGivesTypedValues();
    void writeOverwritesOnlyTheCurrentRecord();
    void purgeKeepsOrderAndChoosesTheCurrentRecord_data();
    void purgeKeepsOrderAndChoosesTheCurrentRecord();
    void failedPurgeForgetsItsMarks();
    void findSearchesFromTheCurrentRecordOn();
    void sumAndMaximumLeaveTheCurrentRecord();
    void changesAreInTheFileAtOnce();
    void textIsStoredLiterally();
    void manyDistinctTextsAreReadFromTheFile();
    void cellsWrittenByAnotherProgramReadAsTheirFieldsRead_data();
    void cellsWrittenByAnotherProgramReadAsTheirFieldsRead();
    void aTableKeepsWhatItWasGiven();
    void changesByAnotherProgramAreSeenAtTheNextOpen();
    void aReplacedOrRemovedFileIsSeenAtTheNextOpen();
    void valuesOfTheWrongShapeAreRefused();
    void nothingOpenReadsEmptyAndChangesNothing();
    void refusesFilesThatAreNotOurs_data();
    void refusesFilesThatAreNotOurs();
    void readOnlyFileRefusesWrites();
    void openRefusesAFileWithOtherFields();
    void aSchemaChangedWhileOpenIsRefusedAtTheNextChange();
    void changesAfterAnotherProgramChangedTheFile_data();
    void changesAfterAnotherProgramChangedTheFile();
    void textsTheImageDoesNotHoldAreComparedAsShown_data();
    void textsTheImageDoesNotHoldAreComparedAsShown();

private:
    // Members are destroyed in reverse order, so store_ goes first and lets go of its file before
    // the directory with the file is removed. Keep store_ below dir_.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    RecordStore store_;
};

void RecordStoreTest::init()
{
    // Putting a new directory into dir_ deletes the old one with the file of the last test, so the
    // store must let go of that file first.
    store_.CloseAll();
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("记录.edb"));
    QVERIFY(RecordStore::Create(path_, kLayout));
    QVERIFY(store_.Open(path_));
}

void RecordStoreTest::onlyNewFilesGetTheDateIndex()
{
    // A file of ours made before the index opens, takes changes and is never given the index.
    store_.CloseAll();
    // The statement fails if there is no such index, so its success also proves that Create made
    // one.
    QVERIFY(RunSql(path_, "DROP INDEX \"日期索引\""));
    QVERIFY(store_.Open(path_, kLayout));
    QVERIFY(store_.Append({5.0, QDate(2026, 12, 1), QStringLiteral("旧")}));
    QVERIFY(store_.Write({6.0, QDate(2026, 12, 2), QStringLiteral("旧")}));
    store_.CloseAll();
    // Here the same statement has to fail: had Open, Append or Write made the index again, there
    // would be one to drop.
    QVERIFY(!RunSql(path_, "DROP INDEX \"日期索引\""));
    RecordStore again;
    QVERIFY(again.Open(path_, kLayout));
    QCOMPARE(again.RecordCount(), 1);
}

void RecordStoreTest::backgroundReadIsTakenByTheNextOpen()
{
    // The test has three rounds: a read that is still good when Open comes, one that another
    // program's append has overtaken, and one of a file that must be refused. Each round closes
    // the store before it asks for the read.
    for (const double amount : {1.0, 2.0, 3.0})
        QVERIFY(store_.Append({amount, QDate(2026, 12, 1), QStringLiteral("收")}));
    store_.CloseAll();
    QStringList waits;
    store_.SetWaitingFunction([&waits](bool waiting) { waits << (waiting ? "wait" : "done"); });
    store_.ReadInBackground(path_, kLayout);
    QVERIFY(store_.Open(path_, kLayout));
    QCOMPARE(store_.RecordCount(), 3);
    QCOMPARE(store_.Read("金额"), FieldValue(1.0));
    // Whether Open has to wait depends on how far the background read has come, so both outcomes
    // are right. What may not happen is a wait without its end, an end without its wait, or a
    // second pair.
    QVERIFY(waits.isEmpty() || waits == QStringList({"wait", "done"}));

    // Another program's change after the read is seen by the next Open.
    store_.CloseAll();
    store_.ReadInBackground(path_, kLayout);
    {
        // The append may come before, during or after the background read. In each case Open has
        // to show four records, so what was read earlier may be used only if it still fits the
        // file. The block closes the other store before that Open.
        RecordStore other;
        QVERIFY(other.Open(path_, kLayout));
        QVERIFY(other.Append({4.0, QDate(2026, 12, 2), QStringLiteral("收")}));
    }
    QVERIFY(store_.Open(path_, kLayout));
    QCOMPARE(store_.RecordCount(), 4);
    // The open after a background read must also allow changes, not just show the records.
    QVERIFY(store_.Append({5.0, QDate(2026, 12, 3), QStringLiteral("收")}));
    QCOMPARE(store_.RecordCount(), 5);

    // A file refused in the background is refused by the Open that waits for it, and left alone.
    store_.CloseAll();
    QVERIFY(RunSql(path_, "CREATE VIEW \"视图\" AS SELECT * FROM \"记录\""));
    // The bytes are taken after the view is added and before the read starts, so a write by the
    // background read or by the refused Open would show up in the comparison.
    const QByteArray hostile = FileBytes(path_);
    store_.ReadInBackground(path_, kLayout);
    QVERIFY(!store_.Open(path_, kLayout));
    QCOMPARE(FileBytes(path_), hostile);
}

void RecordStoreTest::freshFileIsEmptyAndPastEnd()
{
    // With no records the cursor is past the end but not before the first, so a loop from First
    // until PastEnd does not run at all. Sum and Maximum give 0 for nothing, while Write and
    // Delete fail because they need a current record.
    QCOMPARE(store_.RecordCount(), 0);
    QVERIFY(store_.PastEnd());
    QVERIFY(!store_.BeforeFirst());
    QVERIFY(!store_.HasCurrent());
    QVERIFY(std::holds_alternative<std::monostate>(store_.Read(QStringLiteral("金额"))));
    QCOMPARE(store_.Sum(kAmount), 0.0);
    QCOMPARE(store_.Maximum(kAmount), 0.0);
    QVERIFY(!store_.Write(Row(1)));
    QVERIFY(!store_.Delete());
    QVERIFY(!RecordStore::Create(path_, kLayout)); // never over an existing file
}

void RecordStoreTest::appendMakesTheNewRecordLastAndCurrent()
{
    QVERIFY(store_.Append(Row(10)));
    QVERIFY(store_.Append(Row(20)));
    // Moves the cursor away from the end, so that record number 3 afterwards can only come from
    // Append itself, and not from where the cursor already stood.
    store_.First();
    QVERIFY(store_.Append(Row(30)));
    QCOMPARE(store_.RecordNumber(), 3);
    QCOMPARE(Amount(store_), 30.0);
    QCOMPARE(store_.RecordCount(), 3);
}

void RecordStoreTest::navigationAndRecordNumbers()
{
    for (const double amount : {1.0, 2.0, 3.0})
        QVERIFY(store_.Append(Row(amount)));
    // The appends left the cursor on record 3. Opening the same path again on an open store has to
    // bring it back to the first record.
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.RecordNumber(), 1); // a freshly opened file stands on its first record
    store_.Skip();
    QCOMPARE(Amount(store_), 2.0);
    store_.Last();
    QCOMPARE(Amount(store_), 3.0);
    // The places just outside count as steps of their own: from record 3 one step leads past the
    // end, and one step back leads to 3 again. In the same way record 1 less one is before the
    // first, and one step on is record 1.
    store_.Skip();
    QVERIFY(store_.PastEnd());
    store_.Skip(-1);
    QCOMPARE(Amount(store_), 3.0);
    store_.First();
    store_.Skip(-1);
    QVERIFY(store_.BeforeFirst());
    store_.Skip(1);
    QCOMPARE(store_.RecordNumber(), 1);
}

void RecordStoreTest::goToOutsideTheFile()
{
    QVERIFY(store_.Append(Row(1)));
    QVERIFY(store_.Append(Row(2)));
    // Any number below 1 puts the cursor before the first record, and 3, one more than the two
    // records, puts it past the end. Neither place is a dead end: GoTo(2) works from there.
    store_.GoTo(0);
    QVERIFY(store_.BeforeFirst());
    QVERIFY(!store_.HasCurrent());
    store_.GoTo(-5);
    QVERIFY(store_.BeforeFirst());
    store_.GoTo(3);
    QVERIFY(store_.PastEnd());
    store_.GoTo(2);
    QCOMPARE(Amount(store_), 2.0);
}

void RecordStoreTest::readByNameGivesTypedValues()
{
    // 1000.25 has an exact binary form, so it can be compared for equality. The line break in the
    // text must come back as the same two characters, with neither dropped nor changed.
    QVERIFY(store_.Append({1000.25, QDate(2010, 10, 12), QStringLiteral("多行\r\n备注")}));
    QCOMPARE(store_.Read(QStringLiteral("金额")), FieldValue(1000.25));
    QCOMPARE(store_.Read(QStringLiteral("日期")), FieldValue(QDate(2010, 10, 12)));
    QCOMPARE(store_.Read(QStringLiteral("说明")), FieldValue(QStringLiteral("多行\r\n备注")));
    // A field the file does not have reads as no value, the same as a cell without one; Read
    // reports no failure.
    QVERIFY(std::holds_alternative<std::monostate>(store_.Read(QStringLiteral("没有的字段"))));
    QCOMPARE(store_.FileLayout(), kLayout);
}

void RecordStoreTest::writeOverwritesOnlyTheCurrentRecord()
{
    for (const double amount : {1.0, 2.0, 3.0})
        QVERIFY(store_.Append(Row(amount)));
    // Append leaves the cursor on record 3, so a Write that went to the last record instead of the
    // current one would give 1, 2, 22 in the file rather than 1, 22, 3.
    store_.GoTo(2);
    QVERIFY(store_.Write(Row(22, QDate(2020, 1, 1), QStringLiteral("改"))));
    QCOMPARE(store_.RecordNumber(), 2);
    QCOMPARE(Amount(store_), 22.0);
    RecordStore other;
    QVERIFY(other.Open(path_));
    QList<double> amounts;
    for (other.First(); !other.PastEnd(); other.Skip())
        amounts << Amount(other);
    QCOMPARE(amounts, (QList<double>{1, 22, 3}));
}

void RecordStoreTest::purgeKeepsOrderAndChoosesTheCurrentRecord_data()
{
    // The amounts equal the record numbers before the purge. With 2 deleted from 1, 2, 3 the
    // cursor keeps its number and shows 3; with 3 deleted no record has that number any more, so
    // the cursor falls back to the new last one, 2.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QList<double>>("left");
    QTest::addColumn<double>("current"); // -1: no current record
    QTest::newRow("middle: the next record takes its number") << 3 << 2 << QList<double>{1, 3} << 3.0;
    QTest::newRow("first") << 3 << 1 << QList<double>{2, 3} << 2.0;
    QTest::newRow("last: the new last record") << 3 << 3 << QList<double>{1, 2} << 2.0;
    QTest::newRow("the only one: none") << 1 << 1 << QList<double>{} << -1.0;
}

void RecordStoreTest::purgeKeepsOrderAndChoosesTheCurrentRecord()
{
    QFETCH(int, count);
    QFETCH(int, deleted);
    QFETCH(QList<double>, left);
    QFETCH(double, current);
    for (int i = 1; i <= count; ++i)
        QVERIFY(store_.Append(Row(i)));
    store_.GoTo(deleted);
    QVERIFY(store_.Delete());
    QVERIFY(store_.Purge());
    if (current < 0)
        QVERIFY(!store_.HasCurrent());
    else
        QCOMPARE(Amount(store_), current);
    // Opens the file again so that the order is judged by what a new reader finds, not by what the
    // store kept in memory across the purge.
    QVERIFY(store_.Open(path_));
    QList<double> amounts;
    for (store_.First(); !store_.PastEnd(); store_.Skip())
        amounts << Amount(store_);
    QCOMPARE(amounts, left);
}

void RecordStoreTest::failedPurgeForgetsItsMarks()
{
    QVERIFY(store_.Append(Row(1)));
    QVERIFY(store_.Append(Row(2)));
    store_.GoTo(1);
    // Leaves a mark on record 1 that the coming Purge fails to carry out. Were the mark kept, the
    // later Purge would remove records 1 and 2 together and leave none; the test expects record 1
    // to be there still.
    QVERIFY(store_.Delete());
    // Another connection holds the write lock, so the purge cannot commit.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path_).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. It has to be
    // rolled back before the second Purge, which would otherwise meet the same lock.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!store_.Purge());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store_.GoTo(2);
    QVERIFY(store_.Delete());
    QVERIFY(store_.Purge());
    QCOMPARE(store_.RecordCount(), 1);
    store_.First();
    QCOMPARE(Amount(store_), 1.0);
}

void RecordStoreTest::findSearchesFromTheCurrentRecordOn()
{
    for (const char* text : {"五", "七", "五", "九"})
        QVERIFY(store_.Append(Row(1, QDate(2008, 3, 5), QString::fromUtf8(text))));
    const RecordCondition isFive = RecordCondition::TextEquals(QStringLiteral("说明"), QStringLiteral("五"));
    store_.First();
    // The search includes the current record, so it finds record 1 without moving. To get to the
    // next match the caller has to Skip first: from 2 it finds 3, and from 4 there is nothing
    // more.
    QVERIFY(store_.Find(isFive));
    QCOMPARE(store_.RecordNumber(), 1);
    store_.Skip();
    QVERIFY(store_.Find(isFive));
    QCOMPARE(store_.RecordNumber(), 3);
    store_.Skip();
    QVERIFY(!store_.Find(isFive));
}

void RecordStoreTest::sumAndMaximumLeaveTheCurrentRecord()
{
    QVERIFY(store_.Append(Row(100, QDate(2008, 3, 5), QStringLiteral("甲"))));
    QVERIFY(store_.Append(Row(200, QDate(2008, 10, 5), QStringLiteral("乙"))));
    QVERIFY(store_.Append(Row(50, QDate(2009, 3, 5), QStringLiteral("甲"))));
    // A record with neither date nor text: an invalid QDate and an empty value are both accepted
    // as missing. It is the one that DateMissing and the comparison with an empty text find below,
    // and its 7 makes the total 100 + 200 + 50 + 7 = 357.
    QVERIFY(store_.Append({7.0, QDate(), std::monostate{}}));
    store_.GoTo(2);
    const QString date = QStringLiteral("日期");
    QCOMPARE(store_.Sum(kAmount), 357.0);
    // Month and year must both fit: the 200 is from October 2008 and the 50 from March 2009, so
    // only the 100 is left.
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInMonth(date, 2008, 3)), 100.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInYear(date, 2008)), 300.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateMissing(date)), 7.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(QStringLiteral("说明"), QStringLiteral("甲"))), 150.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(QStringLiteral("说明"), QString())), 7.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::Nothing()), 0.0);
    // A condition on a field of another type reads that field as no date or as the empty text.
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInYear(QStringLiteral("说明"), 2008)), 0.0);
    // An amount read as a date is no date, so every record counts as missing one and the sum is
    // the full 357.
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateMissing(kAmount)), 357.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(date, QStringLiteral("甲"))), 0.0);
    QCOMPARE(store_.Maximum(kAmount), 200.0);
    QCOMPARE(store_.RecordNumber(), 2);
    store_.First();
    QVERIFY(!store_.Find(RecordCondition::DateInMonth(kAmount, 2008, 3)));
}

void RecordStoreTest::changesAreInTheFileAtOnce()
{
    QVERIFY(store_.Append(Row(1)));
    QVERIFY(store_.Append(Row(2)));
    RecordStore other;
    QVERIFY(other.Open(path_));
    QCOMPARE(other.RecordCount(), 2);
    store_.GoTo(1);
    QVERIFY(store_.Delete());
    QVERIFY(store_.Purge());
    // The other store is already open on this path and has shown two records. Opening again must
    // not rely on that earlier read.
    QVERIFY(other.Open(path_));
    QCOMPARE(other.RecordCount(), 1);
}

void RecordStoreTest::textIsStoredLiterally()
{
    // If this text were pasted into the SQL, its quote would end the literal and the rest would
    // run as a statement of its own. It has to come back from the file letter for letter.
    const QString hostile = QStringLiteral("x'); DROP TABLE \"记录\"; --");
    QVERIFY(store_.Append(Row(1, QDate(2008, 3, 5), hostile)));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.Read(QStringLiteral("说明")), FieldValue(hostile));
}

void RecordStoreTest::manyDistinctTextsAreReadFromTheFile()
{
    // Fifty more different texts than the image keeps, so that they have to come from the file.
    // The text 备注4100 asked for below exists only if the count is above 4100, so this test needs
    // kMaxDistinctTexts to be at least 4051.
    const int count = int(RecordImage::kMaxDistinctTexts) + 50;
    for (int i = 0; i < count; ++i)
        QVERIFY(store_.Append(Row(i, QDate(2008, 3, 5), QStringLiteral("备注%1").arg(i))));
    QVERIFY(store_.Open(path_));
    const QString note = QStringLiteral("说明");
    store_.GoTo(count);
    QCOMPARE(store_.Read(note), FieldValue(QStringLiteral("备注%1").arg(count - 1)));
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(note, QStringLiteral("备注4100"))), 4100.0);
    store_.First();
    QVERIFY(store_.Find(RecordCondition::TextEquals(note, QStringLiteral("备注7"))));
    // Amounts and texts count from 0 but record numbers from 1, so 备注7 is record 8. The rows of
    // Table count from 0 again, and row 9 holds 备注9.
    QCOMPARE(store_.RecordNumber(), 8);
    QCOMPARE(store_.Table().Value(9, store_.Table().ColumnOf(note)), FieldValue(QStringLiteral("备注9")));
}

void RecordStoreTest::cellsWrittenByAnotherProgramReadAsTheirFieldsRead_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldValue>("expected");
    const QString date = QStringLiteral("日期");
    // The cells are written as plain SQL because Append takes only typed values and could not
    // bring in a date such as 2025-02-30. A date cell that is not a real day in the form
    // 2024-02-29 is expected to read as no value, and not as some day nearby.
    const QByteArray insert = "INSERT INTO \"记录\" VALUES";
    QTest::newRow("a leap day") << insert + "(1,'2024-02-29','x')" << 1 << date << FieldValue(QDate(2024, 2, 29));
    QTest::newRow("a day not in the calendar") << insert + "(1,'2025-02-30','x')" << 1 << date << FieldValue();
    QTest::newRow("a date of another shape") << insert + "(1,'2025-2-3','x')" << 1 << date << FieldValue();
    QTest::newRow("the year 0") << insert + "(1,'0000-01-01','x')" << 1 << date << FieldValue();
    QTest::newRow("no date") << insert + "(1,NULL,'x')" << 1 << date << FieldValue();
    QTest::newRow("no amount") << insert + "(NULL,'2008-03-05','x')" << 1 << kAmount << FieldValue();
    // The first record has a text and the second has none, so a reader that carried the last text
    // over to an empty cell would be found out.
    QTest::newRow("no text") << insert + "(1,'2008-03-05','x'),(1,'2008-03-05',NULL)" << 2 << kNote << FieldValue();
    QTest::newRow("an empty text is a text")
        << insert + "(1,'2008-03-05',NULL),(1,'2008-03-05','')" << 2 << kNote << FieldValue(QStringLiteral(""));
    // 早餐 is the beginning of 早餐面包. If equal texts are looked up to be shared, they must be
    // compared over their full length, or one of the two would be read as the other; the next row
    // tries the opposite order.
    QTest::newRow("a text met again after a longer one")
        << insert + "(1,'2008-03-05','早餐'),(1,'2008-03-05','早餐面包'),(1,'2008-03-05','早餐')" << 3 << kNote
        << FieldValue(QStringLiteral("早餐"));
    QTest::newRow("a longer text after a shorter one") << insert + "(1,'2008-03-05','早餐'),(1,'2008-03-05','早餐面包')"
                                                       << 2 << kNote << FieldValue(QStringLiteral("早餐面包"));
}

void RecordStoreTest::cellsWrittenByAnotherProgramReadAsTheirFieldsRead()
{
    QFETCH(QByteArray, sql);
    QFETCH(int, record);
    QFETCH(QString, field);
    QFETCH(FieldValue, expected);
    store_.CloseAll();
    QVERIFY(RunSql(path_, sql.constData()));
    QVERIFY(store_.Open(path_));
    store_.GoTo(record);
    const FieldValue read = store_.Read(field);
    // The index tells which kind of value came back. It keeps no value apart from an empty text,
    // which look alike once they are shown as text.
    QCOMPARE(read.index(), expected.index());
    QCOMPARE(read, expected);
}

void RecordStoreTest::aTableKeepsWhatItWasGiven()
{
    QVERIFY(store_.Append(Row(1)));
    // Holds on to the table as it is with one record. The Append and the Write that follow must
    // not reach it: it goes on showing one record of amount 1, while a table asked for afterwards
    // shows two records and 10.
    const RecordTable before = store_.Table();
    QVERIFY(store_.Append(Row(2)));
    store_.GoTo(1);
    QVERIFY(store_.Write(Row(10)));
    QCOMPARE(before.Count(), 1);
    QCOMPARE(before.Value(0, before.ColumnOf(kAmount)), FieldValue(1.0));
    QCOMPARE(store_.Table().Count(), 2);
    QCOMPARE(store_.Table().Value(0, 0), FieldValue(10.0));
}

void RecordStoreTest::changesByAnotherProgramAreSeenAtTheNextOpen()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    RecordStore other;
    QVERIFY(other.Open(path_));
    QVERIFY(other.Append(Row(2)));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.RecordCount(), 2);
    store_.CloseAll();
    // An update leaves the number of records as it was, so the sum has to show that the change was
    // seen: 5 + 2 = 7, where the old records would give 3.
    QVERIFY(RunSql(path_, "UPDATE \"记录\" SET \"金额\"=5 WHERE rowid=1;"));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.Sum(kAmount), 7.0);
}

void RecordStoreTest::aReplacedOrRemovedFileIsSeenAtTheNextOpen()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    // The new file has the same path and the same fields but no records. A store that went by the
    // path alone could answer from the file it read before and still show one record.
    const QString other = dir_->filePath(QStringLiteral("另一个.edb"));
    QVERIFY(RecordStore::Create(other, kLayout));
    QVERIFY(QFile::remove(path_));
    QVERIFY(QFile::rename(other, path_));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.RecordCount(), 0);
    store_.CloseAll();
    QVERIFY(QFile::remove(path_));
    // With the file gone, Open has to fail; it may neither answer from an earlier read nor make a
    // new file.
    QVERIFY(!store_.Open(path_));
}

void RecordStoreTest::valuesOfTheWrongShapeAreRefused()
{
    // Too few values are refused, and so is a text in the place of a number, even one that reads
    // as a number such as "1". The count of 0 afterwards shows that no part of either record was
    // stored.
    QVERIFY(!store_.Append({1.0, QDate(2008, 3, 5)}));
    QVERIFY(!store_.Append({QStringLiteral("1"), QDate(2008, 3, 5), QStringLiteral("x")}));
    QCOMPARE(store_.RecordCount(), 0);
}

void RecordStoreTest::nothingOpenReadsEmptyAndChangesNothing()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    // With nothing open, each question gets an empty answer, moving the cursor does nothing, and
    // each change reports failure, so callers need not ask IsOpen first.
    QVERIFY(!store_.IsOpen());
    QCOMPARE(store_.Sum(kAmount), 0.0);
    QCOMPARE(store_.Maximum(kAmount), 0.0);
    QCOMPARE(store_.RecordCount(), 0);
    QCOMPARE(store_.RecordNumber(), 0);
    store_.First();
    QVERIFY(!store_.HasCurrent());
    QVERIFY(!store_.Append(Row(2)));
    QVERIFY(!store_.Write(Row(2)));
    QVERIFY(!store_.Delete());
    QVERIFY(!store_.Purge());
}

void RecordStoreTest::refusesFilesThatAreNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("0-byte") << "empty";
    QTest::newRow("text") << "text";
    QTest::newRow("foreign SQLite database") << "foreign";
    QTest::newRow("ours with a wrong layout") << "layout";
    QTest::newRow("ours without its table") << "table";
    // A trigger would run other statements each time the store adds a record, so the file is
    // refused even though its table has the right fields.
    QTest::newRow("ours with a trigger") << "trigger";
    QTest::newRow("ours with a view") << "view";
    QTest::newRow("ours with a column constraint") << "constraint";
    QTest::newRow("ours with its table as a view") << "table view";
    QTest::newRow("directory") << "directory";
    QTest::newRow("truncated") << "truncated";
}

void RecordStoreTest::refusesFilesThatAreNotOurs()
{
    QFETCH(QString, kind);
    // The store has to be closed first, so that the check of IsOpen after the refusal speaks of
    // the bad file and not of the one init opened.
    store_.CloseAll();
    const QString path = dir_->filePath(QStringLiteral("bad.edb"));
    if (kind == u"empty") {
        QVERIFY(WriteFileBytes(path, {}));
    } else if (kind == u"text") {
        QVERIFY(WriteFileBytes(path, "本次进帐,进帐时间\n100,2008-03-05\n"));
    } else if (kind == u"foreign") {
        QVERIFY(RunSql(path, "CREATE TABLE t(a); INSERT INTO t VALUES(1);"));
    } else if (kind == u"layout") {
        QVERIFY(RecordStore::Create(path, kLayout));
        QVERIFY(RunSql(path, "ALTER TABLE \"记录\" ADD COLUMN \"图\" BLOB;"));
    } else if (kind == u"table") {
        QVERIFY(RecordStore::Create(path, kLayout));
        QVERIFY(RunSql(path, "DROP TABLE \"记录\";"));
    } else if (kind == u"trigger") {
        QVERIFY(RecordStore::Create(path, kLayout));
        QVERIFY(RunSql(path, "CREATE TRIGGER t AFTER INSERT ON \"记录\" BEGIN DELETE FROM \"记录\"; END;"));
    } else if (kind == u"view") {
        QVERIFY(RecordStore::Create(path, kLayout));
        QVERIFY(RunSql(path, "CREATE VIEW v AS SELECT * FROM \"记录\";"));
    } else if (kind == u"constraint") {
        // The table is written by hand, with the same fields in the same order, because Create has
        // no means to add a CHECK. Only the whole definition of the column gives it away, not its
        // name or place.
        QVERIFY(RunSql(path, "PRAGMA application_id=1363692610; PRAGMA user_version=1; CREATE TABLE \"记录\"("
                             "\"金额\" REAL CHECK(\"金额\">0),\"日期\" DATETEXT,\"说明\" TEXT);"));
    } else if (kind == u"table view") {
        // A view with the table's name and its three field names would satisfy a check that looks
        // only at names, so what kind of thing bears the name has to be looked at too.
        QVERIFY(RunSql(path, "PRAGMA application_id=1363692610; PRAGMA user_version=1; CREATE TABLE t(a,b,c); "
                             "CREATE VIEW \"记录\"(\"金额\",\"日期\",\"说明\") AS SELECT a, b, c FROM t;"));
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"truncated") {
        QVERIFY(store_.Open(path_));
        QVERIFY(store_.Append(Row(1)));
        store_.CloseAll();
        // An SQLite file begins with a header of 100 bytes, so 60 bytes break off within it. The
        // store is closed before the copy is taken.
        QVERIFY(WriteFileBytes(path, FileBytes(path_).left(60)));
    }
    const QByteArray before = FileBytes(path);
    QVERIFY(!store_.Open(path));
    QVERIFY(!store_.IsOpen());
    QCOMPARE(FileBytes(path), before);
    // A refusal may not leave anything behind: the missing file must still be missing, since
    // opening a database can create it, and every other kind must still be in its place.
    QCOMPARE(QFileInfo::exists(path), kind != u"missing");
}

void RecordStoreTest::readOnlyFileRefusesWrites()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray before = FileBytes(path_);
    {
        // On Linux, permission bits do not hold back root, under which tests may run. The probe
        // makes sure that the file really cannot be written here; otherwise the refusals below
        // would prove nothing about the bits.
        const AsOrdinaryUser user({dir_->path()});
        QFile probe(path_);
        QVERIFY(!probe.open(QIODevice::ReadWrite));
        RecordStore store;
        QVERIFY(store.Open(path_));
        QVERIFY(!store.Append(Row(2)));
        QVERIFY(!store.Write(Row(2)));
    }
    QCOMPARE(FileBytes(path_), before);
}

void RecordStoreTest::openRefusesAFileWithOtherFields()
{
    QVERIFY(store_.Append(Row(1)));
    const QByteArray before = FileBytes(path_);
    // The four other layouts each differ in one way: the order, a name, a type, and the number of
    // fields. None may be taken as close enough.
    const Layout reordered{kLayout[0], kLayout[2], kLayout[1]};
    const Layout renamed{{QStringLiteral("数额"), FieldType::Number}, kLayout[1], kLayout[2]};
    const Layout retyped{kLayout[0], kLayout[1], {QStringLiteral("说明"), FieldType::Number}};
    // The file is kept open between opens; asking for other fields refuses it all the same.
    for (const Layout& other : {reordered, renamed, retyped, Layout{kLayout[0], kLayout[1]}}) {
        // A refused Open leaves the store closed, so each round begins with a good one. The fresh
        // store then tries the same layout without any file kept from before.
        QVERIFY(store_.Open(path_, kLayout));
        QVERIFY(!store_.Open(path_, other));
        QVERIFY(!store_.IsOpen());
        RecordStore fresh;
        QVERIFY(!fresh.Open(path_, other));
    }
    QCOMPARE(FileBytes(path_), before);
}

void RecordStoreTest::aSchemaChangedWhileOpenIsRefusedAtTheNextChange()
{
    QVERIFY(store_.Append(Row(1)));
    QVERIFY(store_.Append(Row(2)));
    QVERIFY(RunSql(path_, "CREATE TRIGGER t AFTER INSERT ON \"记录\" BEGIN DELETE FROM \"记录\"; END;"));
    // Taken after the trigger is in the file, so the comparison is about the Append alone. Had the
    // insert run, the trigger would have emptied the table; the store has to look at the schema
    // again before it writes, and close when it no longer fits.
    const QByteArray before = FileBytes(path_);
    QVERIFY(!store_.Append(Row(3)));
    QVERIFY(!store_.IsOpen());
    QCOMPARE(FileBytes(path_), before);
    QVERIFY(!store_.Open(path_));
}

void RecordStoreTest::changesAfterAnotherProgramChangedTheFile_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("goesAhead");
    QTest::addColumn<QList<double>>("file");
    QTest::addColumn<double>("current"); // the current record's amount afterwards
    using L = QList<double>;
    struct Case {
        const char* other;
        const char* change;
        // An append does not depend on the shown record and always goes ahead. Write and purge go
        // ahead only if the shown record, 300 with its date and text, is still in the file as
        // shown; changes to other records do not stop them.
        bool goesAhead;
        L file;
        // After a refusal the store shows the file as it now is: 888 in place of the 300, or 200
        // when the last record is gone. After a purge with 400 appended behind, record number 3 is
        // the 400.
        double current;
    };
    // The file holds 100, 200, 300 and the store shows 300 when the other program acts. The
    // change appends 999, overwrites the shown record with 333, or purges the shown record.
    const QList<Case> cases{
        {"nothing", "append", true, L{100, 200, 300, 999}, 999},
        {"nothing", "write", true, L{100, 200, 333}, 333},
        {"nothing", "purge", true, L{100, 200}, 200},
        {"replaced the last record", "append", true, L{100, 200, 888, 999}, 999},
        {"replaced the last record", "write", false, L{100, 200, 888}, 888},
        {"replaced the last record", "purge", false, L{100, 200, 888}, 888},
        {"changed the last record's text", "append", true, L{100, 200, 300, 999}, 999},
        {"changed the last record's text", "write", false, L{100, 200, 300}, 300},
        {"changed the last record's text", "purge", false, L{100, 200, 300}, 300},
        {"changed another record", "append", true, L{111, 200, 300, 999}, 999},
        {"changed another record", "write", true, L{111, 200, 333}, 333},
        {"changed another record", "purge", true, L{111, 200}, 200},
        {"deleted the last record", "append", true, L{100, 200, 999}, 999},
        {"deleted the last record", "write", false, L{100, 200}, 200},
        {"deleted the last record", "purge", false, L{100, 200}, 200},
        {"appended", "append", true, L{100, 200, 300, 400, 999}, 999},
        {"appended", "write", true, L{100, 200, 333, 400}, 333},
        {"appended", "purge", true, L{100, 200, 400}, 400},
    };
    // Both writers go through the same 18 cases, which makes 36 rows, so the outcome may not
    // depend on whether the other program uses this store or plain SQL.
    for (const char* by : {"store", "sqlite3"})
        for (const Case& c : cases)
            QTest::addRow("%s %s, then %s", by, c.other, c.change)
                << QString::fromLatin1(by) << QString::fromLatin1(c.other) << QString::fromLatin1(c.change)
                << c.goesAhead << c.file << c.current;
    // Another file with the same records counts as unchanged: write and purge go ahead, since it
    // is the shown record that is compared and not the identity of the file.
    const QList<Case> replacedFile{
        {"nothing", "append", true, L{100, 200, 300, 999}, 999},
        {"nothing", "write", true, L{100, 200, 333}, 333},
        {"nothing", "purge", true, L{100, 200}, 200},
        {"replaced the last record", "append", true, L{100, 200, 888, 999}, 999},
        {"replaced the last record", "write", false, L{100, 200, 888}, 888},
        {"replaced the last record", "purge", false, L{100, 200, 888}, 888},
    };
    // The string_view makes this a comparison of characters; two const char pointers would be
    // compared by address.
    for (const Case& c : replacedFile)
        QTest::addRow("file replaced, %s, then %s", c.other == std::string_view("nothing") ? "same records" : c.other,
                      c.change)
            << QStringLiteral("file") << QString::fromLatin1(c.other) << QString::fromLatin1(c.change) << c.goesAhead
            << c.file << c.current;
}

void RecordStoreTest::changesAfterAnotherProgramChangedTheFile()
{
    QFETCH(QString, by);
    QFETCH(QString, other);
    QFETCH(QString, change);
    QFETCH(bool, goesAhead);
    QFETCH(QList<double>, file);
    QFETCH(double, current);
    for (const double amount : {100.0, 200.0, 300.0})
        QVERIFY(store_.Append(Row(amount)));
    QVERIFY(store_.Open(path_));
    store_.Last();
    QCOMPARE(Amount(store_), 300.0);
    QCOMPARE(AsText(store_.Read(kNote)), QStringLiteral("x"));

    // From here on store_ holds an outdated picture of the file. It is not opened again, so the
    // change itself has to find out what happened.
    ChangeBehindTheStore(by, other, path_, dir_->filePath(QStringLiteral("替换.edb")));
    bool done = false;
    if (change == u"append")
        done = store_.Append(Row(999)).Done();
    else if (change == u"write")
        done = store_.Write(Row(333)).Done();
    else
        done = store_.Delete() && store_.Purge();

    QCOMPARE(done, goesAhead);
    QCOMPARE(Amounts(path_), file);
    // Asked before Contents walks through the store, so this is the cursor just as the change left
    // it.
    QCOMPARE(Amount(store_), current);
    // Whether it went ahead or not, the store now shows the file as it is.
    RecordStore fresh;
    QVERIFY(fresh.Open(path_));
    // Amounts leaves out the texts, so this is where a text changed by the other program, y
    // instead of x, must show up in the store as well.
    QCOMPARE(Contents(store_), Contents(fresh));
    QCOMPARE(IntegrityCheck(path_), QStringLiteral("ok"));
}

void RecordStoreTest::textsTheImageDoesNotHoldAreComparedAsShown_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("changedRecord"); // its text is changed behind the store
    QTest::addColumn<bool>("goesAhead");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("lastAmount");
    // Record number, row id and amount are the same in this file, so record 5000 is the last and
    // the shown one. A write that goes ahead puts 1 there and keeps 5000 records; a purge that
    // goes ahead leaves 4999, the last with amount 4999; a refusal leaves 5000 and 5000.
    QTest::newRow("write, the shown text changed") << "write" << 5000 << false << 5000 << 5000.0;
    QTest::newRow("write, another record's text changed") << "write" << 1 << true << 5000 << 1.0;
    QTest::newRow("purge, the shown text changed") << "purge" << 5000 << false << 5000 << 5000.0;
    QTest::newRow("purge, another record's text changed") << "purge" << 1 << true << 4999 << 4999.0;
}

void RecordStoreTest::textsTheImageDoesNotHoldAreComparedAsShown()
{
    QFETCH(QString, change);
    QFETCH(int, changedRecord);
    QFETCH(bool, goesAhead);
    QFETCH(int, count);
    QFETCH(double, lastAmount);
    // More distinct texts than the image holds, so they are read from the file.
    QVERIFY(RunSql(path_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                          "INSERT INTO \"记录\" SELECT i, '2008-03-05', '备注' || i FROM n;"));
    QVERIFY(store_.Open(path_));
    store_.Last();
    // The text has been shown before it is changed in the file. A store that fetched the old text
    // only when making its change would find 改过 already there, compare it with itself and see no
    // difference. The count of 5000 must stay above kMaxDistinctTexts for this to be tried.
    QCOMPARE(AsText(store_.Read(kNote)), QStringLiteral("备注5000"));
    const QByteArray sql =
        QStringLiteral("UPDATE \"记录\" SET \"说明\"='改过' WHERE rowid=%1;").arg(changedRecord).toUtf8();
    QVERIFY(RunSql(path_, sql.constData()));
    // Row(1) brings amount 1, which no other record near the end has, so the last amount alone
    // tells whether the write took place.
    const bool done = change == u"write" ? store_.Write(Row(1)).Done() : store_.Delete() && store_.Purge();
    QCOMPARE(done, goesAhead);
    const QList<double> amounts = Amounts(path_);
    QCOMPARE(amounts.size(), count);
    QCOMPARE(amounts.last(), lastAmount);
}

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "test_record_store.moc"
