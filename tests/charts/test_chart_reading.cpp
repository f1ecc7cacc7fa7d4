// Whether the charts and the statistics page can be read: what they draw, read back as pixels
// and as the places of the drawn texts. Each test keeps a screenshot of what it looked at.

#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

#include <cmath>

#include "screen/curve_chart.h"
#include "screen/pie_chart.h"
#include "support/drawn_image.h"
#include "support/window_fixture.h"

namespace {

// The statistics test dates its records in this month and year; the chart tests use records of
// 2008 and 2020, away from the current date.
const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 0));

// The rectangle that shows each text drawn whole inside the view; fails when one is missing.
QRectF PlaceOf(const QList<DrawnText>& texts, const QString& wanted)
{
    for (const DrawnText& t : texts)
        if (t.text == wanted)
            return t.place;
    // An empty rectangle stands for a text that was not found, and the callers test for it.
    return {};
}

// The value axis's labels left of the plot; each must be a whole number drawn inside the chart,
// at even steps from 0.
QList<qint64> ValueTicks(const QList<DrawnText>& texts, const QRectF& plot)
{
    QList<qint64> ticks;
    // A label belongs to the axis when it ends left of the plot, give or take a pixel, and
    // consists of digits and dots.
    for (const DrawnText& t : texts)
        if (t.place.right() <= plot.left() + 1 &&
            QRegularExpression(QStringLiteral("^-?[0-9.]+$")).match(t.text).hasMatch()) {
            // A fraction, or a label that starts left of the chart's edge, spoils the whole axis:
            // the empty list fails the callers' check of the count.
            if (!QRegularExpression(QStringLiteral("^-?[0-9]+$")).match(t.text).hasMatch() || t.place.left() < 0)
                return {};
            ticks << t.text.toLongLong();
        }
    // The texts come in no promised order, so they are sorted by value before the steps are
    // compared.
    std::sort(ticks.begin(), ticks.end());
    if (ticks.isEmpty() || ticks.first() != 0)
        return {};
    // The first step sets the measure, as in 0, 2000, 4000. With two ticks there is nothing to
    // compare, so callers ask for at least three.
    for (int i = 2; i < ticks.size(); ++i)
        if (ticks[i] - ticks[i - 1] != ticks[1] - ticks[0])
            return {};
    return ticks;
}

// Adds up the differences of the three channels, so softened edges still count: (235, 20, 20) is
// 60 away from pure red and just passes.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 60;
}

} // namespace

// Each test fills the ledgers, opens the window, clicks through to a chart or figure, and checks
// both the places of the texts and the painted pixels.
class ChartReadingTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pieLegendIsDrawnBesideItsSquares_data();
    void pieLegendIsDrawnBesideItsSquares();
    void pieSharesAreDrawnApart_data();
    void pieSharesAreDrawnApart();
    void yearChartDrawsEveryPointAndFigureInside();
    void yearChartKeepsItsMaximumWhenEveryPointFits_data();
    void yearChartKeepsItsMaximumWhenEveryPointFits();
    void statisticsFiguresShowWhole_data();
    void statisticsFiguresShowWhole();

private:
    std::unique_ptr<WindowFixture> fixture_;
};

void ChartReadingTest::init() { fixture_ = std::make_unique<WindowFixture>(kNow); }

void ChartReadingTest::cleanup()
{
    // Compared as lists, so a failure prints the problems themselves.
    QCOMPARE(fixture_->Dialogs().Problems(), QStringList());
    fixture_.reset();
}

void ChartReadingTest::pieLegendIsDrawnBesideItsSquares_data()
{
    // Amounts in the order of the persons in the test, which is also the order of the legend and
    // its colours. An empty list means an empty ledger.
    QTest::addColumn<QList<double>>("dadMumChild");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("empty ledger") << QList<double>{}
                                  << QStringList{"爸爸总收入：0 元", "妈妈总收入：0 元", "乖乖总收入：0 元"}
                                  << "pie-empty";
    QTest::newRow("records") << QList<double>{3500, 2000, 0}
                             << QStringList{"爸爸总收入：3500 元", "妈妈总收入：2000 元", "乖乖总收入：0 元"}
                             << "pie-records";
    // Long sums make the widest entries, the ones most likely to be cut at the chart's edge.
    QTest::newRow("eight-digit sums") << QList<double>{56137619.2, 44874522.75, 12345678.9}
                                      << QStringList{"爸爸总收入：56137619.2 元", "妈妈总收入：44874522.75 元",
                                                     "乖乖总收入：12345678.9 元"}
                                      << "pie-large";
}

void ChartReadingTest::pieLegendIsDrawnBesideItsSquares()
{
    QFETCH(QList<double>, dadMumChild);
    QFETCH(QStringList, legend);
    QFETCH(QString, screenshot);
    WindowFixture& f = *fixture_;
    std::vector<LedgerRecord> records;
    const QStringList persons{"爸爸", "妈妈", "乖乖"};
    // A sum of 0 gets no record, yet its person must still appear in the legend with 0 元.
    for (int i = 0; i < dadMumChild.size(); ++i)
        if (dadMumChild[i] > 0)
            records.push_back(Record(dadMumChild[i], QDate(2020, 1, 1), persons[i]));
    WriteLedger(LedgerKind::Income, records);
    f.Open();
    f.Click("按钮3");
    f.Click("按钮26");
    auto* chart = f.Find<PieChart>("饼形图控件1");
    const QImage image = Drawn(chart);
    SaveScreenshot(image, screenshot);
    const QList<DrawnText> texts = DrawnTexts(chart);
    const QRectF visible = chart->viewport()->rect();
    // Index by index the colours of the legend's entries: red for 爸爸, green for 妈妈, blue for 乖乖.
    const QList<QColor> squares{QColor(255, 0, 0), QColor(128, 224, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        // Each entry is drawn whole, inside the chart.
        const QRectF place = PlaceOf(texts, legend[i]);
        QVERIFY2(!place.isEmpty(), qPrintable(legend[i] + QStringLiteral(" not drawn: ") + Describe(texts)));
        QVERIFY2(visible.contains(place), qPrintable(legend[i] + QStringLiteral(" cut: ") + Describe(texts)));
        // Its square is in the legend, and text pixels stand right beside it.
        QRect square;
        // The square is looked for in a strip 40 pixels wide to the left of the text and 4 pixels
        // taller on either side. A sector of the same colour elsewhere in the pie is outside it.
        const QRect legendArea = place.adjusted(-40, -4, 0, 4).toAlignedRect();
        // Joins all pixels near the wanted colour into one bounding rectangle, which stays empty
        // when there are none.
        for (int y = legendArea.top(); y <= legendArea.bottom(); ++y)
            for (int x = legendArea.left(); x < int(place.left()); ++x)
                if (image.rect().contains(x, y) && Near(QColor(image.pixel(x, y)), squares[i]))
                    square |= QRect(x, y, 1, 1);
        // A few stray pixels of the colour do not make a square; 4 by 4 is the least accepted.
        QVERIFY2(square.width() >= 4 && square.height() >= 4,
                 qPrintable(legend[i] + QStringLiteral(": no square of its colour beside it")));
        // Starts right after the square and is as wide as the text, with 3 pixels to spare above
        // and below.
        const QRect beside(square.right() + 1, square.top() - 3, int(place.width()), square.height() + 6);
        QVERIFY2(image.rect().contains(beside), qPrintable(legend[i]));
        // A text item can have a place and still not be painted, so the pixels are counted as
        // well.
        QVERIFY2(InkPixels(image, beside) > 60, qPrintable(legend[i] + QStringLiteral(": no text beside its square")));
    }
}

void ChartReadingTest::pieSharesAreDrawnApart_data()
{
    QTest::addColumn<QList<double>>("dadMumChild");
    QTest::addColumn<QStringList>("shares");
    // The amounts of each row add up to 1000, so a share is the amount divided by ten: 35 gives
    // 3.5%, 1 gives 0.1%. Two thin sectors side by side leave little room for their texts.
    QTest::newRow("two small sectors last") << QList<double>{964, 35, 1} << QStringList{"96.4%", "3.5%", "0.1%"};
    QTest::newRow("two small sectors first") << QList<double>{35, 1, 964} << QStringList{"3.5%", "0.1%", "96.4%"};
    // The thin sectors come first and last, so they meet where the circle closes.
    QTest::newRow("small sectors on both sides of the top")
        << QList<double>{1, 964, 35} << QStringList{"0.1%", "96.4%", "3.5%"};
    // Shares keep one decimal even when it is 0.
    QTest::newRow("three near thirds") << QList<double>{340, 330, 330} << QStringList{"34.0%", "33.0%", "33.0%"};
}

// Every sector's share is drawn whole, inside the chart and clear of every other text.
void ChartReadingTest::pieSharesAreDrawnApart()
{
    QFETCH(QList<double>, dadMumChild);
    QFETCH(QStringList, shares);
    WindowFixture& f = *fixture_;
    const QStringList persons{"爸爸", "妈妈", "乖乖"};
    std::vector<LedgerRecord> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(Record(dadMumChild[i], QDate(2020, 1, 1), persons[i]));
    WriteLedger(LedgerKind::Income, records);
    f.Open();
    f.Click("按钮3");
    f.Click("按钮26");
    auto* chart = f.Find<PieChart>("饼形图控件1");
    // The row's name goes into the file name with hyphens for spaces, as in
    // pie-small-shares-three-near-thirds, so the rows do not overwrite each other's picture.
    SaveScreenshot(Drawn(chart),
                   QStringLiteral("pie-small-shares-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    const QList<DrawnText> texts = DrawnTexts(chart);
    const QRectF visible = chart->viewport()->rect();
    for (const QString& share : shares) {
        const QRectF place = PlaceOf(texts, share);
        QVERIFY2(!place.isEmpty(), qPrintable(share + QStringLiteral(" not drawn: ") + Describe(texts)));
        QVERIFY2(visible.contains(place), qPrintable(share + QStringLiteral(" cut: ") + Describe(texts)));
        // The share is left out of the comparison by its text, since its own place would overlap
        // itself.
        for (const DrawnText& other : texts)
            if (other.text != share && !other.text.isEmpty())
                QVERIFY2(!other.place.intersects(place),
                         qPrintable(share + QStringLiteral(" over ") + other.text + u' ' + Describe(texts)));
    }
}

void ChartReadingTest::yearChartDrawsEveryPointAndFigureInside()
{
    WindowFixture& f = *fixture_;
    // The largest income record is 3000, so the maximum is 6000; January's sum, 9000, lies
    // above it. April and May carry equal income and expense, so their figures would meet.
    WriteLedger(LedgerKind::Income,
                {Record(3000, QDate(2008, 1, 5)), Record(3000, QDate(2008, 1, 6)), Record(3000, QDate(2008, 1, 7)),
                 Record(1000, QDate(2008, 4, 1)), Record(1001, QDate(2008, 5, 1)), Record(1234.56, QDate(2008, 6, 1)),
                 Record(1250, QDate(2008, 7, 1))});
    WriteLedger(LedgerKind::Expense, {Record(1000, QDate(2008, 4, 2)), Record(1002, QDate(2008, 5, 2)),
                                      Record(1240, QDate(2008, 6, 2)), Record(55.5, QDate(2008, 12, 2))});
    f.Open();
    f.Click("按钮3");
    // The year is chosen before the button that draws the chart is clicked.
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮38");
    auto* chart = f.Find<CurveChart>("曲线图控件1");
    const QImage image = Drawn(chart);
    SaveScreenshot(image, "year-chart-above-maximum");
    // The maximum follows the largest single record, not the largest monthly sum, so January's
    // 9000 does not raise it.
    QCOMPARE(chart->AxisMaximum(), 6000);

    // Brought from the chart's coordinates into those of the view, where the places of the drawn
    // texts are compared with it.
    const QRectF plot = chart->mapFromScene(chart->chart()->plotArea()).boundingRect();
    // Every point is drawn inside the plot, January's 9000 too.
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 12; ++p) {
            // mapToPosition() goes through the axes of the series, so the point is found where the
            // drawn scale puts it, not where AxisMaximum() would. Months count from 0, January
            // being 0.
            const QPointF at =
                chart->chart()->mapToPosition(QPointF(p, chart->PointValue(s, p)), chart->chart()->series().at(s));
            // One pixel of slack on each side allows for rounding on the way to view coordinates.
            QVERIFY2(plot.adjusted(-1, -1, 1, 1).contains(chart->mapFromScene(at)),
                     qPrintable(QStringLiteral("point %1 of series %2").arg(p).arg(s)));
        }

    const QList<DrawnText> texts = DrawnTexts(chart);
    // The figures of the points: inside the plot, none over another.
    const QStringList figures{"9000", "1000", "1001", "1234.56", "1250", "1002", "1240", "55.5"};
    QList<QRectF> shown;
    QStringList hidden;
    for (const QString& figure : figures) {
        const QRectF place = PlaceOf(texts, figure);
        // A figure may be left out where it would meet another; it is noted here and must then
        // turn up in a tooltip.
        if (place.isEmpty()) {
            hidden << figure;
            continue;
        }
        QVERIFY2(plot.contains(place), qPrintable(figure + QStringLiteral(" outside the plot: ") + Describe(texts)));
        for (const QRectF& other : shown)
            QVERIFY2(!other.intersects(place), qPrintable(figure + QStringLiteral(" overprints: ") + Describe(texts)));
        shown << place;
    }
    // Leaving figures out has a limit: at least five of the eight must be drawn.
    QVERIFY2(shown.size() >= 5, qPrintable(Describe(texts)));
    // A figure left out is told when the pointer rests on its point.
    for (const QString& figure : hidden) {
        bool told = false;
        for (int s = 0; s < 2 && !told; ++s)
            for (int p = 0; p < 12 && !told; ++p)
                if (QString::number(chart->PointValue(s, p), 'g', 12) == figure)
                    told = chart->PointToolTip(s, p).contains(figure);
        QVERIFY2(told, qPrintable(figure + QStringLiteral(" is neither drawn nor in its tooltip")));
    }

    // The value axis: whole numbers at even steps from 0, each drawn inside the chart.
    const QList<qint64> ticks = ValueTicks(texts, plot);
    QVERIFY2(ticks.size() >= 3, qPrintable(Describe(texts)));
    // The drawn axis reaches beyond the maximum of 6000, so that January's point has a place on
    // it.
    QVERIFY(ticks.last() >= 9000);
}

void ChartReadingTest::yearChartKeepsItsMaximumWhenEveryPointFits_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<qint64>("maximum");
    // Both expected maxima are the largest income plus 3000, cut to a whole number: 5000 gives
    // 8000, 1.5 gives 3001. The expense of 800 is larger than 1.5 and still plays no part.
    QTest::newRow("8000") << 5000.0 << qint64(8000);
    // 3001 is prime, so ticks at equal whole steps greater than 1 cannot land on the top; the axis
    // must keep its maximum all the same.
    QTest::newRow("3001, not a multiple of a tick count") << 1.5 << qint64(3001);
}

void ChartReadingTest::yearChartKeepsItsMaximumWhenEveryPointFits()
{
    QFETCH(double, largest);
    QFETCH(qint64, maximum);
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(largest, QDate(2008, 1, 10)), Record(1.25, QDate(2008, 3, 3))});
    WriteLedger(LedgerKind::Expense, {Record(800, QDate(2008, 3, 20))});
    f.Open();
    f.Click("按钮3");
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮38");
    auto* chart = f.Find<CurveChart>("曲线图控件1");
    QCOMPARE(chart->AxisMaximum(), maximum);
    // No point lies above the maximum here, so the axis is drawn up to it and no further.
    QCOMPARE(chart->DrawnAxisMaximum(), double(maximum));
    const QList<DrawnText> texts = DrawnTexts(chart);
    const QRectF plot = chart->mapFromScene(chart->chart()->plotArea()).boundingRect();
    QVERIFY2(ValueTicks(texts, plot).size() >= 3, qPrintable(Describe(texts)));
    // A figure that is not drawn fails here too, because an empty rectangle is contained in none.
    for (const QString& figure : {QString::number(largest), QStringLiteral("1.25"), QStringLiteral("800")})
        QVERIFY2(plot.contains(PlaceOf(texts, figure)), qPrintable(figure + QStringLiteral(": ") + Describe(texts)));
}

void ChartReadingTest::statisticsFiguresShowWhole_data()
{
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    QTest::addColumn<QStringList>("figures"); // income, expense, surplus
    // 56137619.2 - 44874522.75 = 11263096.45: the surplus needs ten digits, more than the six that
    // QString::number() gives by default.
    QTest::newRow("eight digits") << 56137619.2 << 44874522.75
                                  << QStringList{"56137619.2 元", "44874522.75 元", "11263096.45 元"};
    QTest::newRow("ten to the fourteenth")
        << 100000000000000.0 << 0.5 << QStringList{"100000000000000 元", "0.5 元", "99999999999999.5 元"};
    // The longest text of all: fourteen digits before the point, a decimal and a minus sign.
    QTest::newRow("negative surplus") << 0.25 << 99999999999999.75
                                      << QStringList{"0.25 元", "99999999999999.75 元", "-99999999999999.5 元"};
    QTest::newRow("small") << 3000.0 << 0.0 << QStringList{"3000 元", "0 元", "3000 元"};
}

void ChartReadingTest::statisticsFiguresShowWhole()
{
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(QStringList, figures);
    WindowFixture& f = *fixture_;
    // Both records lie in the month and year of the clock, so the total, the month's and the
    // year's figures are the same three numbers.
    WriteLedger(LedgerKind::Income, {Record(income, QDate(2026, 12, 1))});
    WriteLedger(LedgerKind::Expense, {Record(expense, QDate(2026, 12, 2))});
    f.Open();
    f.Click("按钮3");
    // One button for each group of three figures; all are pressed before the page is drawn.
    for (const char* button : {"按钮16", "按钮36", "按钮37"})
        f.Click(button);
    QWidget* page = f.Find<QWidget>("按钮16")->parentWidget();
    const QImage image = Drawn(page);
    // One picture is enough, so the other rows save none.
    if (QByteArray(QTest::currentDataTag()) == "eight digits")
        SaveScreenshot(image, "statistics-eight-digits");
    const QStringList names{"总收入", "总支出", "盈余", "月收入", "月支出", "月盈余", "年收入", "年支出", "年盈余"};
    // Matched by index with the names above. Positions repeat because a label's position counts
    // from its own parent, so the places on the page are worked out further down with mapTo().
    const QList<QRect> places{{230, 24, 84, 24}, {230, 48, 84, 24}, {230, 72, 84, 24},
                              {230, 24, 88, 24}, {230, 48, 96, 24}, {230, 72, 96, 24},
                              {230, 24, 96, 24}, {230, 48, 96, 24}, {230, 72, 96, 24}};
    // Hidden buttons cannot cover a figure and are passed over.
    QList<QRect> buttons;
    for (const QPushButton* button : page->findChildren<QPushButton*>())
        if (button->isVisible())
            buttons << QRect(button->mapTo(page, QPoint(0, 0)), button->size());
    const QColor red(255, 0, 0);
    for (int i = 0; i < names.size(); ++i) {
        auto* label = f.Find<QLabel>(names[i]);
        // Names run income, expense, surplus in each group, so the remainder by three picks the
        // figure.
        const QString wanted = figures[i % 3];
        QCOMPARE(label->text(), wanted);
        QCOMPARE(label->pos(), places[i].topLeft()); // in its place
        QVERIFY2(label->width() <= places[i].width() + 1, qPrintable(names[i]));
        // The whole text fits the label in the font it is drawn in, no larger than the value style's.
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(wanted) <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 wider than %3").arg(names[i], wanted).arg(label->width())));
        QVERIFY(label->font().pixelSize() <= 14);
        // Smaller than 6 pixels could not be read. pixelSize() is -1 for a font set in points,
        // which fails here as well.
        QVERIFY2(label->font().pixelSize() >= 6, qPrintable(names[i]));
        const QRect onPage(label->mapTo(page, QPoint(0, 0)), label->size());
        for (const QRect& button : buttons)
            QVERIFY2(!button.intersects(onPage), qPrintable(names[i] + QStringLiteral(" runs under a button")));
        // Its last character, 元, is drawn in red at the end of the text.
        const int end = onPage.left() + metrics.horizontalAdvance(wanted);
        // The text starts at the label's left edge, so its measured width gives its end, and the
        // width of 元 taken back from there gives the cell of the last character. A figure cut on
        // the right would leave this cell without red.
        const QRect unit(end - metrics.horizontalAdvance(u'元'), onPage.top(), metrics.horizontalAdvance(u'元'),
                         onPage.height());
        QVERIFY2(RegionOf(image.copy(unit), red, 40).width() >= 3,
                 qPrintable(names[i] + QStringLiteral(": 元 not drawn")));
    }
}

// Charts and labels are widgets, so this main sets up a QApplication for them.
QTEST_MAIN(ChartReadingTest)
#include "test_chart_reading.moc"
