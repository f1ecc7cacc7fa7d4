/*
 * Plots a year's monthly income and expense as two curves. The constructor fixes the series order,
 * income 0 and expense 1, and ShowAndFeed relies on it when it feeds the chart. The year is read
 * from a selector that belongs to someone else, so its choice at the moment of the call decides
 * what is drawn.
 */
#include "charts/year_chart_page.h"

#include <QComboBox>
#include <QPushButton>

#include "base/text_functions.h"
#include "screen/curve_chart.h"
#include "screen/dialogs.h"
#include "screen/layout.h"
#include "stats/ledger_figures.h"
#include "store/record_store.h"

namespace {
constexpr Page kPage = Page::YearChart;
const QString kAnalysisFailed = QStringLiteral("由于数据库原因，程序无法进行智能分析");
} // namespace

YearChartPage::YearChartPage(RecordStore& store, Dialogs& dialogs, QComboBox* yearSelector, PageSwitcher showPage,
                             QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), yearSelector_(yearSelector), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(kPage));
    chart_ = new CurveChart(
        QStringLiteral("月收支情况智能统计图"),
        {{QStringLiteral("收入情况"), QColor(255, 0, 0)}, {QStringLiteral("支出情况"), QColor(0, 0, 255)}},
        QStringLiteral("月份"), QStringLiteral("元"), QStringLiteral("一月"), this);
    chart_->setObjectName(QStringLiteral("曲线图控件1"));
    chart_->setGeometry(13, 13, 504, 312);
    auto* back = Place<QPushButton>(this, QStringLiteral("按钮39"), {469, 317, 56, 24}, QStringLiteral("返回"));
    // The button starts at x 469 and y 317 while the chart reaches x 517 and y 325, so it has to
    // lie on top to be seen whole.
    back->raise();
    connect(back, &QPushButton::clicked, this, &YearChartPage::backRequested);
}

void YearChartPage::ShowAndFeed()
{
    // The page is switched first, so a failure message comes after the switch; PiePage switches
    // last.
    showPage_(kPage);
    store_.CloseAll();
    const QString year = yearSelector_->currentText();
    chart_->SetTitle(year + QStringLiteral("年  各月收支情况智能分析图"));
    const YearFigures figures = figures_.Figures(store_, year);

    // Feeds one curve. Without sums it tells the user and leaves that series alone; income and
    // expense are fed by separate calls, so one failing does not stop the other.
    const auto feedMonths = [&](const std::optional<MonthTotals>& sums, int series) {
        if (!sums) {
            dialogs_.Tell(kAnalysisFailed, MessageIcon::Error);
            return;
        }
        chart_->SelectSeries(series);
        chart_->SetPointCount(int(sums->size()));
        for (size_t month = 0; month < sums->size(); ++month) {
            chart_->SelectPoint(int(month));
            // Points count from 0 and months from 1: point 0 gets the label for month 1.
            chart_->SetPointLabel(NumberToText(double(month + 1)) + QStringLiteral("月"));
            chart_->SetPointValue((*sums)[month]);
        }
    };
    if (figures.income) {
        chart_->SetSeriesCount(2);
        chart_->SetAxisMaximum(figures.axisMaximum);
    }
    feedMonths(figures.income, 0);
    feedMonths(figures.expense, 1);
}
