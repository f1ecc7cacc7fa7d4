#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/ordinary_user.h"

namespace {

const Layout kLayout{{QStringLiteral("金额"), FieldType::Number},
                     {QStringLiteral("日期"), FieldType::Date},
                     {QStringLiteral("说明"), FieldType::Text}};

FieldValues Row(double amount, QDate date = QDate(2008, 3, 5), const QString& text = QStringLiteral("x"))
{
    return {amount, date, text};
}

double Amount(const RecordStore& store) { return AsNumber(store.Read(QStringLiteral("金额"))); }

const QString kAmount = QStringLiteral("金额");

} // namespace

class RecordStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freshFileIsEmptyAndPastEnd();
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
    void aTableKeepsWhatItWasGiven();
    void changesByAnotherProgramAreSeenAtTheNextOpen();
    void aReplacedOrRemovedFileIsSeenAtTheNextOpen();
    void valuesOfTheWrongShapeAreRefused();
    void nothingOpenReadsEmptyAndChangesNothing();
    void refusesFilesThatAreNotOurs_data();
    void refusesFilesThatAreNotOurs();
    void readOnlyFileRefusesWrites();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    RecordStore store_;
};

void RecordStoreTest::init()
{
    store_.CloseAll();
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("记录.edb"));
    QVERIFY(RecordStore::Create(path_, kLayout));
    QVERIFY(store_.Open(path_));
}

void RecordStoreTest::freshFileIsEmptyAndPastEnd()
{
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
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.RecordNumber(), 1); // a freshly opened file stands on its first record
    store_.Skip();
    QCOMPARE(Amount(store_), 2.0);
    store_.Last();
    QCOMPARE(Amount(store_), 3.0);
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
    QVERIFY(store_.Append({1000.25, QDate(2010, 10, 12), QStringLiteral("多行\r\n备注")}));
    QCOMPARE(store_.Read(QStringLiteral("金额")), FieldValue(1000.25));
    QCOMPARE(store_.Read(QStringLiteral("日期")), FieldValue(QDate(2010, 10, 12)));
    QCOMPARE(store_.Read(QStringLiteral("说明")), FieldValue(QStringLiteral("多行\r\n备注")));
    QVERIFY(std::holds_alternative<std::monostate>(store_.Read(QStringLiteral("没有的字段"))));
    QCOMPARE(store_.FileLayout(), kLayout);
}

void RecordStoreTest::writeOverwritesOnlyTheCurrentRecord()
{
    for (const double amount : {1.0, 2.0, 3.0})
        QVERIFY(store_.Append(Row(amount)));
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
    QVERIFY(store_.Delete());
    // Another connection holds the write lock, so the purge cannot commit.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path_).constData(), &other), SQLITE_OK);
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
    QVERIFY(store_.Append({7.0, QDate(), std::monostate{}}));
    store_.GoTo(2);
    const QString date = QStringLiteral("日期");
    QCOMPARE(store_.Sum(kAmount), 357.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInMonth(date, 2008, 3)), 100.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInYear(date, 2008)), 300.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateMissing(date)), 7.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(QStringLiteral("说明"), QStringLiteral("甲"))), 150.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::TextEquals(QStringLiteral("说明"), QString())), 7.0);
    QCOMPARE(store_.Sum(kAmount, RecordCondition::Nothing()), 0.0);
    // A condition on a field of another type reads that field as no date or as the empty text.
    QCOMPARE(store_.Sum(kAmount, RecordCondition::DateInYear(QStringLiteral("说明"), 2008)), 0.0);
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
    QVERIFY(other.Open(path_));
    QCOMPARE(other.RecordCount(), 1);
}

void RecordStoreTest::textIsStoredLiterally()
{
    const QString hostile = QStringLiteral("x'); DROP TABLE \"记录\"; --");
    QVERIFY(store_.Append(Row(1, QDate(2008, 3, 5), hostile)));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.Read(QStringLiteral("说明")), FieldValue(hostile));
}

void RecordStoreTest::manyDistinctTextsAreReadFromTheFile()
{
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
    QCOMPARE(store_.RecordNumber(), 8);
    QCOMPARE(store_.Table().Value(9, store_.Table().ColumnOf(note)), FieldValue(QStringLiteral("备注9")));
}

void RecordStoreTest::aTableKeepsWhatItWasGiven()
{
    QVERIFY(store_.Append(Row(1)));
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
    QVERIFY(RunSql(path_, "UPDATE \"记录\" SET \"金额\"=5 WHERE rowid=1;"));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.Sum(kAmount), 7.0);
}

void RecordStoreTest::aReplacedOrRemovedFileIsSeenAtTheNextOpen()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    const QString other = dir_->filePath(QStringLiteral("另一个.edb"));
    QVERIFY(RecordStore::Create(other, kLayout));
    QVERIFY(QFile::remove(path_));
    QVERIFY(QFile::rename(other, path_));
    QVERIFY(store_.Open(path_));
    QCOMPARE(store_.RecordCount(), 0);
    store_.CloseAll();
    QVERIFY(QFile::remove(path_));
    QVERIFY(!store_.Open(path_));
}

void RecordStoreTest::valuesOfTheWrongShapeAreRefused()
{
    QVERIFY(!store_.Append({1.0, QDate(2008, 3, 5)}));
    QVERIFY(!store_.Append({QStringLiteral("1"), QDate(2008, 3, 5), QStringLiteral("x")}));
    QCOMPARE(store_.RecordCount(), 0);
}

void RecordStoreTest::nothingOpenReadsEmptyAndChangesNothing()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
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
    QTest::newRow("directory") << "directory";
    QTest::newRow("truncated") << "truncated";
}

void RecordStoreTest::refusesFilesThatAreNotOurs()
{
    QFETCH(QString, kind);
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
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"truncated") {
        QVERIFY(store_.Open(path_));
        QVERIFY(store_.Append(Row(1)));
        store_.CloseAll();
        QVERIFY(WriteFileBytes(path, FileBytes(path_).left(60)));
    }
    const QByteArray before = FileBytes(path);
    QVERIFY(!store_.Open(path));
    QVERIFY(!store_.IsOpen());
    QCOMPARE(FileBytes(path), before);
    QCOMPARE(QFileInfo::exists(path), kind != u"missing");
}

void RecordStoreTest::readOnlyFileRefusesWrites()
{
    QVERIFY(store_.Append(Row(1)));
    store_.CloseAll();
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray before = FileBytes(path_);
    {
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

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "test_record_store.moc"
