#include "charts/year_chart_page.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>

#include "base/text_functions.h"
#include "screen/curve_chart.h"
#include "screen/dialogs.h"
#include "screen/layout.h"
#include "stats/period.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {
constexpr Page kPage = Page::YearChart;
constexpr int kMonths = 12;
constexpr double kAxisHeadroom = 3000.0;
const QString kAnalysisFailed = QStringLiteral("由于数据库原因，程序无法进行智能分析");
} // namespace

YearChartPage::YearChartPage(RecordStore& store, Dialogs& dialogs, QComboBox* yearSelector,
                             PageSwitcher showPage, QWidget* parent)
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
    back->raise();
    connect(back, &QPushButton::clicked, this, &YearChartPage::backRequested);
}

void YearChartPage::ShowAndFeed()
{
    showPage_(kPage);
    store_.CloseAll();
    const QString year = yearSelector_->currentText();
    chart_->SetTitle(year + QStringLiteral("年  各月收支情况智能分析图"));

    const auto feedMonths = [&](LedgerKind kind, int series) {
        const LedgerFileNames& names = FilesOf(kind);
        chart_->SelectSeries(series);
        chart_->SetPointCount(kMonths);
        for (int month = 1; month <= kMonths; ++month) {
            chart_->SelectPoint(month - 1);
            chart_->SetPointLabel(NumberToText(month) + QStringLiteral("月"));
            const Period period = Period::Month(year, NumberToText(month));
            chart_->SetPointValue(LedgerSum(store_, names.amountField, PeriodCondition(period, names.dateField)));
        }
    };

    if (OpenAlone(store_, LedgerPath(LedgerKind::Income))) {
        chart_->SetSeriesCount(2);
        // Adding is monotonic, so the largest amount plus the headroom is the largest of the
        // sums; over no records at all the store's maximum is 0.
        const double largest =
            store_.RecordCount() == 0 ? 0.0 : store_.Maximum(FilesOf(LedgerKind::Income).amountField) + kAxisHeadroom;
        chart_->SetAxisMaximum(qint64(std::trunc(largest)));
        feedMonths(LedgerKind::Income, 0);
    } else {
        dialogs_.Tell(kAnalysisFailed, MessageIcon::Error);
    }
    store_.CloseAll();
    if (OpenAlone(store_, LedgerPath(LedgerKind::Expense)))
        feedMonths(LedgerKind::Expense, 1);
    else
        dialogs_.Tell(kAnalysisFailed, MessageIcon::Error);
    store_.CloseAll();
}
