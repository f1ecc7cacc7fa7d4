/*
 * Builds the statistics page at fixed positions and computes its all-time, month and year totals
 * when their buttons are pressed. Entering the page resets the figures to 0 and the selectors to
 * today without reading a ledger. Each compute method turns its selector texts into a Period, has
 * PeriodTotals sum it, writes the result and then refits the fonts to the new texts. The chart
 * buttons only emit signals, so whoever connects to them opens the charts.
 */
#include "stats/statistics_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "screen/fitted_font.h"
#include "screen/fonts.h"
#include "screen/layout.h"
#include "screen/wrap_button.h"

namespace {

constexpr Page kPage = Page::Statistics;
constexpr int kFirstYear = 2006;
const QString kLineEnd = QStringLiteral("\r\n");
const QString kUnit = QStringLiteral(" 元");
const QColor kValueColour(255, 0, 0);

// Plain captions end with a line break, so they are drawn from the top of their place.
QLabel* Caption(QWidget* parent, const QString& name, QRect place, const QString& text, const QFont* font = nullptr)
{
    QLabel* label = PlaceLabel(parent, name, place, text + kLineEnd, Qt::black, font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Top alignment alone would put the text against the upper edge; the margin moves it down by 5
    // pixels.
    label->setContentsMargins(0, 5, 0, 0);
    return label;
}

// The one source of the figures' style. FitFigures passes it again for each fit, so a font reduced
// for a long figure is not the starting point for the next one.
QFont ValueFont(bool surplus) { return surplus ? PixelFont(kHei, 14, true, true) : PixelFont(kSong, 14, false, true); }

QLabel* Value(QWidget* parent, const QString& name, QRect place, bool surplus)
{
    const QFont font = ValueFont(surplus);
    QLabel* label = PlaceLabel(parent, name, place, QStringLiteral("0"), kValueColour, &font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse); // figures can be copied
    return label;
}

QComboBox* Selector(QWidget* parent, const QString& name, QRect place, const QStringList& items)
{
    auto* box = Place<QComboBox>(parent, name, place);
    box->addItems(items);
    // Twelve rows show all months without scrolling; a longer list of years scrolls.
    box->setMaxVisibleItems(12);
    return box;
}

} // namespace

StatisticsPage::StatisticsPage(RecordStore& store, Clock clock, PageSwitcher showPage, QWidget* parent)
    : QWidget(parent), store_(store), clock_(std::move(clock)), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(kPage));
    const QFont surplusCaption = PixelFont(kSong, 12, true);
    const QString surplusText = QStringLiteral("盈　余：");

    // The selectors run to next year, so today's year is always one of their items.
    QStringList years;
    // With a clock in 2025 the items run from 2006 to 2026. The list is built only once, so the
    // extra year also covers a program left running over New Year. Setting a text that is not
    // among the items would leave the selection of a non-editable box unchanged.
    for (int year = kFirstYear; year <= clock_().date().year() + 1; ++year)
        years << QString::number(year);
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months << QString::number(month);

    // Widgets inside a group box are placed relative to the box, while the buttons and the chart
    // year selector further down are children of the page and use page coordinates.
    auto* allTime = Place<QGroupBox>(this, QStringLiteral("分组框1"), {9, 5, 396, 104}, QStringLiteral("总帐统计"));
    Caption(allTime, QStringLiteral("标签1"), {24, 24, 192, 24}, QStringLiteral("你们自使用本软件以来，总共收入："));
    allTime_.income = Value(allTime, QStringLiteral("总收入"), {230, 24, 84, 24}, false);
    Caption(allTime, QStringLiteral("标签2"), {156, 48, 56, 24}, QStringLiteral("总共支出："));
    allTime_.expense = Value(allTime, QStringLiteral("总支出"), {230, 48, 84, 24}, false);
    Caption(allTime, QStringLiteral("标签3"), {164, 72, 56, 24}, surplusText, &surplusCaption);
    allTime_.surplus = Value(allTime, QStringLiteral("盈余"), {230, 72, 84, 24}, true);

    auto* month = Place<QGroupBox>(this, QStringLiteral("分组框2"), {9, 112, 396, 104}, QStringLiteral("月帐统计"));
    // Created before the two selectors because later siblings are stacked on top: the month
    // selector lies over the gap between the two characters.
    PlaceLabel(month, QStringLiteral("透明标签21"), {100, 28, 72, 16}, QStringLiteral("年　　　　月"));
    selectors_.year = Selector(month, QStringLiteral("组合框1"), {25, 25, 72, 20}, years);
    selectors_.month = Selector(month, QStringLiteral("组合框2"), {118, 25, 40, 20}, months);
    Caption(month, QStringLiteral("标签6"), {176, 24, 40, 24}, QStringLiteral("收入："));
    month_.income = Value(month, QStringLiteral("月收入"), {230, 24, 88, 24}, false);
    Caption(month, QStringLiteral("标签5"), {176, 48, 40, 24}, QStringLiteral("支出："));
    month_.expense = Value(month, QStringLiteral("月支出"), {230, 48, 96, 24}, false);
    Caption(month, QStringLiteral("标签4"), {164, 72, 48, 24}, surplusText, &surplusCaption);
    month_.surplus = Value(month, QStringLiteral("月盈余"), {230, 72, 96, 24}, true);

    auto* year = Place<QGroupBox>(this, QStringLiteral("分组框3"), {10, 224, 516, 104}, QStringLiteral("年帐统计"));
    Caption(year, QStringLiteral("标签9"), {99, 24, 117, 24}, QStringLiteral("年       总共收入："));
    year_.income = Value(year, QStringLiteral("年收入"), {230, 24, 96, 24}, false);
    Caption(year, QStringLiteral("标签8"), {156, 48, 56, 24}, QStringLiteral("总共支出："));
    year_.expense = Value(year, QStringLiteral("年支出"), {230, 48, 96, 24}, false);
    Caption(year, QStringLiteral("标签7"), {164, 72, 56, 24}, surplusText, &surplusCaption);
    year_.surplus = Value(year, QStringLiteral("年盈余"), {230, 72, 96, 24}, true);
    // A child of the page, not of the year group, so it must be created after the group to be
    // drawn over it. Its place (34, 249) is (24, 25) inside the group, whose corner is at (10,
    // 224).
    selectors_.chartYear = Selector(this, QStringLiteral("组合框3"), {34, 249, 72, 20}, years);

    // These buttons too overlap the groups as siblings and have to be created after them to stay
    // visible and clickable.
    auto* allTimeButton = Place<QPushButton>(this, QStringLiteral("按钮16"), {328, 21, 72, 24}, QStringLiteral("计算"));
    auto* monthButton = Place<QPushButton>(this, QStringLiteral("按钮36"), {328, 128, 72, 24}, QStringLiteral("计算"));
    auto* yearButton = Place<QPushButton>(this, QStringLiteral("按钮37"), {328, 240, 72, 24}, QStringLiteral("计算"));
    auto* incomePie = Place<WrapButton>(this, QStringLiteral("按钮26"), {416, 18, 102, 72},
                                        QStringLiteral("自使用本软件来收入情况智能分析(按人员分类)"));
    auto* expensePie = Place<WrapButton>(this, QStringLiteral("按钮27"), {416, 131, 102, 72},
                                         QStringLiteral("自使用本软件来支出情况智能分析(按人员分类)"));
    auto* yearChart = Place<WrapButton>(this, QStringLiteral("按钮38"), {416, 245, 102, 72},
                                        QStringLiteral("查看本年度收支情况智能分析图"));

    // The year income figure ends where the year's 计算 button begins, so no figure is drawn
    // under it.
    const QRect yearButtonOnGroup = yearButton->geometry().translated(-year->pos());
    year_.income->resize(std::min(year_.income->width(), yearButtonOnGroup.left() - year_.income->x()),
                         year_.income->height());

    connect(allTimeButton, &QPushButton::clicked, this, &StatisticsPage::ComputeAllTime);
    connect(monthButton, &QPushButton::clicked, this, &StatisticsPage::ComputeMonth);
    connect(yearButton, &QPushButton::clicked, this, &StatisticsPage::ComputeYear);
    // The click does not say which ledger is meant, so each lambda adds the kind.
    connect(incomePie, &QPushButton::clicked, this, [this] { emit pieChartRequested(LedgerKind::Income); });
    connect(expensePie, &QPushButton::clicked, this, [this] { emit pieChartRequested(LedgerKind::Expense); });
    // Connects signal to signal; the checked flag of the click is dropped.
    connect(yearChart, &QPushButton::clicked, this, &StatisticsPage::yearChartRequested);
}

// Clears all nine figures, so totals from an earlier visit are not mistaken for current ones. They
// stay at 0 until a 计算 button is pressed.
void StatisticsPage::EnterStatisticsPage()
{
    showPage_(kPage);
    for (const TotalsLabels* figures : {&allTime_, &month_, &year_})
        for (QLabel* label : {figures->income, figures->expense, figures->surplus})
            label->setText(QStringLiteral("0"));
    // Runs after the texts are set, since the fit depends on them, and undoes a smaller font left
    // by a longer figure.
    for (const TotalsLabels* figures : {&allTime_, &month_, &year_})
        FitFigures(*figures);
    // Discards the period chosen on an earlier visit. The home summary reads the same year and
    // month selectors, so it follows this change as well.
    SelectCurrentPeriod(selectors_, clock_);
}

void StatisticsPage::FitFigures(const TotalsLabels& figures)
{
    FitFontToWidth(*figures.income, ValueFont(false));
    FitFontToWidth(*figures.expense, ValueFont(false));
    // The surplus has a style of its own and must be fitted with that one, or it would lose it.
    FitFontToWidth(*figures.surplus, ValueFont(true));
}

void StatisticsPage::ComputeAllTime()
{
    // For all time, unlike a month or a year, PeriodTotals leaves the expense ledger open in the
    // store.
    ShowTotals(PeriodTotals(store_, Period::AllTime()), allTime_, kUnit);
    FitFigures(allTime_);
}

void StatisticsPage::ComputeMonth()
{
    // The texts are passed on unparsed; one that forms no valid month key gives totals of 0.
    const Period month = Period::Month(selectors_.year->currentText(), selectors_.month->currentText());
    ShowTotals(PeriodTotals(store_, month), month_, kUnit);
    FitFigures(month_);
}

void StatisticsPage::ComputeYear()
{
    // Reads the chart year selector, not the year beside the month selector, so the year figures
    // and the month figures can be for different years.
    ShowTotals(PeriodTotals(store_, Period::Year(selectors_.chartYear->currentText())), year_, kUnit);
    FitFigures(year_);
}
