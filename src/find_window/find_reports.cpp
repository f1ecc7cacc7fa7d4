/*
 * Draws category shares and month figures that arrive already summed, and passes clicks back as
 * signals. The constructor builds the series, axes and table once; the two Show methods then
 * replace only their contents and can be called again for new figures. ShowCategories fills pie
 * and table from one list, so row i and slice i are the same category. ShowMonths writes the bars
 * and the surplus line before LabelMonths and LabelValues set the axes. LabelMonths also runs
 * whenever the plot area changes, taking the months from the hidden axis.
 */
#include "find_window/find_reports.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "base/text_functions.h"
#include "screen/pie_label_arms.h"

namespace {

// A slice of at least this share is named on the pie.
constexpr double kSmallestNamedShare = 0.05;

// Twelve hues in an order that puts far hues side by side, so neighbouring slices differ.
QColor SliceColour(size_t index)
{
    // Steps of 150 degrees reach all twelve multiples of 30 before repeating: 0, 150, 300, 90, 240
    // and so on. Index 12 starts again at hue 0 but darker, and index 24 repeats index 0 exactly.
    const int hue = int(index % 12) * 150 % 360;
    return QColor::fromHsv(hue, 150, index % 24 < 12 ? 215 : 165);
}

QString CategoryName(const QString& category) { return category.isEmpty() ? QStringLiteral("（无类别）") : category; }

// The bars take their new values in two changes (all out, all in), not one per bar: the chart
// lays itself out again after each change.
void SetValues(QBarSet* set, const QList<qreal>& values)
{
    QList<qreal> shown;
    for (qsizetype i = 0; i < set->count(); ++i)
        shown << set->at(i);
    if (shown == values)
        return;
    set->remove(0, set->count());
    set->append(values);
}

// The smallest 1, 2 or 5 times a power of ten, at least 1, that is at least the value.
double WholeStep(double value)
{
    if (value <= 1.0)
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    // For 230 the power is 100, and 1 and 2 times it are too small, so the step is 500; for 700
    // the 10 is taken and gives 1000.
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= value)
            return step * power;
    return 10.0 * power;
}

constexpr std::array<int, 8> kMonthSteps{1, 2, 3, 4, 6, 12, 24, 60};

} // namespace

FindReports::FindReports(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("按类别：")));
    kindBox_ = new QComboBox;
    kindBox_->setObjectName(QStringLiteral("报表账本框"));
    // CategoryKind reads the choice by position, so 收入 must stay at 1; any other position counts
    // as expense. Filled before its signal is connected, the box announces nothing while it is
    // built.
    kindBox_->addItems({QStringLiteral("支出"), QStringLiteral("收入")});
    top->addWidget(kindBox_);
    top->addStretch();
    layout->addLayout(top);
    BuildCategoryPart();
    BuildMonthPart();
    auto* categories = new QHBoxLayout;
    categories->addWidget(pieView_, 3);
    categories->addWidget(table_, 2);
    layout->addLayout(categories, 1);
    layout->addWidget(monthView_, 1);
    connect(kindBox_, &QComboBox::currentIndexChanged, this, &FindReports::categoryKindChanged);
}

void FindReports::BuildCategoryPart()
{
    pie_ = new QPieSeries;
    pie_->setObjectName(QStringLiteral("类别饼"));
    pie_->setPieSize(0.8);
    auto* chart = new QChart;
    chart->addSeries(pie_);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    pieView_ = new QChartView(chart);
    pieView_->setObjectName(QStringLiteral("类别饼图"));
    pieView_->setRenderHint(QPainter::Antialiasing);
    pieView_->setMinimumSize(360, 240);
    // The category is read from the slice's property because its label holds the shown name and
    // the percentage; a slice without a category sends an empty string.
    connect(pie_, &QPieSeries::clicked, this,
            [this](QPieSlice* slice) { emit categoryChosen(slice->property("category").toString()); });

    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("类别表"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("类别"), QStringLiteral("金额"), QStringLiteral("占比"), QStringLiteral("笔数")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // The table names the pie's slices, beside their colours; its columns share its width.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Column 0 carries the category itself under UserRole, as its text may be （无类别） instead.
    // ShowCategories gives each row this item, so the lookup finds one.
    connect(table_, &QTableWidget::cellClicked, this,
            [this](int row, int) { emit categoryChosen(table_->item(row, 0)->data(Qt::UserRole).toString()); });
}

void FindReports::BuildMonthPart()
{
    incomeBars_ = new QBarSet(QStringLiteral("收入"));
    expenseBars_ = new QBarSet(QStringLiteral("支出"));
    incomeBars_->setColor(QColor(0x2E, 0x8B, 0x57));
    expenseBars_->setColor(QColor(0xCD, 0x5C, 0x5C));
    auto* bars = new QBarSeries;
    bars->append({incomeBars_, expenseBars_});
    surplusLine_ = new QLineSeries;
    surplusLine_->setName(QStringLiteral("盈余"));
    surplusLine_->setColor(QColor(0x1E, 0x5A, 0xA0));
    surplusLine_->setMarkerSize(6);
    auto* chart = new QChart;
    chart->addSeries(bars);
    chart->addSeries(surplusLine_);
    chart->setAnimationOptions(QChart::NoAnimation);
    monthAxis_ = new QBarCategoryAxis;
    monthAxis_->setVisible(false);
    monthLabels_ = new QCategoryAxis;
    monthLabels_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    monthLabels_->setGridLineVisible(false);
    valueAxis_ = new QCategoryAxis;
    valueAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Two axes share the bottom. The category axis gives month i the span from i - 0.5 to i + 0.5,
    // and LabelMonths gives the label axis the same range, so the line's point at x = i stands in
    // the middle of its bars. An axis can be attached only to a series already in the chart.
    chart->addAxis(monthAxis_, Qt::AlignBottom);
    chart->addAxis(monthLabels_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    bars->attachAxis(monthAxis_);
    bars->attachAxis(valueAxis_);
    surplusLine_->attachAxis(monthLabels_);
    surplusLine_->attachAxis(valueAxis_);
    chart->legend()->setAlignment(Qt::AlignTop);
    monthView_ = new QChartView(chart);
    monthView_->setObjectName(QStringLiteral("月份图"));
    monthView_->setRenderHint(QPainter::Antialiasing);
    monthView_->setMinimumHeight(220);
    emptyNote_ = new QLabel(QStringLiteral("暂无记录"), monthView_);
    emptyNote_->setObjectName(QStringLiteral("月份图无记录"));
    emptyNote_->setAlignment(Qt::AlignCenter);
    emptyNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyNote_->hide();
    connect(chart, &QChart::plotAreaChanged, this, &FindReports::LabelMonths);
}

LedgerKind FindReports::CategoryKind() const
{
    return kindBox_->currentIndex() == 1 ? LedgerKind::Income : LedgerKind::Expense;
}

void FindReports::ShowCategories(const std::vector<CategoryShare>& shares)
{
    // The series stays; its slices are replaced in one change rather than one per slice.
    QList<QPieSlice*> slices;
    table_->setRowCount(int(shares.size()));
    for (size_t i = 0; i < shares.size(); ++i) {
        const CategoryShare& share = shares[i];
        const QString amount = share.amount.Text();
        // A negative sum becomes a slice of size 0, since a pie cannot show less than nothing; the
        // table still gives the amount as it is.
        auto* slice = new QPieSlice(QStringLiteral("%1 %2").arg(CategoryName(share.category), PercentText(share.share)),
                                    std::max(share.amount.Sum(), 0.0));
        // The larger slices are named around the pie; the table beside it names every slice.
        slice->setLabelVisible(share.share >= kSmallestNamedShare);
        slice->setColor(SliceColour(i));
        slice->setProperty("category", share.category);
        slices << slice;
        const std::array<QString, 4> cells{CategoryName(share.category), amount, PercentText(share.share),
                                           QString::number(share.count)};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = table_->item(int(i), c);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(int(i), c, item);
            }
            item->setText(cells[size_t(c)]);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        }
        table_->item(int(i), 0)->setData(Qt::UserRole, share.category);
    }
    std::vector<double> named;
    for (const CategoryShare& share : shares)
        if (share.share >= kSmallestNamedShare)
            named.push_back(share.share);
    // Only named slices have an arm; the rule sees them as neighbours across the small ones.
    const std::vector<double> arms = PieLabelArms(named);
    // Here n counts the named slices and i all of them: shares 0.60, 0.03 and 0.37 give two arms,
    // which go to slices 0 and 2. The test must match the one that filled named, or arms would
    // land on the wrong slices.
    for (size_t i = 0, n = 0; i < shares.size(); ++i)
        if (shares[i].share >= kSmallestNamedShare)
            slices[qsizetype(i)]->setLabelArmLengthFactor(arms[n++]);
    pie_->clear();
    pie_->append(slices);
    for (int i = 0; i < int(slices.size()); ++i)
        table_->item(i, 0)->setData(Qt::DecorationRole, slices[i]->color());
}

void FindReports::ShowMonths(const std::vector<MonthFigures>& months, bool anyRecord)
{
    QStringList labels;
    QList<qreal> income;
    QList<qreal> expense;
    QList<QPointF> surplus;
    // Both ends start at 0, so the value axis includes zero even when every figure is positive; a
    // negative surplus pulls low below it.
    double low = 0.0;
    double high = 0.0;
    for (const MonthFigures& m : months) {
        labels << QStringLiteral("%1-%2").arg(m.year).arg(m.month, 2, 10, QChar(u'0'));
        income << m.income;
        expense << m.expense;
        surplus << QPointF(qreal(surplus.size()), m.surplus);
        low = std::min({low, m.income, m.expense, m.surplus});
        high = std::max({high, m.income, m.expense, m.surplus});
    }
    if (monthAxis_->categories() != labels)
        monthAxis_->setCategories(labels);
    SetValues(incomeBars_, income);
    SetValues(expenseBars_, expense);
    surplusLine_->replace(surplus);
    // A line needs two months: within a year each month's surplus is also a point, so that one
    // month shows it too; over more the points would hide the bars.
    surplusLine_->setPointsVisible(surplus.size() <= 12);
    // Needs the categories set above, which it reads back from the axis. The plot area signal
    // alone would not do, as new months can leave the area unchanged.
    LabelMonths();
    LabelValues(low, high);
    emptyNote_->setGeometry(monthView_->rect());
    emptyNote_->setVisible(!anyRecord);
}

void FindReports::LabelMonths()
{
    const QStringList months = monthAxis_->categories();
    const qsizetype count = months.size();
    // Within one year a month reads 2026-03, over more 26-03.
    const auto text = [&](qsizetype i) { return count > 12 ? months[i].mid(2) : months[i]; };
    const QFontMetrics metrics(monthLabels_->labelsFont());
    const double room = std::max(1.0, monthView_->chart()->plotArea().width());
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("2026-03")) + 10.0;
    int step = kMonthSteps.back();
    // For 24 months, labels 60 pixels wide and 600 pixels of room, step 1 needs 1440, step 2 needs
    // 720 and step 3 needs 480, so every third month is named. If nothing fits, the largest step
    // stays.
    for (const int candidate : kMonthSteps)
        if (double(count) / candidate * labelWidth <= room) {
            step = candidate;
            break;
        }
    const QStringList old = monthLabels_->categoriesLabels();
    QStringList wanted;
    for (qsizetype i = 0; i < count; i += step)
        wanted << text(i);
    // Setting labels can itself change the plot area and so call this method again; with labels
    // and range already right, that call ends here.
    if (old == wanted && monthLabels_->min() == -0.5 && monthLabels_->max() == double(count) - 0.5)
        return;
    for (const QString& label : old)
        monthLabels_->remove(label);
    // A category axis draws each label at its category's end and takes a category only if it ends
    // after the one before, so the start must lie below 0, the first month's position.
    monthLabels_->setStartValue(-1.0);
    for (qsizetype i = 0; i < count; i += step)
        monthLabels_->append(text(i), double(i));
    monthLabels_->setRange(-0.5, std::max(0.5, double(count) - 0.5));
}

void FindReports::LabelValues(double low, double high)
{
    // Whole steps from a multiple of the step at or below the lowest figure; nothing shows 0 only.
    const double step = WholeStep((high - low) / 5.0);
    // With low -300 and high 2600 the step is WholeStep(580) = 1000, the bottom -1000 and the top
    // 3000. With both at 0 the step is 1 and the top is put one step up, so the axis still has
    // height.
    const double bottom = std::floor(low / step) * step;
    const double top = high > bottom ? std::ceil(high / step) * step : bottom + step;
    for (const QString& label : valueAxis_->categoriesLabels())
        valueAxis_->remove(label);
    valueAxis_->setStartValue(bottom - step);
    const bool empty = high <= low;
    // Half a step of tolerance keeps the top label even if repeated adding has drifted slightly
    // past top.
    for (double v = bottom; v <= top + step / 2; v += step) {
        if (empty && v != 0.0)
            break;
        valueAxis_->append(QString::number(v, 'f', 0), v);
    }
    valueAxis_->setRange(bottom, top);
}
