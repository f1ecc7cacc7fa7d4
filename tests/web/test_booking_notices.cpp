// The notices the service leaves for an open window: what it reads of them, line by line, while
// the service may be writing the next one.

#include <QFile>
#include <QTest>

#include "support/temp_base.h"
#include "web/booking_notices.h"

namespace {

const char kWholeLine[] = "{\"ledger\":\"支出\",\"row\":7,\"amount\":12.5,\"date\":\"2026-12-20\",\"person\":\"乖乖\","
                          "\"category\":\"零食\",\"note\":\"包子\",\"phone\":\"乖乖的手机\"}\n";

void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class BookingNoticesTest final : public QObject {
    Q_OBJECT
private slots:
    void toldEntryReadsBackWhole()
    {
        TempBaseDirectory base;
        const LedgerRecord record = Record(12.5, QDate(2026, 12, 20), "乖乖", "零食", "包子");
        QVERIFY(TellBooked({{LedgerKind::Expense, 7, record, QStringLiteral("乖乖的手机")}}));
        qint64 offset = 0;
        const std::vector<BookedEntry> read = ReadBooked(BookingNoticesPath(), &offset);
        QCOMPARE(read.size(), size_t(1));
        QCOMPARE(read[0].kind, LedgerKind::Expense);
        QCOMPARE(read[0].rowId, qint64(7));
        QVERIFY(read[0].record == record);
        QCOMPARE(read[0].phone, QStringLiteral("乖乖的手机"));
        QCOMPARE(offset, QFile(BookingNoticesPath()).size());
        QVERIFY(ReadBooked(BookingNoticesPath(), &offset).empty());
    }

    void readsOnlyWholeNotices_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("offsetBefore");
        QTest::addColumn<int>("entries");
        QTest::addColumn<qint64>("offsetAfter"); // -1: the whole file
        const QByteArray line(kWholeLine);
        QTest::newRow("half a line waits for the rest")
            << line + line.left(20) << qint64(0) << 1 << qint64(line.size());
        QTest::newRow("a file shorter than the offset is read from its start")
            << line << qint64(10 * line.size()) << 1 << qint64(-1);
        QTest::newRow("a line that is no notice is passed over")
            << QByteArray("{\"ledger\":\"支出\",\"row\":0}\nnot json\n") + line << qint64(0) << 1 << qint64(-1);
        QTest::newRow("an unknown ledger is passed over")
            << QByteArray(line).replace("支出", "存款") << qint64(0) << 0 << qint64(-1);
    }
    void readsOnlyWholeNotices()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, offsetBefore);
        QFETCH(int, entries);
        QFETCH(qint64, offsetAfter);
        TempBaseDirectory base;
        const QString path = base.File(QStringLiteral("notices.jsonl"));
        Write(path, bytes, QIODevice::WriteOnly);
        qint64 offset = offsetBefore;
        QCOMPARE(int(ReadBooked(path, &offset).size()), entries);
        QCOMPARE(offset, offsetAfter < 0 ? qint64(bytes.size()) : offsetAfter);
    }

    void restOfAHalfLineIsReadWhenWritten()
    {
        TempBaseDirectory base;
        const QString path = base.File(QStringLiteral("notices.jsonl"));
        const QByteArray line(kWholeLine);
        Write(path, line.left(30), QIODevice::WriteOnly);
        qint64 offset = 0;
        QVERIFY(ReadBooked(path, &offset).empty());
        QCOMPARE(offset, qint64(0));
        Write(path, line.mid(30), QIODevice::Append);
        QCOMPARE(ReadBooked(path, &offset).size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(BookingNoticesTest)
#include "test_booking_notices.moc"
