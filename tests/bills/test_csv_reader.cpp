/*
 * Checks the two steps that turn the bytes of a text bill into fields: DecodeBillText picks the
 * encoding and drops byte order marks, and ReadCsv splits the text into records and passes each
 * one, with its line number, to a callback. Records are flattened to "line:field|field" so that
 * field borders and line counting are checked together. The last pair of slots covers the limit on
 * fields in one record and what the caller receives when it is exceeded.
 */
#include <QTest>

#include "bills/csv_reader.h"
#include "bills/text_decoding.h"

namespace {

// Rows as "field|field" texts, each prefixed by its line: "1:a|b".
QStringList Rendered(const QString& text)
{
    QStringList rows;
    // ReadCsv also returns whether it read the whole text. That result is dropped here and checked
    // in stopsAtARecordOfTooManyFields.
    ReadCsv(text, [&](int line, const std::vector<QStringView>& fields) {
        QStringList texts;
        for (const QStringView field : fields)
            texts << field.toString();
        rows << QStringLiteral("%1:%2").arg(line).arg(texts.join(u'|'));
        return true;
    });
    return rows;
}

} // namespace

class CsvReaderTest final : public QObject {
    Q_OBJECT
private slots:
    void quotingCases_data();
    void quotingCases();
    void decoding_data();
    void decoding();
    void stopsAtARecordOfTooManyFields_data();
    void stopsAtARecordOfTooManyFields();
};

void CsvReaderTest::quotingCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("plain") << "a,b,c" << QStringList{"1:a|b|c"};
    QTest::newRow("trailing comma gives an empty last field") << "a,b," << QStringList{"1:a|b|"};
    QTest::newRow("CRLF, LF and CR all end lines") << "a\r\nb\nc\rd" << QStringList{"1:a", "2:b", "3:c", "4:d"};
    QTest::newRow("final line break adds no row") << "a\r\n" << QStringList{"1:a"};
    QTest::newRow("comma inside quotes") << "\"a,b\",c" << QStringList{"1:a,b|c"};
    QTest::newRow("doubled quote is one quote") << "\"say \"\"hi\"\"\",x" << QStringList{"1:say \"hi\"|x"};
    QTest::newRow("line break inside quotes, later line numbers follow")
        << "\"a\r\nb\",c\r\nd" << QStringList{"1:a\r\nb|c", "3:d"};
    // A quote opens a quoted field only as the field's first character; anywhere later it is
    // ordinary text.
    QTest::newRow("quote inside an unquoted field is literal") << "5\"寸,x" << QStringList{"1:5\"寸|x"};
    QTest::newRow("text after a closing quote stays in the field") << "\"ab\"cd,x" << QStringList{"1:abcd|x"};
    // Without a closing quote the comma and the line break lose their meaning, and the rest of the
    // text becomes one field.
    QTest::newRow("quote never closed runs to the end") << "\"ab,c\nd" << QStringList{"1:ab,c\nd"};
    QTest::newRow("padding and tabs are kept") << " a \t,b  " << QStringList{"1: a \t|b  "};
    QTest::newRow("empty quoted field") << "\"\",x" << QStringList{"1:|x"};
    QTest::newRow("empty line is a row of one empty field") << "a\n\nb" << QStringList{"1:a", "2:", "3:b"};
    QTest::newRow("empty text has no rows") << "" << QStringList{};
    // In the second field the four quotes are an opening one, a doubled one and a closing one,
    // which leaves a single quote character.
    QTest::newRow("doubled quotes, then text after the closing quote")
        << "\"a\"\"b\"c,\"\"\"\"" << QStringList{"1:a\"bc|\""};
    QTest::newRow("quoted line break, CRLF inside counts once")
        << "\"a\r\nb\"\"\nc\",d\ne" << QStringList{"1:a\r\nb\"\nc|d", "4:e"};
}

void CsvReaderTest::quotingCases()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QCOMPARE(Rendered(text), rows);
}

void CsvReaderTest::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8 without BOM") << QByteArray("\xe6\x94\xaf\xe4\xbb\x98") << QStringLiteral("支付");
    QTest::newRow("UTF-8 with BOM, BOM dropped")
        << QByteArray("\xef\xbb\xbf\xe6\x94\xaf\xe4\xbb\x98") << QStringLiteral("支付");
    // D6 A7 alone would pass as a UTF-8 pair, but B8 cannot start a character, so the bytes as a
    // whole are not UTF-8. GB18030 contains GBK, so one decoder serves both.
    QTest::newRow("GBK is read as GB18030") << QByteArray("\xd6\xa7\xb8\xb6") << QStringLiteral("支付");
    QTest::newRow("ASCII") << QByteArray("a,b") << QStringLiteral("a,b");
    QTest::newRow("BOM inside a line dropped") << QByteArray("a,\xef\xbb\xbf\xe6\x94\xaf") << QStringLiteral("a,支");
    // 84 31 95 33 is the four-byte GB18030 form of U+FEFF, the same mark that the case above has
    // in UTF-8.
    QTest::newRow("GB18030 BOM inside a line dropped")
        << QByteArray("\xd6\xa7,\x84\x31\x95\x33\xb8\xb6") << QStringLiteral("支,付");
}

void CsvReaderTest::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeBillText(bytes), text);
}

void CsvReaderTest::stopsAtARecordOfTooManyFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("rows");
    // 1023 commas separate 1024 fields, the most a record may have.
    const QString most = QString(1023, u',');
    QTest::newRow("1024 fields") << "a\n" + most + "\nb" << true
                                 << QStringList{"1:a", "2:" + QString(1023, u'|'), "3:b"};
    // One comma more and the record is not delivered at all, not even shortened. Reading ends
    // there, so b on the next line is missing too, while the row already delivered stays.
    QTest::newRow("1025 fields") << "a\n" + most + ",\nb" << false << QStringList{"1:a"};
    QTest::newRow("a line of millions of commas") << "a\n" + QString(5'000'000, u',') << false << QStringList{"1:a"};
    QTest::newRow("1025 fields in quotes")
        << "a\n" + QStringLiteral("\"\",").repeated(1024) + "\"\"" << false << QStringList{"1:a"};
}

void CsvReaderTest::stopsAtARecordOfTooManyFields()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QFETCH(QStringList, rows);
    QStringList read;
    const bool readWhole = ReadCsv(text, [&](int line, const std::vector<QStringView>& fields) {
        QStringList texts;
        for (const QStringView field : fields)
            texts << field.toString();
        read << QStringLiteral("%1:%2").arg(line).arg(texts.join(u'|'));
        return true;
    });
    // A false result is the caller's only sign that the rows it received are not the whole text.
    QCOMPARE(readWhole, whole);
    QCOMPARE(read, rows);
}

QTEST_GUILESS_MAIN(CsvReaderTest)
#include "test_csv_reader.moc"
