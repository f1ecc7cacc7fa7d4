// The pie pages and the year chart page driven through the real window, read back from the
// charts' own Qt Charts series, legends and axes.

#include <QBarCategoryAxis>
#include <QComboBox>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QValueAxis>

#include "screen/curve_chart.h"
#include "screen/pie_chart.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "store/sqlite_handle.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Tests here write ledger files, open a window, click its buttons and then compare the chart in
// two forms: the figures the chart class reports, and the series, labels and legend Qt Charts
// holds for drawing. Reading both tells a wrong sum from a sum that was right but drawn wrongly.
// The window lives in a fixture made anew for each test, and ledgers are mostly written before it
// opens. Several tests feed a chart twice, changing or removing a ledger in between, to show which
// figures are replaced and which stay. The fixed clock below makes the year that the year chart
// falls back to, 2026, predictable.
const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 0));

// Takes the figures from the chart's own accessors, not from Qt Charts, so tests can set them
// beside SliceValues. The length follows SectorCount, so comparing with a three-item list also
// checks the number of sectors.
QList<double> Values(const PieChart* chart)
{
    QList<double> values;
    for (int i = 0; i < chart->SectorCount(); ++i)
        values << chart->SectorValue(i);
    return values;
}

// Counterpart of Values for one series of the year chart. Comparing the result with Months also
// proves that the series has twelve points, because an empty series would give an empty list and
// not twelve zeros.
QList<double> Points(const CurveChart* chart, int series)
{
    QList<double> values;
    for (int i = 0; i < chart->PointCount(series); ++i)
        values << chart->PointValue(series, i);
    return values;
}

// What Qt Charts draws: the slices' values and labels, the legend's texts.
QList<double> SliceValues(const PieChart* chart)
{
    QList<double> values;
    // value(0) yields null on an empty series list and the cast yields null for another series
    // type, so the pie must already be the first series when this runs.
    for (const QPieSlice* slice : qobject_cast<QPieSeries*>(chart->chart()->series().value(0))->slices())
        values << slice->value();
    return values;
}

QStringList SliceLabels(const PieChart* chart)
{
    QStringList labels;
    for (const QPieSlice* slice : qobject_cast<QPieSeries*>(chart->chart()->series().value(0))->slices())
        labels << slice->label();
    return labels;
}

// Takes the base QChartView, so both the pie and the year chart can be passed. The texts keep the
// order of the markers, and the tests compare them in that order.
QStringList LegendTexts(const QChartView* view)
{
    QStringList texts;
    for (const QLegendMarker* marker : view->chart()->legend()->markers())
        texts << marker->label();
    return texts;
}

// The texts the chart's scene draws (legend entries, titles, slice labels), once laid out.
QStringList DrawnTexts(QChartView* view)
{
    // Graphics layouts do their work in posted events. Without delivering them first, the scene
    // could still hold the texts from before the last feeding.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QStringList texts;
    // A scene mixes two unrelated text item classes, so both casts are tried; each gives null for
    // an item of another type. Hidden items are skipped because they are not drawn. The order is
    // that of the scene's stacking, which is why callers use contains or count and do not compare
    // whole lists.
    for (const QGraphicsItem* item : view->scene()->items())
        if (!item->isVisible())
            continue;
        else if (const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item))
            texts << text->toPlainText();
        else if (const auto* simple = qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(item))
            texts << simple->text();
    return texts;
}

// Keeps only the y values, so a point left out of the line shortens the list and moves later
// months forward. With February missing, March is at index 1. The series must exist and be a
// QLineSeries.
QList<double> LinePoints(const CurveChart* chart, int series)
{
    QList<double> values;
    for (const QPointF& point : qobject_cast<QLineSeries*>(chart->chart()->series().value(series))->points())
        values << point.y();
    return values;
}

// Builds the expected year from pairs of month and value, with months counted from 1 and unnamed
// months at zero. {{3, 800}} puts 800 at index 2 among eleven zeros, and an empty list gives
// twelve zeros. A month must lie in 1 to 12, and a repeated month keeps its last value.
QList<double> Months(std::initializer_list<std::pair<int, double>> values)
{
    QList<double> months(12, 0.0);
    for (const auto& [month, value] : values)
        months[month - 1] = value;
    return months;
}

} // namespace

// Qt Test runs the private slots as tests, in order of declaration. It calls init and cleanup
// around each test and around each row of a test that has a matching _data slot, so rows cannot
// influence one another through the window.
class ChartsTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void incomePieSplitsAllTimeByPerson();
    void expensePieHasItsOwnNamesAndClosesItsFile();
    void pieLeavesTheChartAsItWasWhenTheLedgerIsMissing();
    void emptyLedgerGivesThreeZeroSectors();
    void yearChartOf2008();
    void axisMaximumFromTheLargestIncomeRecord_data();
    void axisMaximumFromTheLargestIncomeRecord();
    void yearChartWithBothLedgersMissing();
    void returnButtonsLeadToStatistics();
    void pieFiguresAreExact();
    void pieFollowsEveryChangeOfItsLedger_data();
    void pieFollowsEveryChangeOfItsLedger();
    void yearChartFollowsEveryChangeOfItsLedgers_data();
    void yearChartFollowsEveryChangeOfItsLedgers();
    void yearChartFiguresAreExact();

private:
    PieChart* Pie(const char* name) { return fixture_->Find<PieChart>(name); }
    CurveChart* Curve() { return fixture_->Find<CurveChart>("曲线图控件1"); }
    // Owns the window under test. The pointers returned by Pie and Curve must not be kept beyond
    // the test, since cleanup destroys the fixture.
    std::unique_ptr<WindowFixture> fixture_;
};

void ChartsTest::init() { fixture_ = std::make_unique<WindowFixture>(kNow); }

// Adds a check to every test: the dialogs seen must have left no problems. It has to come before
// the reset, because the dialog record belongs to the fixture.
void ChartsTest::cleanup()
{
    QCOMPARE(fixture_->Dialogs().Problems(), QStringList());
    fixture_.reset();
}

// 爸爸 gets 3000 + 500 = 3500 from records of 2026 and 1999, so no year is filtered out. The name
// with a trailing space and the unknown name count for nobody, nor do they enter the total: 3500
// of 5500 is 63.6%, whereas a total of 5650 would give 61.9%.
void ChartsTest::incomePieSplitsAllTimeByPerson()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 1, 1), "爸爸"), Record(500, QDate(1999, 5, 5), "爸爸"),
                                     Record(2000, QDate(2010, 1, 1), "妈妈"), Record(70, QDate(2010, 1, 1), "爸爸 "),
                                     Record(80, QDate(2010, 1, 1), "邻居")});
    f.Open();
    f.Click("按钮3");
    PieChart* chart = Pie("饼形图控件1");
    QCOMPARE(chart->SectorLabel(0), QString()); // the layout's state before the first feeding
    // The second click comes without leaving the page. Sums that were added to the old ones would
    // show 7000 and 4000 here.
    for (int twice = 0; twice < 2; ++twice) {
        f.Click("按钮26");
        QCOMPARE(f.Window().CurrentPage(), 4);
        QCOMPARE(Values(chart), (QList<double>{3500, 2000, 0}));
    }
    QCOMPARE(chart->SectorLabel(0), QStringLiteral("爸爸总收入："));
    QCOMPARE(chart->SectorLabel(1), QStringLiteral("妈妈总收入："));
    QCOMPARE(chart->SectorLabel(2), QStringLiteral("乖乖总收入："));
    // The chart's title keeps its line break, while the title handed to Qt Charts, checked further
    // down, is without it.
    QCOMPARE(chart->Title(), QStringLiteral("收入情况智能分析（按人分）\r\n"));
    QCOMPARE(chart->Unit(), QStringLiteral("元"));
    QCOMPARE(chart->SectorColour(1), QColor(128, 224, 0));
    QCOMPARE(chart->SectorCaption(0), QStringLiteral("爸爸总收入：3500 元（63.6%）"));
    QCOMPARE(SliceValues(chart), (QList<double>{3500, 2000, 0}));
    QCOMPARE(SliceLabels(chart), (QStringList{"63.6%", "36.4%", "0.0%"}));
    QCOMPARE(LegendTexts(chart), (QStringList{"爸爸总收入：3500 元", "妈妈总收入：2000 元", "乖乖总收入：0 元"}));
    QVERIFY(DrawnTexts(chart).contains("爸爸总收入：3500 元"));
    QCOMPARE(chart->chart()->title(), QStringLiteral("收入情况智能分析（按人分）"));
    QCOMPARE(f.Text("透明标签10"), QStringLiteral("哈哈，看看谁的贡献最大？"));
    QVERIFY(!f.Find<QLabel>("图片框4")->pixmap().isNull());
    // The income page leaves its ledger open in the store. The expense page differs: its test
    // expects nothing open afterwards.
    QCOMPARE(f.Store().OpenPath(), LedgerPath(LedgerKind::Income));
}

void ChartsTest::expensePieHasItsOwnNamesAndClosesItsFile()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 1, 1), "乖乖"), Record(5.5, QDate(2026, 1, 1), "乖乖")});
    f.Open();
    f.Click("按钮3");
    f.Click("按钮27");
    QCOMPARE(f.Window().CurrentPage(), 5);
    PieChart* chart = Pie("饼形图控件2");
    QCOMPARE(Values(chart), (QList<double>{0, 0, 15.5}));
    QCOMPARE(SliceValues(chart), (QList<double>{0, 0, 15.5}));
    QCOMPARE(LegendTexts(chart), (QStringList{"爸爸总支出：0 元", "妈妈总支出：0 元", "乖乖总支出：15.5 元"}));
    QCOMPARE(chart->SectorLabel(2), QStringLiteral("乖乖总支出："));
    QCOMPARE(chart->SectorColour(2), QColor(0, 136, 255));
    QVERIFY(!f.Store().IsOpen());
}

// The first visit feeds 10 for 妈妈, then the ledger is deleted and the page visited again. The page
// must still open, with one error message, and keep the old 10 instead of falling to zeros.
void ChartsTest::pieLeavesTheChartAsItWasWhenTheLedgerIsMissing()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 1, 1), "妈妈")});
    f.Open();
    f.Click("按钮3");
    f.Click("按钮27");
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Expense)));
    f.Click("按钮35");
    f.Click("按钮27");
    QCOMPARE(f.Dialogs().Texts(), QStringList{"由于数据库原因，程序无法进行智能分析"});
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Error);
    QCOMPARE(f.Window().CurrentPage(), 5);
    QCOMPARE(Values(Pie("饼形图控件2")), (QList<double>{0, 10, 0}));
    QVERIFY(!f.Store().IsOpen());
}

// No records are written, so all sums are zero and there is no total to divide by. The caption
// then ends after the amount, without the percentage in brackets that a nonzero total brings.
void ChartsTest::emptyLedgerGivesThreeZeroSectors()
{
    WindowFixture& f = *fixture_;
    f.Open();
    f.Click("按钮3");
    f.Click("按钮26");
    QCOMPARE(Values(Pie("饼形图控件1")), (QList<double>{0, 0, 0}));
    QCOMPARE(Pie("饼形图控件1")->SectorCaption(2), QStringLiteral("乖乖总收入：0 元"));
    // The legend names the three members with their sums, as a chart that was never fed does.
    const QStringList legend{"爸爸总收入：0 元", "妈妈总收入：0 元", "乖乖总收入：0 元"};
    QCOMPARE(LegendTexts(Pie("饼形图控件1")), legend);
    for (const QString& entry : legend)
        QVERIFY2(DrawnTexts(Pie("饼形图控件1")).contains(entry), qPrintable(DrawnTexts(Pie("饼形图控件1")).join(u'|')));
    QCOMPARE(SliceValues(Pie("饼形图控件1")), (QList<double>{0, 0, 0}));
    f.Click("按钮34");
    f.Click("按钮26"); // fed again over the same empty ledger
    QCOMPARE(LegendTexts(Pie("饼形图控件1")), legend);
    for (const QString& entry : legend)
        QVERIFY(DrawnTexts(Pie("饼形图控件1")).contains(entry));
}

void ChartsTest::yearChartOf2008()
{
    WindowFixture& f = *fixture_;
    // The 2009 record must not appear among the points of 2008. The largest income, 5000, plus
    // 3000 gives the axis maximum of 8000 expected below.
    WriteLedger(LedgerKind::Income, {Record(5000, QDate(2008, 1, 10)), Record(1200, QDate(2008, 3, 3)),
                                     Record(400, QDate(2008, 10, 1)), Record(30, QDate(2009, 1, 1))});
    WriteLedger(LedgerKind::Expense, {Record(800, QDate(2008, 3, 20))});
    f.Open();
    f.Click("按钮3");
    // The year must be chosen before the click that feeds the chart. On a box that cannot be
    // edited, setCurrentText has an effect only if the text is one of its entries.
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    for (int twice = 0; twice < 2; ++twice) {
        f.Click("按钮38");
        QCOMPARE(f.Window().CurrentPage(), 9);
        CurveChart* chart = Curve();
        QCOMPARE(chart->Title(), QStringLiteral("2008年  各月收支情况智能分析图"));
        QCOMPARE(chart->SeriesCount(), 2);
        QCOMPARE(Points(chart, 0), Months({{1, 5000}, {3, 1200}, {10, 400}}));
        QCOMPARE(Points(chart, 1), Months({{3, 800}}));
        QCOMPARE(chart->AxisMaximum(), 8000);
        for (int month = 1; month <= 12; ++month)
            QCOMPARE(chart->PointLabel(1, month - 1), QStringLiteral("%1月").arg(month));
    }
    CurveChart* chart = Curve();
    QCOMPARE(LinePoints(chart, 0), Months({{1, 5000}, {3, 1200}, {10, 400}}));
    QCOMPARE(LinePoints(chart, 1), Months({{3, 800}}));
    QCOMPARE(LegendTexts(chart), (QStringList{"收入情况", "支出情况"}));
    QCOMPARE(chart->chart()->title(), QStringLiteral("2008年  各月收支情况智能分析图"));
    auto* months = qobject_cast<QBarCategoryAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
    QCOMPARE(months->categories().size(), 12);
    QCOMPARE(months->categories().first(), QStringLiteral("1月"));
    QCOMPARE(months->categories().last(), QStringLiteral("12月"));
    // The largest income plus 3000 lies above every point, so it is the top of the drawn axis.
    const auto* values = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
    QCOMPARE(values->max(), 8000.0);
    QCOMPARE(values->min(), 0.0);
    QCOMPARE(Curve()->SeriesName(0), QStringLiteral("收入情况"));
    QCOMPARE(Curve()->SeriesColour(1), QColor(0, 0, 255));
    QVERIFY(!f.Store().IsOpen());
    f.Click("按钮39");
    f.Click("按钮38"); // the return set the year back to this one
    QCOMPARE(Curve()->Title(), QStringLiteral("2026年  各月收支情况智能分析图"));
    // Twelve zeros, since neither ledger has a record in 2026, the year of the fixed clock.
    QCOMPARE(Points(Curve(), 0), Months({}));
}

void ChartsTest::axisMaximumFromTheLargestIncomeRecord_data()
{
    QTest::addColumn<QList<double>>("januaryAmounts");
    QTest::addColumn<double>("olderAmount");
    QTest::addColumn<qint64>("maximum");
    // The maximum is taken over income of all years, not just the one shown: 9000 from 2006 beats
    // 5000 from 2008, and 9000 + 3000 = 12000.
    QTest::newRow("a larger record of 2006") << QList<double>{5000} << 9000.0 << qint64(12000);
    // 9000.75 + 3000 = 12000.75, which is cut to 12000 and not rounded up.
    QTest::newRow("the fraction is dropped") << QList<double>{5000} << 9000.75 << qint64(12000);
    // January sums to 9000, yet the largest single record is 3000, so the maximum is 6000 and lies
    // below January's own point.
    QTest::newRow("not widened for a month's sum") << QList<double>{3000, 3000, 3000} << 0.0 << qint64(6000);
}

void ChartsTest::axisMaximumFromTheLargestIncomeRecord()
{
    QFETCH(QList<double>, januaryAmounts);
    QFETCH(double, olderAmount);
    QFETCH(qint64, maximum);
    WindowFixture& f = *fixture_;
    std::vector<LedgerRecord> income;
    for (const double amount : januaryAmounts)
        income.push_back(Record(amount, QDate(2008, 1, 5)));
    // Zero in the row means that there is no older record at all.
    if (olderAmount > 0)
        income.push_back(Record(olderAmount, QDate(2006, 6, 6)));
    WriteLedger(LedgerKind::Income, income);
    // An expense far above every income shows that expenses do not enter AxisMaximum, while the
    // axis really drawn must still reach 50000.
    WriteLedger(LedgerKind::Expense, {Record(50000, QDate(2008, 2, 1))});
    f.Open();
    f.Click("按钮3");
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮38");
    QCOMPARE(Curve()->AxisMaximum(), maximum);
    // Points above the maximum stay on the drawn chart.
    QVERIFY(Curve()->DrawnAxisMaximum() >= 50000);
}

// Goes through three states in one window: ledgers without records, one income, and both files
// gone. The last must change only the title and leave the figures of the state before it.
void ChartsTest::yearChartWithBothLedgersMissing()
{
    WindowFixture& f = *fixture_;
    f.Open();
    f.Click("按钮3");
    f.Click("按钮38");
    QCOMPARE(Curve()->AxisMaximum(), 0); // the maximum over no records
    // A drawn axis from 0 to 0 would have no height, so the drawn maximum must be positive even
    // when the reported one is 0.
    QVERIFY(Curve()->DrawnAxisMaximum() > 0);
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 2, 1))});
    f.Click("按钮38");
    QCOMPARE(Curve()->AxisMaximum(), 3100);
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Expense)));
    f.Find<QComboBox>("组合框3")->setCurrentText("2010");
    f.Click("按钮38");
    // The same message twice, once for each missing ledger.
    QCOMPARE(f.Dialogs().Texts(), (QStringList(2, "由于数据库原因，程序无法进行智能分析")));
    QCOMPARE(Curve()->Title(), QStringLiteral("2010年  各月收支情况智能分析图"));
    QCOMPARE(Curve()->AxisMaximum(), 3100);
    // The title already names 2010, but the points are still those of 2026, with 100 in February,
    // and the maximum is still 100 + 3000.
    QCOMPARE(Points(Curve(), 0), Months({{2, 100}}));
    QVERIFY(!f.Store().IsOpen());
}

void ChartsTest::returnButtonsLeadToStatistics()
{
    WindowFixture& f = *fixture_;
    f.Open();
    // Only the first entry spells out std::pair; the list's element type is deduced from it, and
    // the other braces convert to that type.
    for (const auto& [open, back] : {std::pair{"按钮26", "按钮34"}, {"按钮27", "按钮35"}, {"按钮38", "按钮39"}}) {
        f.Click("按钮3");
        f.Click("按钮16");
        f.Click(open);
        f.Click(back);
        QCOMPARE(f.Window().CurrentPage(), 3);
        QCOMPARE(f.Text("总收入"), QStringLiteral("0"));
    }
}

// In binary, 0.1 + 0.2 gives 0.30000000000000004, and QCOMPARE on lists compares elements with ==,
// without the tolerance it allows a single double. The sum must therefore be the double nearest to
// 0.3. Two amounts of 1e308 exceed the largest double, about 1.8e308.
void ChartsTest::pieFiguresAreExact()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(0.1, QDate(2026, 1, 1), "爸爸"), Record(0.2, QDate(2026, 1, 1), "爸爸"),
                                     Record(1e308, QDate(2026, 1, 1), "妈妈"), Record(1e308, QDate(2026, 1, 1), "妈妈"),
                                     Record(0.7, QDate(2026, 1, 1), "乖乖")});
    f.Open();
    f.Click("按钮3");
    f.Click("按钮26");
    PieChart* chart = Pie("饼形图控件1");
    // The sum beyond the doubles is not drawn; its legend entry says so.
    QCOMPARE(SliceValues(chart), (QList<double>{0.3, 0, 0.7}));
    // The overflowed sum has an empty label and is left out of the total, so the shares are 0.3
    // and 0.7 of 1.0.
    QCOMPARE(SliceLabels(chart), (QStringList{"30.0%", "", "70.0%"}));
    QCOMPARE(LegendTexts(chart), (QStringList{"爸爸总收入：0.3 元", "妈妈总收入：溢出 元", "乖乖总收入：0.7 元"}));
}

void ChartsTest::pieFollowsEveryChangeOfItsLedger_data()
{
    // An empty text means no change, "add" appends through the window's own store, and anything
    // else is run as SQL on the income ledger.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("none") << QString() << QList<double>{3000, 500, 0};
    QTest::newRow("a record added by this window") << QStringLiteral("add") << QList<double>{3000, 500, 70};
    // SQLite numbers the rows of a fresh table from 1, so rowid 1 is the 3000 of 爸爸 and rowid 2,
    // deleted in the next row, is the 500 of 妈妈.
    QTest::newRow("an amount changed by another program")
        << QStringLiteral("UPDATE %1 SET %2=4000 WHERE rowid=1")
               .arg(QuotedRecordTable(), QuoteIdentifier(FilesOf(LedgerKind::Income).amountField))
        << QList<double>{4000, 500, 0};
    QTest::newRow("a record deleted by another program")
        << QStringLiteral("DELETE FROM %1 WHERE rowid=2").arg(QuotedRecordTable()) << QList<double>{3000, 0, 0};
}

void ChartsTest::pieFollowsEveryChangeOfItsLedger()
{
    QFETCH(QString, change);
    QFETCH(QList<double>, values);
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 1, 1), "爸爸"), Record(500, QDate(2026, 2, 1), "妈妈")});
    f.Open();
    f.Click("按钮3");
    f.Click("按钮26");
    // Feeding the chart before the change matters: figures kept from this visit would show up as
    // stale ones after the second click.
    QCOMPARE(Values(Pie("饼形图控件1")), (QList<double>{3000, 500, 0}));
    f.Click("按钮34");
    if (change == QStringLiteral("add")) {
        QVERIFY(f.Store().Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(f.Store().Append(Record(70, QDate(2026, 3, 1), "乖乖").Values()));
        // Closes what the test itself opened, so that the next visit to the page has to open the
        // ledger again.
        f.Store().CloseAll();
    } else if (!change.isEmpty()) {
        // Changes the file behind the store's back, as another program would, so the store gets no
        // notice through its own calls.
        QVERIFY(RunSql(LedgerPath(LedgerKind::Income), change.toUtf8().constData()));
    }
    f.Click("按钮26");
    QCOMPARE(Values(Pie("饼形图控件1")), values);
    QCOMPARE(SliceValues(Pie("饼形图控件1")), values);
}

void ChartsTest::yearChartFollowsEveryChangeOfItsLedgers_data()
{
    // The field name comes from the expense files because the SQL change below is run on the
    // expense ledger; the "add" row goes to the income ledger instead.
    const Field amount = {FilesOf(LedgerKind::Expense).amountField, FieldType::Number};
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expense");
    QTest::addColumn<int>("axisMaximum");
    QTest::newRow("none") << QString() << "2008" << Months({{1, 5000}}) << Months({{3, 800}}) << 8000;
    // The points change to those of 2009, but the maximum stays at 8000 because it covers the
    // income of every year.
    QTest::newRow("another year") << QString() << "2009" << Months({{2, 30}}) << Months({}) << 8000;
    // The new record is also the largest income, so both June and the axis must follow it: 9000 +
    // 3000 = 12000.
    QTest::newRow("an income added by this window")
        << QStringLiteral("add") << "2008" << Months({{1, 5000}, {6, 9000}}) << Months({{3, 800}}) << 12000;
    QTest::newRow("an expense changed by another program")
        << QStringLiteral("UPDATE %1 SET %2=950 WHERE rowid=1").arg(QuotedRecordTable(), QuoteIdentifier(amount.name))
        << "2008" << Months({{1, 5000}}) << Months({{3, 950}}) << 8000;
}

// Feeds the chart for 2008, leaves the page, applies the row's change and feeds it again. The
// expense line is read back from Qt Charts as well, to show that the drawn series was replaced
// too.
void ChartsTest::yearChartFollowsEveryChangeOfItsLedgers()
{
    QFETCH(QString, change);
    QFETCH(QString, year);
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expense);
    QFETCH(int, axisMaximum);
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(5000, QDate(2008, 1, 10)), Record(30, QDate(2009, 2, 1))});
    WriteLedger(LedgerKind::Expense, {Record(800, QDate(2008, 3, 20))});
    f.Open();
    f.Click("按钮3");
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮38");
    QCOMPARE(Points(Curve(), 1), Months({{3, 800}}));
    f.Click("按钮39");
    if (change == QStringLiteral("add")) {
        QVERIFY(f.Store().Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(f.Store().Append(Record(9000, QDate(2008, 6, 1)).Values()));
        f.Store().CloseAll();
    } else if (!change.isEmpty()) {
        QVERIFY(RunSql(LedgerPath(LedgerKind::Expense), change.toUtf8().constData()));
    }
    // Needed even when the year is again 2008, since the return button sets the box back to the
    // current year.
    f.Find<QComboBox>("组合框3")->setCurrentText(year);
    f.Click("按钮38");
    QCOMPARE(Points(Curve(), 0), income);
    QCOMPARE(Points(Curve(), 1), expense);
    QCOMPARE(LinePoints(Curve(), 1), expense);
    QCOMPARE(Curve()->AxisMaximum(), axisMaximum);
}

// Checks the exact sums of the pie test for months: plain binary addition would give
// 0.7999999999999999 for December's 0.7 + 0.1, not 0.8. February's two amounts overflow together.
void ChartsTest::yearChartFiguresAreExact()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income, {Record(0.1, QDate(2008, 1, 1)), Record(0.2, QDate(2008, 1, 2)),
                                     Record(1e308, QDate(2008, 2, 1)), Record(1e308, QDate(2008, 2, 2))});
    WriteLedger(LedgerKind::Expense, {Record(0.7, QDate(2008, 12, 1)), Record(0.1, QDate(2008, 12, 2)),
                                      Record(12345.67, QDate(2008, 3, 1))});
    f.Open();
    f.Click("按钮3");
    f.Find<QComboBox>("组合框3")->setCurrentText("2008");
    f.Click("按钮38");
    CurveChart* chart = Curve();
    // February's sum is beyond the doubles: the line leaves it out and the legend names it.
    QList<double> income = Months({{1, 0.3}});
    // Index 1 is February. Eleven values remain, so the point must be absent from the line and not
    // merely zero.
    income.removeAt(1);
    QCOMPARE(LinePoints(chart, 0), income);
    QCOMPARE(LinePoints(chart, 1), Months({{3, 12345.67}, {12, 0.8}}));
    // Each drawn point carries its figure in full; the overflowed one has none.
    const QStringList drawn = DrawnTexts(chart);
    // Counting, not just searching, also catches a figure that is drawn twice.
    QCOMPARE(drawn.count("0.3"), 1);
    QCOMPARE(drawn.count("12345.67"), 1);
    QCOMPARE(drawn.count("0.8"), 1);
    QVERIFY(!drawn.contains("溢出"));
    QCOMPARE(LegendTexts(chart), (QStringList{"收入情况（2月溢出）", "支出情况"}));
    // The largest amount plus 3000 is beyond the doubles too: the axis fits the drawn points.
    QCOMPARE(chart->AxisMaximum(), 0);
}

// Supplies main, which runs the slots of ChartsTest. The moc file is included after it because a
// class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(ChartsTest)
#include "test_charts.moc"
