/*
 * Checks number, date, trimming and line helpers against expected results. Qt Test first runs the
 * slot whose name ends in _data to fill a table, then calls the slot of the same name without that
 * ending once per row, where QFETCH reads the row's columns by name. The exception is
 * numberToTextReadsBack, which has no table and loops over its own values. The slots share no
 * state, so a new case is just one more row.
 */
#include <QTest>

#include <cmath>
#include <limits>

#include "base/text_functions.h"

class TextFunctionsTest final : public QObject {
    Q_OBJECT
private slots:
    void numberToText_data();
    void numberToText();
    void numberToTextReadsBack();
    void textToNumber_data();
    void textToNumber();
    void trim_data();
    void trim();
    void dateText_data();
    void dateText();
    void firstLine_data();
    void firstLine();
    void longestUnbreakableRun_data();
    void longestUnbreakableRun();
    void countText_data();
    void countText();
};

void TextFunctionsTest::numberToText_data()
{
    // The column's name and type must match the QFETCH in numberToText; Qt checks both when the
    // test runs, not when it compiles.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 2008.0 << "2008";
    QTest::newRow("small integer") << 3.0 << "3";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 1749.5 << "1749.5";
    QTest::newRow("negative") << -150.5 << "-150.5";
    // Quarters and halves are exact in binary, so the sum is exactly 1500.75 and the row tests the
    // formatting, not rounding.
    QTest::newRow("sum of fractions") << 1000.25 + 500.5 << "1500.75";
    QTest::newRow("no exponent for large") << 1e20 << "100000000000000000000";
    QTest::newRow("no exponent for small") << 0.0001 << "0.0001";
    QTest::newRow("twelve digits") << 999999999999.0 << "999999999999";
    // Infinity has no digits to write, so the expected text is that of zero.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0";
}

void TextFunctionsTest::numberToText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberToText(value), text);
}

// The text has to be plain decimal for this to hold: TextToNumber stops at an exponent, so 5e-7
// written as "5e-7" would read back as 5. QCOMPARE allows doubles a relative difference of about
// one part in 10^12.
void TextFunctionsTest::numberToTextReadsBack()
{
    for (const double value :
         {0.1, 0.2 + 0.1, 1.0 / 3.0, 123456.789, -98765.4321, 5e-7, 1e15 + 0.5, 4503599627370497.0})
        QCOMPARE(TextToNumber(NumberToText(value)), value);
}

void TextFunctionsTest::countText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // The cast is needed because the streamed value must have the column's type; a bare 0 would be
    // an int.
    QTest::newRow("none") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    QTest::newRow("four digits") << qint64(1000) << "1,000";
    QTest::newRow("seven digits") << qint64(3000033) << "3,000,033";
    QTest::newRow("ten digits") << qint64(1234567890) << "1,234,567,890";
}

void TextFunctionsTest::countText()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(CountText(count), text);
}

void TextFunctionsTest::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("integer") << "250" << 250.0;
    QTest::newRow("unit after") << "1500.75 元" << 1500.75;
    QTest::newRow("negative with unit") << "-150.5 元" << -150.5;
    QTest::newRow("leading spaces") << "  42" << 42.0;
    QTest::newRow("full-width space") << "\u300012" << 12.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("text only") << "元" << 0.0;
    QTest::newRow("second point ends") << "1.2.3" << 1.2;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("sign alone") << "-" << 0.0;
    // Reading ends at the first character that can't continue a plain decimal: here at the e,
    // leaving 1, and in "1.2.3" at the second point, leaving 1.2.
    QTest::newRow("exponent is not read") << "1e5" << 1.0;
    QTest::newRow("full-width digits are not digits") << "１２" << 0.0;
}

// An expected 0.0 matches nothing but zero, since QCOMPARE's tolerance shrinks with the values
// compared.
void TextFunctionsTest::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(TextToNumber(text), value);
}

void TextFunctionsTest::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("half-width") << "  工资  "
                                << "工资";
    QTest::newRow("full-width") << "\u3000工资\u3000"
                                << "工资";
    QTest::newRow("inner spaces stay") << " 年 月 "
                                       << "年 月";
    QTest::newRow("only spaces") << " \u3000 "
                                 << "";
    // QString::trimmed() would strip this tab as well, so it can't stand in for Trim.
    QTest::newRow("tab is not a space") << "\t工资"
                                        << "\t工资";
}

void TextFunctionsTest::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(Trim(text), trimmed);
}

void TextFunctionsTest::dateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("no leading zeros") << QDate(2008, 3, 5) << "2008年3月5日";
    QTest::newRow("two-digit month and day") << QDate(2010, 10, 12) << "2010年10月12日";
    // The year is padded to four digits while month and day are not.
    QTest::newRow("four-digit year") << QDate(987, 1, 1) << "0987年1月1日";
    QTest::newRow("invalid") << QDate() << "";
}

void TextFunctionsTest::dateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(DateText(date), text);
}

void TextFunctionsTest::firstLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("one short line stays whole") << "买菜 30 元" << 10 << "买菜 30 元";
    QTest::newRow("exactly the limit stays whole") << "0123456789" << 10 << "0123456789";
    // The limit counts the characters kept, not the ellipsis: eleven characters become ten plus
    // the mark.
    QTest::newRow("longer than the limit") << "01234567890" << 10 << "0123456789…";
    QTest::newRow("second line cut") << "两行\n备注" << 10 << "两行…";
    QTest::newRow("CR LF") << "第一行\r\n第二行" << 10 << "第一行…";
    QTest::newRow("CR alone") << "第一行\r第二行" << 10 << "第一行…";
    QTest::newRow("Unicode line separator") << "第一行\u2028第二行" << 10 << "第一行…";
    // A break with nothing after it still counts as more text, so the mark appears.
    QTest::newRow("trailing line break") << "一行\n" << 10 << "一行…";
    QTest::newRow("starts with a line break") << "\n后面" << 10 << "…";
    // Cut for both reasons, the line still gets a single ellipsis.
    QTest::newRow("long first line and more lines") << "0123456789abc\nx" << 10 << "0123456789…";
}

void TextFunctionsTest::firstLine()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, line);
    QCOMPARE(FirstLine(text, limit), line);
}

void TextFunctionsTest::longestUnbreakableRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("run");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one word") << "abcdef" << 6;
    QTest::newRow("words and a space") << "ab cdefg" << 5;
    QTest::newRow("Chinese breaks between characters") << "今天买了很多东西" << 1;
    // The break that ends a run counts with it: "aaaa" and its line feed make 5. The last row
    // likewise gets 5000 letters plus one space, 5001.
    QTest::newRow("line breaks") << "aaaa\nbb\nccc" << 5;
    QTest::newRow("a long run among short words") << "x " + QString(5000, u'a') + " y" << 5001;
}

void TextFunctionsTest::longestUnbreakableRun()
{
    QFETCH(QString, text);
    QFETCH(int, run);
    // QCOMPARE wants both sides of one type, hence the cast from the int column.
    QCOMPARE(LongestUnbreakableRun(text), qsizetype(run));
}

QTEST_GUILESS_MAIN(TextFunctionsTest)
#include "test_text_functions.moc"
