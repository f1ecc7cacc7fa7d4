/*
 * Checks both directions of the binary COPY format. For reading, a field is built by hand, wrapped
 * by OneField() into a whole stream and passed through ScanBinaryCopy(), whose callback turns it
 * into text and into a number or date. For writing, the output of AppendCopyBinaryRow() is
 * compared with bytes put together by the same helpers. The numeric cases rest on base-10000
 * digits: 12345.67 is {1, 2345, 6700} with weight 1, that is 1 * 10000 + 2345 + 6700 / 10000.
 */
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "server/copy_format.h"

namespace {

// Callers name T outright because it sets the width in the stream: Put<qint16>(out, -1) appends
// two bytes, FF FF, where a plain -1 would append four.
template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// A binary COPY of one row of one field, as the server sends it.
QByteArray OneField(const QByteArray& field)
{
    // The length is given because the signature ends in a zero byte, at which a constructor
    // without a length would stop, leaving 10 bytes.
    QByteArray copy("PGCOPY\n\377\r\n\0", 11);
    Put<qint32>(copy, 0);
    Put<qint32>(copy, 0);
    Put<qint16>(copy, 1);
    Put<qint32>(copy, qint32(field.size()));
    copy.append(field);
    // A field count of -1 marks the end of the stream.
    Put<qint16>(copy, -1);
    return copy;
}

// numeric's binary form: base-10000 digits, the weight of the first, sign and display scale.
QByteArray Numeric(qint16 weight, quint16 sign, qint16 scale, const QList<qint16>& digits)
{
    QByteArray out;
    Put<qint16>(out, qint16(digits.size()));
    Put<qint16>(out, weight);
    Put<quint16>(out, sign);
    Put<qint16>(out, scale);
    for (const qint16 digit : digits)
        Put<qint16>(out, digit);
    return out;
}

// The one field of a one-row COPY, handed to `read`; the failure when the stream is refused.
Outcome<> ReadOnlyField(const QByteArray& copy, const std::function<void(const CopiedField&)>& read)
{
    return ScanBinaryCopy(copy, 1, [&read](const CopiedRow& row) {
        read(row.front());
        return Outcome<>();
    });
}

} // namespace

// The values a pull reads from the server's binary COPY, exactly as the server holds them.
class CopyFormatTest final : public QObject {
    Q_OBJECT
private slots:
    void numbersComeBackExactly_data();
    void numbersComeBackExactly();
    void datesComeBackAsDays_data();
    void datesComeBackAsDays();
    void aCutStreamIsRefused();
    void numbersGoWithTheirSeventeenDigits_data();
    void numbersGoWithTheirSeventeenDigits();
    void binaryRowsHoldEachField();
};

void CopyFormatTest::numbersComeBackExactly_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("wholeFen");
    QTest::newRow("zero") << Numeric(0, 0, 4, {}) << "0" << 0.0 << true;
    QTest::newRow("five") << Numeric(0, 0, 4, {5}) << "5" << 5.0 << true;
    // 0x4000 is the minus sign and 0xC000, in the last row, NaN; the digits themselves carry no
    // sign.
    QTest::newRow("minus five") << Numeric(0, 0x4000, 4, {5}) << "-5" << -5.0 << true;
    QTest::newRow("ten thousand") << Numeric(1, 0, 4, {1}) << "10000" << 10000.0 << true;
    QTest::newRow("12345.67") << Numeric(1, 0, 4, {1, 2345, 6700}) << "12345.6700" << 12345.67 << true;
    // 10 / 10000 is 0.001, a tenth of 0.01, so it is no whole number of fen; scale 4 makes the
    // text 0.0010.
    QTest::newRow("a tenth of a fen") << Numeric(-1, 0, 4, {10}) << "0.0010" << 0.001 << false;
    QTest::newRow("below a ten-thousandth") << Numeric(-2, 0, 8, {12}) << "0.00000012" << 0.00000012 << false;
    QTest::newRow("987654321.09") << Numeric(2, 0, 4, {9, 8765, 4321, 900}) << "987654321.0900" << 987654321.09 << true;
    // The text keeps all 19 digits, while the double is only the nearest one to them.
    QTest::newRow("19 digits, beyond a double's exact integers")
        << Numeric(3, 0, 4, {123, 4567, 8901, 2345, 6789}) << "123456789012345.6789" << 123456789012345.6789 << false;
    QTest::newRow("not a number") << Numeric(0, 0xC000, 0, {}) << "NaN" << std::nan("") << false;
}

void CopyFormatTest::numbersComeBackExactly()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, wholeFen);
    Outcome<QString> shown = QString();
    // Stays empty unless the callback runs, so a scan that succeeds without handing over the row
    // fails the check below.
    std::optional<CopiedNumber> number;
    QVERIFY(ReadOnlyField(OneField(field), [&](const CopiedField& copied) {
        shown = TextFormOf(copied, FieldType::Number);
        number = NumberOf(copied);
    }));
    QVERIFY2(shown, qPrintable(shown.Reason()));
    QCOMPARE(*shown, text);
    QVERIFY(number);
    if (std::isnan(value))
        QVERIFY(std::isnan(number->value));
    else // exactly the double the text form reads as, not merely near it
        QVERIFY2(number->value == value, qPrintable(QString::number(number->value, 'g', 17)));
    QCOMPARE(number->wholeFen, wholeFen);
}

void CopyFormatTest::datesComeBackAsDays_data()
{
    QTest::addColumn<qint32>("days");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("2000-01-01") << 0 << "2000-01-01" << QDate(2000, 1, 1);
    QTest::newRow("2026-12-31") << 9861 << "2026-12-31" << QDate(2026, 12, 31);
    QTest::newRow("1999-12-31") << -1 << "1999-12-31" << QDate(1999, 12, 31);
    // For this row and the next the text still tells what the server holds, while the date is an
    // invalid QDate.
    QTest::newRow("1 BC") << -730486 << "BC" << QDate();
    QTest::newRow("infinity") << std::numeric_limits<qint32>::max() << "infinity" << QDate();
}

void CopyFormatTest::datesComeBackAsDays()
{
    QFETCH(qint32, days);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QByteArray field;
    Put<qint32>(field, days);
    Outcome<QString> shown = QString();
    std::optional<QDate> read;
    QVERIFY(ReadOnlyField(OneField(field), [&](const CopiedField& copied) {
        shown = TextFormOf(copied, FieldType::Date);
        read = DateOf(copied);
    }));
    QVERIFY2(shown, qPrintable(shown.Reason()));
    QCOMPARE(*shown, text);
    // An invalid date must come back as a filled optional, not as an empty one.
    QCOMPARE(read, std::optional<QDate>(date));
}

void CopyFormatTest::aCutStreamIsRefused()
{
    const QByteArray whole = OneField(Numeric(1, 0, 4, {1, 2345, 6700}));
    // The stream is 19 bytes of header, 2 + 4 + 14 of row and 2 of trailer, 41 in all. The cut at
    // 39 has the complete row and lacks the trailer alone, and must be refused too.
    for (qsizetype length = 0; length < whole.size(); ++length)
        QVERIFY2(!ReadOnlyField(whole.left(length), [](const CopiedField&) {}), qPrintable(QString::number(length)));
}

void CopyFormatTest::numbersGoWithTheirSeventeenDigits_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("field");
    // 1.00005 is 1.0000500000000001 in 17 digits: the server rounds that to 1.0001, as it
    // rounded the text form.
    QTest::newRow("12345.67") << 12345.67 << Numeric(1, 0, 2, {1, 2345, 6700});
    QTest::newRow("1.00005") << 1.00005 << Numeric(0, 0, 16, {1, 0, 5000, 0, 1});
    QTest::newRow("-0.5") << -0.5 << Numeric(-1, 0x4000, 1, {5000});
    QTest::newRow("3000") << 3000.0 << Numeric(0, 0, 0, {3000});
    // 10000 to the power 5 is 1e20, so one digit is enough; zero digits at the end are not sent.
    QTest::newRow("1e20") << 1e20 << Numeric(5, 0, 0, {1});
    // 1200 / 10000 / 10000 = 0.000012, hence weight -2.
    QTest::newRow("0.000012") << 0.000012 << Numeric(-2, 0, 6, {1200});
    QTest::newRow("zero") << 0.0 << Numeric(0, 0, 0, {});
    QTest::newRow("not a number") << std::nan("") << Numeric(0, 0xC000, 0, {});
}

void CopyFormatTest::numbersGoWithTheirSeventeenDigits()
{
    QFETCH(double, number);
    QFETCH(QByteArray, field);
    QByteArray out;
    AppendCopyBinaryRow(out, {number});
    QByteArray expected;
    Put<qint16>(expected, 1);
    Put<qint32>(expected, qint32(field.size()));
    QCOMPARE(out, expected + field);
}

void CopyFormatTest::binaryRowsHoldEachField()
{
    QByteArray out = CopyBinaryHeader();
    // The text goes as raw bytes behind its length, so tab, backslash and newline are not escaped.
    // An empty variant and an invalid date both go as null: length -1 and no bytes.
    AppendCopyBinaryRow(out, {QDate(2024, 2, 29), QStringLiteral("a\tb\\c\n红包"), std::monostate(), QDate()});
    AppendCopyBinaryTrailer(out);
    QByteArray expected("PGCOPY\n\377\r\n\0", 11);
    Put<qint32>(expected, 0);
    Put<qint32>(expected, 0);
    Put<qint16>(expected, 4);
    Put<qint32>(expected, 4);
    Put<qint32>(expected, 8825); // days from 2000-01-01
    const QByteArray text = QStringLiteral("a\tb\\c\n红包").toUtf8();
    // The length counts bytes, not characters: 6 of one byte and 2 of three make 12.
    Put<qint32>(expected, qint32(text.size()));
    expected.append(text);
    Put<qint32>(expected, -1);
    Put<qint32>(expected, -1);
    Put<qint16>(expected, -1);
    QCOMPARE(out, expected);
}

QTEST_GUILESS_MAIN(CopyFormatTest)
#include "test_copy_format.moc"
