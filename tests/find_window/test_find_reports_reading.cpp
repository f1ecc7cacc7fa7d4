// Whether the find window's reports can be read: the month chart's axis texts at every range
// up to ten years, the empty range, the category pie and its table, as they are drawn.

#include <QApplication>
#include <QChartView>
#include <QDateEdit>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtMath>

#include "find_window/find_reports.h"
#include "find_window/find_window.h"
#include "support/drawn_image.h"
#include "support/window_fixture.h"

namespace {

// Falls in the last of the 120 months that init fills, December 2026.
const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 30));

} // namespace

class FindReportsReadingTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void monthLabelsReadable_data();
    void monthLabelsReadable();
    void emptyRangeShowsAPlainZeroAxis();
    void categoryLabelsDoNotOverprint();
    void categorySlicesDrawnInTheirOwnColours();
    void surplusIsDrawnForEveryMonth_data();
    void surplusIsDrawnForEveryMonth();

private:
    FindWindow& OpenReports();
    std::unique_ptr<WindowFixture> f_;
};

void FindReportsReadingTest::init()
{
    f_ = std::make_unique<WindowFixture>(kNow);
    // One income and one expense in every month of ten years, in many categories.
    std::vector<LedgerRecord> income;
    std::vector<LedgerRecord> expense;
    const QStringList categories{"餐饮", "交通", "服装", "住房", "医疗", "教育",
                                 "娱乐", "通讯", "水电", "礼金", "旅行", "杂项"};
    // Income rises by 10 a month, from 3,000 in January 2017 to 4,190 in December 2026. An expense
    // depends on the calendar month alone, 100 + 20k² for k = 0 to 11, so each category has a
    // month of its own and a total unlike the others: 餐饮 100 a year, 杂项 2,520.
    for (int m = 0; m < 120; ++m) {
        const QDate day = QDate(2017, 1, 15).addMonths(m);
        income.push_back(Record(3000 + 10 * m, day, "爸爸", "工资"));
        expense.push_back(Record(100 + (m % 12) * (m % 12) * 20, day, "妈妈", categories[m % 12]));
    }
    WriteLedger(LedgerKind::Income, income);
    WriteLedger(LedgerKind::Expense, expense);
    f_->Open();
}

void FindReportsReadingTest::cleanup()
{
    // A problem the dialogs noted fails the test here even when its own checks passed.
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    f_.reset();
}

FindWindow& FindReportsReadingTest::OpenReports()
{
    // Ctrl+F is a shortcut of the main window, and Qt lets it through only while that window is
    // active. The find window is a child of the main window, so it can be looked up there once
    // opened.
    QApplication::setActiveWindow(&f_->Window());
    QTest::keyClick(&f_->Window(), Qt::Key_F, Qt::ControlModifier);
    FindWindow* window = f_->Window().findChild<FindWindow*>();
    if (window)
        (void)QTest::qWaitForWindowExposed(window);
    f_->Find<QTabWidget>("页签")->setCurrentIndex(1);
    return *window;
}

void FindReportsReadingTest::monthLabelsReadable_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("fewestLabels");
    // The last column is a lower bound: one month must keep its only label, while the 120 months
    // of ten years may be thinned down to 5.
    QTest::newRow("one month") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << 1;
    QTest::newRow("one year") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << 6;
    QTest::newRow("three years") << QDate(2024, 1, 1) << QDate(2026, 12, 31) << 6;
    QTest::newRow("ten years") << QDate(2017, 1, 1) << QDate(2026, 12, 31) << 5;
}

void FindReportsReadingTest::monthLabelsReadable()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, fewestLabels);
    FindWindow& window = OpenReports();
    f_->Find<QDateEdit>("起始日期框")->setDate(from);
    f_->Find<QDateEdit>("截止日期框")->setDate(to);
    QChartView* view = window.Reports().MonthView();
    // Drawn before the texts are read, since the places compared below are those of the drawn
    // chart. The image itself is not examined.
    const QImage image = Drawn(&window.Reports());
    if (QByteArray(QTest::currentDataTag()) == "ten years")
        SaveScreenshot(Drawn(&window), "find-reports-ten-years");
    const QList<DrawnText> texts = DrawnTexts(view);
    // The plot area is given in scene coordinates and is mapped to the view's so that it can be
    // compared with the places of the texts.
    const QRectF plot = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    // Takes 2026-03 as well as the short 26-03, but no plain figure such as 1200.
    const QRegularExpression month(QStringLiteral("^(\\d\\d)?\\d\\d-\\d\\d$"));
    QList<QRectF> labels;
    for (const DrawnText& t : texts) {
        // An ellipsis in any text on the chart fails the test, not just in a month label, so this
        // stands before the filters.
        QVERIFY2(!t.text.contains(u'…') && !t.text.contains(QStringLiteral("...")), qPrintable(Describe(texts)));
        // Month labels stand below the plot; a pixel of slack allows for rounding in the mapping.
        if (t.place.top() < plot.bottom() - 1)
            continue;
        if (!month.match(t.text).hasMatch())
            continue;
        QVERIFY2(QRectF(view->viewport()->rect()).contains(t.place), qPrintable(t.text + QStringLiteral(" cut")));
        for (const QRectF& other : labels)
            QVERIFY2(!other.intersects(t.place),
                     qPrintable(t.text + QStringLiteral(" overprints: ") + Describe(texts)));
        labels << t.place;
    }
    // Without this, a chart with no month labels at all would pass.
    QVERIFY2(labels.size() >= fewestLabels, qPrintable(Describe(texts)));
    Q_UNUSED(image);
}

void FindReportsReadingTest::emptyRangeShowsAPlainZeroAxis()
{
    FindWindow& window = OpenReports();
    // The records start in January 2017, so none falls in this month.
    f_->Find<QDateEdit>("起始日期框")->setDate(QDate(2000, 1, 1));
    f_->Find<QDateEdit>("截止日期框")->setDate(QDate(2000, 1, 31));
    QChartView* view = window.Reports().MonthView();
    Drawn(view);
    const QList<DrawnText> texts = DrawnTexts(view);
    const QRectF plot = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    QStringList axis;
    // Texts that end at the plot's left edge are taken as the value axis's; the two ledger names
    // are no figures and are left out. A single "0" must remain, so neither a made-up scale nor a
    // repeated zero passes.
    for (const DrawnText& t : texts)
        if (t.place.right() <= plot.left() + 1 && t.text != QStringLiteral("收入") && t.text != QStringLiteral("支出"))
            axis << t.text;
    QCOMPARE(axis, QStringList{"0"});
    bool noted = false;
    for (const QLabel* label : view->findChildren<QLabel*>())
        noted = noted || (label->isVisible() && label->text() == QStringLiteral("暂无记录"));
    QVERIFY(noted);
}

void FindReportsReadingTest::categoryLabelsDoNotOverprint()
{
    FindWindow& window = OpenReports();
    QChartView* pie = window.Reports().PieView();
    Drawn(&window);
    const QList<DrawnText> texts = DrawnTexts(pie);
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j)
            QVERIFY2(!texts[i].place.intersects(texts[j].place), qPrintable(Describe(texts)));
    // The table names every category beside its slice's colour, every column in view.
    auto* table = f_->Find<QTableWidget>("类别表");
    QCOMPARE(table->rowCount(), 12);
    // A hidden scroll bar alone proves little, since a table with its scroll bar switched off can
    // still have columns past its edge. So the right edge of the last column, its position plus
    // its width, is measured against the viewport as well.
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    const int lastColumn = table->columnCount() - 1;
    QVERIFY2(table->horizontalHeader()->sectionViewportPosition(lastColumn) +
                     table->horizontalHeader()->sectionSize(lastColumn) <=
                 table->viewport()->width(),
             "the last column runs out of view");
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("占比"));
    // Room for the widest share there can be, though the largest here is 22.3%.
    QVERIFY(table->horizontalHeader()->sectionSize(2) >= table->fontMetrics().horizontalAdvance("100.0%"));
    QList<QColor> colours;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QVariant colour = table->item(row, 0)->data(Qt::DecorationRole);
        QVERIFY2(colour.canConvert<QColor>(), qPrintable(table->item(row, 0)->text()));
        colours << colour.value<QColor>();
    }
    for (int row = 1; row < colours.size(); ++row)
        QVERIFY(colours[row] != colours[row - 1]);
}

// The pie's slices are told apart by colour, each the colour its table row shows, and the
// larger ones are named on the pie.
void FindReportsReadingTest::categorySlicesDrawnInTheirOwnColours()
{
    FindWindow& window = OpenReports();
    QChartView* view = window.Reports().PieView();
    const QImage image = Drawn(&window);
    SaveScreenshot(image, "find-reports-categories");
    const QImage pie = Drawn(view);
    const QList<DrawnText> texts = DrawnTexts(view);
    // The shares follow from init: a year's expenses are 12 × 100 + 20 × 506 = 11,320, and 杂项 has
    // 2,520 of them, 22.3%. The five categories left out have less than 4% each.
    const QStringList named{"杂项 22.3%", "旅行 18.6%", "礼金 15.2%", "水电 12.2%",
                            "通讯 9.5%",  "娱乐 7.2%",  "教育 5.3%"};
    for (const QString& label : named) {
        bool drawn = false;
        for (const DrawnText& t : texts)
            drawn = drawn || (t.text == label && QRectF(view->viewport()->rect()).contains(t.place));
        QVERIFY2(drawn, qPrintable(label + QStringLiteral(" not drawn: ") + Describe(texts)));
    }
    const QRectF plot = view->chart()->plotArea();
    // pieSize is a fraction of the plot's shorter side, so half of that product is the radius.
    const double radius = window.Reports().Pie()->pieSize() * std::min(plot.width(), plot.height()) / 2.0;
    auto* table = f_->Find<QTableWidget>("类别表");
    QSet<int> hues;
    const QList<QPieSlice*> slices = window.Reports().Pie()->slices();
    QCOMPARE(slices.size(), 12);
    for (int i = 0; i < slices.size(); ++i) {
        // Pie angles run clockwise from the top while y grows downwards, hence sin for x and minus
        // cos for y: 90° gives (1, 0), to the right. The sample lies midway through the slice at
        // 70% of the radius, away from the seams and the rim.
        const double angle = qDegreesToRadians(slices[i]->startAngle() + slices[i]->angleSpan() / 2.0);
        const QPointF at = plot.center() + QPointF(std::sin(angle), -std::cos(angle)) * radius * 0.7;
        const QColor drawn = pie.pixelColor(view->mapFromScene(at));
        const QColor listed = table->item(i, 0)->data(Qt::DecorationRole).value<QColor>();
        // Sorts the hues into twelve steps of 30°, of which at least 10 must occur, so shades of a
        // few hues fail. Noted before the skip below, so thin slices count too.
        hues.insert(listed.hsvHue() / 30);
        // A slice of a few degrees is mostly its seams.
        if (slices[i]->angleSpan() < 10.0)
            continue;
        // 医疗 spans 13.4° (420 of 11,320) and is still compared; 住房 with 8.9° and the three thinner
        // slices are not. The three channels together may differ by less than 24, about 8 each.
        QVERIFY2(std::abs(drawn.red() - listed.red()) + std::abs(drawn.green() - listed.green()) +
                         std::abs(drawn.blue() - listed.blue()) <
                     24,
                 qPrintable(table->item(i, 0)->text() + u' ' + drawn.name() + u' ' + listed.name()));
    }
    QVERIFY2(hues.size() >= 10, qPrintable(QString::number(hues.size())));
}

void FindReportsReadingTest::surplusIsDrawnForEveryMonth_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("months");
    // With one month the surplus line has a single point, and a line series draws no segment for
    // that, so the surplus must show in another way.
    QTest::newRow("one month") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << 1;
    QTest::newRow("three months") << QDate(2026, 3, 1) << QDate(2026, 5, 31) << 3;
}

// The legend names 盈余: each month's surplus is drawn in its colour above its month.
void FindReportsReadingTest::surplusIsDrawnForEveryMonth()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, months);
    FindWindow& window = OpenReports();
    f_->Find<QDateEdit>("起始日期框")->setDate(from);
    f_->Find<QDateEdit>("截止日期框")->setDate(to);
    QChartView* view = window.Reports().MonthView();
    const QImage image = Drawn(view);
    const QRect plot = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    const QColor surplus(0x1E, 0x5A, 0xA0);
    for (int m = 0; m < months; ++m) {
        // Cuts the plot into equal strips, one for each month: 600 pixels and 3 months give strips
        // starting at 0, 200 and 400. Each strip must hold the surplus colour, so one month's mark
        // cannot stand in for another's.
        const int left = plot.left() + plot.width() * m / months;
        const QRect month(left, plot.top(), plot.width() / months, plot.height());
        QVERIFY2(!RegionOf(image.copy(month), surplus, 30).isEmpty(), qPrintable(QString::number(m)));
    }
}

QTEST_MAIN(FindReportsReadingTest)
#include "test_find_reports_reading.moc"
