// Exact money sums: amounts added as the decimals they show, the text of a sum, what happens
// beyond four decimal places, beyond the scaled integer and beyond the doubles.

#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>
#include <limits>

#include "base/money_sum.h"
#include "base/text_functions.h"

namespace {

// Feeds lists of doubles to MoneySum and compares the total's text, double value, exactness,
// finiteness and whole part with expected figures. Each table test pairs a _data() method with one
// that fetches the current row by column name, so a column's name and type must agree in both.
// SumOf() builds the totals, which are then read, subtracted or truncated. The last test generates
// its own amounts and checks them against a separate integer total.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Adds from left to right, which matters once a running total overflows: {1e308, 1e308, -1e308} is
// already infinite after the second amount.
MoneySum SumOf(const QList<double>& amounts)
{
    MoneySum sum;
    for (const double amount : amounts)
        sum.Add(amount);
    return sum;
}

} // namespace

class MoneySumTest final : public QObject {
    Q_OBJECT
private slots:
    void sums_data();
    void sums();
    void differences_data();
    void differences();
    void notFinite_data();
    void notFinite();
    void truncated_data();
    void truncated();
    void partialSumsAddUp();
    void agreesWithIntegerArithmetic();
};

void MoneySumTest::sums_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("sum");
    QTest::addColumn<bool>("exact");
    QTest::newRow("nothing") << QList<double>{} << "0" << 0.0 << true;
    QTest::newRow("0.1 + 0.2") << QList<double>{0.1, 0.2} << "0.3" << 0.3 << true;
    QTest::newRow("two fractions") << QList<double>{1000.25, 500.5} << "1500.75" << 1500.75 << true;
    // Repeated double addition drifts here, to 1.0000000000000007, since 0.01 has no exact binary
    // form.
    QTest::newRow("a hundred cents") << QList<double>(100, 0.01) << "1" << 1.0 << true;
    QTest::newRow("four places") << QList<double>{1234.5678, 0.0001, 0.0001} << "1234.568" << 1234.568 << true;
    QTest::newRow("negative amounts") << QList<double>{100, -250.5} << "-150.5" << -150.5 << true;
    QTest::newRow("back to zero") << QList<double>{0.1, 0.2, -0.3} << "0" << 0.0 << true;
    QTest::newRow("negative zero") << QList<double>{-0.0} << "0" << 0.0 << true;
    // Doubles near 10^14 lie 1/64 apart, so the 0.0001 shows in the text but is lost in the
    // expected double.
    QTest::newRow("more digits than a double holds")
        << QList<double>{99999999999999.9, 0.0001} << "99999999999999.9001" << 99999999999999.9 << true;
    QTest::newRow("large amounts with fractions")
        << QList<double>{300000000000.5, 0.25} << "300000000000.75" << 300000000000.75 << true;
    // In ten-thousandths this total is about 1.0e19, past the 9.22e18 a qint64 can hold, yet it
    // must still count as exact.
    QTest::newRow("beyond 10^15") << QList<double>{1000000000000000.5, 0.25} << "1000000000000000.75"
                                  << 1000000000000000.75 << true;
    QTest::newRow("five places are added as doubles") << QList<double>{0.12345, 0.1} << "0.22345" << 0.22345 << false;
    // Adding 1 to 1e300 changes nothing in a double. NumberToText() supplies the expected text,
    // which would otherwise be 301 digits long.
    QTest::newRow("too large to scale") << QList<double>{1e300, 1} << NumberToText(1e300) << 1e300 << false;
}

void MoneySumTest::sums()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QString, text);
    QFETCH(double, sum);
    QFETCH(bool, exact);
    const MoneySum money = SumOf(amounts);
    QCOMPARE(money.Text(), text);
    // QCOMPARE on doubles accepts a relative difference of about 1e-12 and treats -0.0 as 0.0, so
    // the text comparison is the stricter check of the digits and the sign.
    QCOMPARE(money.Sum(), sum);
    QCOMPARE(money.IsExact(), exact);
    QVERIFY(money.IsFinite());
}

void MoneySumTest::differences_data()
{
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expense");
    QTest::addColumn<QString>("text");
    // In doubles this difference would be about 5.6e-17 instead of zero.
    QTest::newRow("0.1 + 0.2 against 0.3") << QList<double>{0.1, 0.2} << QList<double>{0.3} << "0";
    QTest::newRow("a surplus") << QList<double>{3000} << QList<double>{1250.5} << "1749.5";
    QTest::newRow("a deficit") << QList<double>{100} << QList<double>{250.5} << "-150.5";
    QTest::newRow("0.3 - 0.1") << QList<double>{0.3} << QList<double>{0.1} << "0.2";
    QTest::newRow("an inexact figure") << QList<double>{0.12345, 0.1} << QList<double>{0.02345} << "0.2";
}

void MoneySumTest::differences()
{
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expense);
    QFETCH(QString, text);
    MoneySum surplus = SumOf(income);
    surplus.Subtract(SumOf(expense));
    QCOMPARE(surplus.Text(), text);
}

void MoneySumTest::notFinite_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::newRow("two amounts of 1e308") << QList<double>{1e308, 1e308};
    QTest::newRow("an infinite amount") << QList<double>{1, kInfinity};
    QTest::newRow("not a number") << QList<double>{std::nan(""), 2};
    QTest::newRow("infinities that cancel") << QList<double>{kInfinity, -kInfinity};
    // The true total is about 1e308, but the running sum became infinite at the second amount.
    // Neither the exact 0.5 nor the later -1e308 may make it look finite again.
    QTest::newRow("exact amounts after an overflow") << QList<double>{1e308, 1e308, 0.5, -1e308};
}

void MoneySumTest::notFinite()
{
    QFETCH(QList<double>, amounts);
    const MoneySum money = SumOf(amounts);
    QVERIFY(!money.IsFinite());
    QCOMPARE(money.Text(), QStringLiteral("溢出"));
    QVERIFY(!money.Truncated());
    // Zero minus an overflowed total must overflow too, and the text is the same whichever sign
    // the infinity has.
    MoneySum difference;
    difference.Subtract(money);
    QCOMPARE(difference.Text(), QStringLiteral("溢出"));
}

void MoneySumTest::truncated_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<qint64>("whole");
    QTest::newRow("the fraction is dropped") << QList<double>{9000.75, 3000} << qint64(12000);
    // Rounding down would give -1 here, and -8 in the next row.
    QTest::newRow("toward zero") << QList<double>{-0.5} << qint64(0);
    QTest::newRow("negative") << QList<double>{-7.9999} << qint64(-7);
    QTest::newRow("exactly whole") << QList<double>{0.1, 0.2, 0.7} << qint64(1);
    // The total is 3002.99999. Rounding it to four places before truncating would give 3003.
    QTest::newRow("inexact") << QList<double>{2.99999, 3000} << qint64(3002);
}

void MoneySumTest::truncated()
{
    QFETCH(QList<double>, amounts);
    QFETCH(qint64, whole);
    QCOMPARE(SumOf(amounts).Truncated(), std::optional<qint64>(whole));
}

void MoneySumTest::partialSumsAddUp()
{
    MoneySum left = SumOf({0.1, 0.7});
    // One inexact part makes the whole total inexact: 1e-7 needs seven decimal places.
    left.Add(SumOf({0.2, 1e-7}));
    QVERIFY(!left.IsExact());
    MoneySum right = SumOf({0.1, 0.2});
    right.Add(SumOf({0.7}));
    QCOMPARE(right.Text(), QStringLiteral("1"));
    QVERIFY(right.IsExact());
    // 1e308 is finite but far beyond the range of qint64, so there is no whole number to return.
    QCOMPARE(SumOf({1e308}).Truncated(), std::nullopt);
}

void MoneySumTest::agreesWithIntegerArithmetic()
{
    // Amounts typed as decimals of up to four places, summed here as whole ten-thousandths.
    QRandomGenerator random(2008);
    // The fixed seed makes these 200 rounds of 500 amounts the same on each run, so a failure can
    // be repeated.
    for (int round = 0; round < 200; ++round) {
        MoneySum money;
        qint64 expected = 0;
        for (int i = 0; i < 500; ++i) {
            const int places = int(random.bounded(5));
            const qint64 digits = qint64(random.bounded(Q_INT64_C(100000000000000))) - Q_INT64_C(50000000000000);
            // Up to 5e11 yuan, so that amounts beyond 2^38 come too.
            const qint64 scaled = places == 0 ? digits % Q_INT64_C(500000000000) : digits / 10;
            QString typed = QString::number(scaled);
            if (places > 0) {
                // The sign is taken off first, or the padding zeros would land in front of the
                // minus.
                const bool negative = typed.startsWith(u'-');
                QString magnitude = negative ? typed.mid(1) : typed;
                // Padding leaves at least one digit before the point: 5 with three places becomes
                // "0005", then "0.005".
                magnitude = magnitude.rightJustified(places + 1, u'0');
                typed = (negative ? QStringLiteral("-") : QString()) + magnitude.left(magnitude.size() - places) +
                        u'.' + magnitude.right(places);
            }
            double amount = 0.0;
            const QByteArray bytes = typed.toLatin1();
            // Reads the nearest double whatever the locale, as if the amount had been typed.
            std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), amount);
            money.Add(amount);
            // Brings the amount to ten-thousandths: 12.5 has scaled 125 and one place, so three
            // multiplications give 125000.
            qint64 unit = scaled;
            for (int p = places; p < 4; ++p)
                unit *= 10;
            expected += unit;
        }
        QVERIFY(money.IsExact());
        const QString sign = expected < 0 ? QStringLiteral("-") : QString();
        const qint64 magnitude = expected < 0 ? -expected : expected;
        QString text = QString::number(magnitude / 10000);
        // The remainder needs its leading zeros: 50 becomes "0050", and dropping the trailing zero
        // leaves "005", not "5". A whole amount ends up with an empty fraction and no point.
        QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        if (!fraction.isEmpty())
            text += u'.' + fraction;
        if (text == u"0")
            QCOMPARE(money.Text(), text);
        else
            QCOMPARE(money.Text(), sign + text);
    }
}

QTEST_GUILESS_MAIN(MoneySumTest)
#include "test_money_sum.moc"
