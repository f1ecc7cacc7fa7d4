// The notices the service leaves for an open window: what it reads of them, line by line, while
// the service may be writing the next one.

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <numeric>

#include "support/temp_base.h"
#include "web/booking_notices.h"

namespace {

// The newline at the end is part of the notice: tests below cut the line short to make one that is
// not finished.
const char kWholeLine[] = "{\"seq\":1,\"ledger\":\"支出\",\"row\":7,\"amount\":12.5,\"date\":\"2026-12-20\",\"person\":"
                          "\"乖乖\",\"category\":\"零食\",\"note\":\"包子\",\"phone\":\"乖乖的手机\"}\n";

// The same notice under another number.
QByteArray LineNumbered(int number)
{
    // The key and the comma belong to the text replaced, so the row and the amount keep their
    // values and the number may have several digits.
    return QByteArray(kWholeLine).replace("\"seq\":1,", "\"seq\":" + QByteArray::number(number) + ',');
}

void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    // The file is closed when this returns, so the bytes have left the buffer before a reader
    // looks for them.
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Rows start at 1 for n = 0; the last test takes the 1 off again to get n back.
BookedEntry Numbered(int n)
{
    return {LedgerKind::Expense, n + 1, Record(1, QDate(2026, 12, 20), "乖乖", "零食", QStringLiteral("第%1笔").arg(n)),
            QStringLiteral("乖乖的手机")};
}

} // namespace

class BookingNoticesTest final : public QObject {
    Q_OBJECT
private slots:
    void toldEntryReadsBackWhole()
    {
        TempBaseDirectory base;
        // The reader has to exist before the notice is told, for lines already there when it
        // starts do not count as new.
        BookingNoticeReader reader(BookingNoticesPath());
        const LedgerRecord record = Record(12.5, QDate(2026, 12, 20), "乖乖", "零食", "包子");
        QVERIFY(TellBooked({{LedgerKind::Expense, 7, record, QStringLiteral("乖乖的手机")}}));
        const std::vector<BookedEntry> read = reader.ReadNew();
        QCOMPARE(read.size(), size_t(1));
        QCOMPARE(read[0].kind, LedgerKind::Expense);
        QCOMPARE(read[0].rowId, qint64(7));
        QVERIFY(read[0].record == record);
        QCOMPARE(read[0].phone, QStringLiteral("乖乖的手机"));
        QVERIFY(reader.ReadNew().empty());
    }

    void readsOnlyWholeNotices_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        const QByteArray line(kWholeLine);
        // The cut after 20 bytes falls inside 支, whose UTF-8 bytes are 20 to 22 of the line, so
        // the half line is not even whole text.
        QTest::newRow("half a line waits for the rest") << line + LineNumbered(2).left(20) << 1;
        // Two bad lines stand before a good one and must not stop the reader from reaching it.
        QTest::newRow("a line that is no notice is passed over")
            << QByteArray("{\"seq\":1,\"ledger\":\"支出\",\"row\":0}\nnot json\n") + LineNumbered(2) << 1;
        QTest::newRow("an unknown ledger is passed over") << QByteArray(line).replace("支出", "存款") << 0;
        QTest::newRow("a line without its number is passed over")
            << QByteArray(line).replace("\"seq\":1,", "") + LineNumbered(2) << 1;
        // Of 5, 5, 3 and 6 the reader takes 5 and 6: the second 5 equals the last number taken and
        // 3 lies below it.
        QTest::newRow("a number not above the last is passed over")
            << LineNumbered(5) + LineNumbered(5) + LineNumbered(3) + LineNumbered(6) << 2;
    }
    void readsOnlyWholeNotices()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        TempBaseDirectory base;
        const QString path = base.File(QStringLiteral("notices.jsonl"));
        // Made after the reader began: all of it is new.
        BookingNoticeReader reader(path);
        Write(path, bytes, QIODevice::WriteOnly);
        QCOMPARE(int(reader.ReadNew().size()), entries);
        // What was read, passed over or left unfinished must not turn up at a second call while
        // the file is unchanged.
        QVERIFY(reader.ReadNew().empty());
    }

    void restOfAHalfLineIsReadWhenWritten()
    {
        TempBaseDirectory base;
        const QString path = base.File(QStringLiteral("notices.jsonl"));
        const QByteArray line(kWholeLine);
        BookingNoticeReader reader(path);
        Write(path, line.left(30), QIODevice::WriteOnly);
        // This empty result must not move the reader past the 30 bytes, or the rest, written next,
        // would be half a line by itself and be lost.
        QVERIFY(reader.ReadNew().empty());
        Write(path, line.mid(30), QIODevice::Append);
        QCOMPARE(reader.ReadNew().size(), size_t(1));
    }

    void linesToldBeforeTheReaderBeganAreNotNew()
    {
        TempBaseDirectory base;
        QVERIFY(TellBooked({Numbered(0), Numbered(1)}));
        BookingNoticeReader reader(BookingNoticesPath());
        QVERIFY(reader.ReadNew().empty());
        QVERIFY(TellBooked({Numbered(2)}));
        const std::vector<BookedEntry> read = reader.ReadNew();
        QCOMPARE(read.size(), size_t(1));
        QCOMPARE(read[0].record.note, QStringLiteral("第2笔"));
    }

    void fileBegunAfreshInItsPlaceIsReadFromItsStart()
    {
        TempBaseDirectory base;
        const QString path = base.File(QStringLiteral("notices.jsonl"));
        Write(path, LineNumbered(1) + LineNumbered(2) + LineNumbered(3), QIODevice::WriteOnly);
        // The reader starts at the end of three lines, and the file is then cut and holds one. Its
        // place lies beyond the new end, so it must notice that and begin again at 0. The new
        // number, 4, goes on above the three before.
        BookingNoticeReader reader(path);
        Write(path, LineNumbered(4), QIODevice::WriteOnly | QIODevice::Truncate);
        QCOMPARE(reader.ReadNew().size(), size_t(1));
    }

    // Told in batches of one to five, read by one reader after every batch and by another
    // after every 500 lines: more than the trim keeps, less than the file grows by before it
    // is trimmed again.
    void noticesStayBoundedAndEachIsReadOnce()
    {
        TempBaseDirectory base;
        const QString path = BookingNoticesPath();
        // Both readers start before the first notice, so both must deliver the full run of numbers
        // from 0.
        BookingNoticeReader often(path);
        BookingNoticeReader seldom(path);
        std::vector<int> readOften;
        std::vector<int> readSeldom;
        const auto take = [](BookingNoticeReader& reader, std::vector<int>* into) {
            for (const BookedEntry& entry : reader.ReadNew())
                into->push_back(int(entry.rowId) - 1);
        };
        constexpr int kEntries = 8000;
        int trims = 0;
        int sinceSeldom = 0;
        for (int n = 0; n < kEntries;) {
            std::vector<BookedEntry> batch;
            for (int i = 0; i < 1 + n % 5 && n < kEntries; ++i)
                batch.push_back(Numbered(n++));
            // A new QFileInfo for each size, since one object may keep the size it first read.
            // Appending can only lengthen the file, so a smaller size afterwards counts as a trim.
            const qint64 before = QFileInfo(path).size();
            QVERIFY(TellBooked(batch));
            const qint64 after = QFileInfo(path).size();
            QVERIFY2(after <= kNoticesLimit, qPrintable(QString::number(after)));
            trims += after < before;
            take(often, &readOften);
            // About 190 bytes a line: 500 lines are about 95 KB.
            if ((sinceSeldom += int(batch.size())) >= 500) {
                take(seldom, &readSeldom);
                sinceSeldom = 0;
            }
        }
        // Fetches what was told since the last of the rare reads; without it the tail could be
        // missing from readSeldom.
        take(seldom, &readSeldom);
        // Without trims the comparisons below would prove nothing about reading across one.
        QVERIFY(trims >= 4);
        // Equality with 0, 1, 2 and so on to 7999 finds a lost, a doubled and a misplaced notice
        // alike.
        std::vector<int> each(kEntries);
        std::iota(each.begin(), each.end(), 0);
        QCOMPARE(readOften, each);
        QCOMPARE(readSeldom, each);
    }
};
QTEST_GUILESS_MAIN(BookingNoticesTest)
#include "test_booking_notices.moc"
