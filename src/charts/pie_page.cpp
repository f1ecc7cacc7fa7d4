/*
 * Draws one ledger's sums as a pie, one sector per person, on a page that PieNamesOf dresses for
 * income or expense. The constructor builds the chart and its colours once; each FeedAndShow then
 * sets values and labels by sector index, so colours, sums and labels must keep the same order.
 * The page does not leave by itself: the return button only emits backRequested.
 */
#include "charts/pie_page.h"

#include <QLabel>
#include <QPushButton>

#include "charts/pie_names.h"
#include "screen/dialogs.h"
#include "screen/layout.h"
#include "screen/pie_chart.h"
#include "stats/ledger_figures.h"
#include "store/record_store.h"

namespace {
const QString kAnalysisFailed = QStringLiteral("由于数据库原因，程序无法进行智能分析");
} // namespace

PiePage::PiePage(LedgerKind kind, RecordStore& store, Dialogs& dialogs, PageSwitcher showPage, QWidget* parent)
    : QWidget(parent), kind_(kind), store_(store), dialogs_(dialogs), showPage_(std::move(showPage))
{
    const PieNames& names = PieNamesOf(kind);
    setObjectName(PageObjectName(names.piePage));
    QList<QColor> colours;
    for (const quint32 rgb : names.pieColours)
        colours << FromRgb(rgb);
    chart_ = new PieChart(names.pieTitle, QStringLiteral("元"), colours, this);
    chart_->setObjectName(names.pieChart);
    chart_->setGeometry(21, 37, 496, 288);
    // The picture and its caption lie over the chart's area, which reaches down to y 325, so they
    // are placed after the chart: Qt stacks a later child above its earlier siblings.
    if (kind == LedgerKind::Income) {
        auto* smiley = Place<QLabel>(this, QStringLiteral("图片框4"), {317, 293, 24, 16});
        smiley->setPixmap(QPixmap(QStringLiteral(":/pictures/smiley.png")));
        PlaceLabel(this, QStringLiteral("透明标签10"), {349, 285, 176, 32}, QStringLiteral("哈哈，看看谁的贡献最大？"));
    }
    auto* back = Place<QPushButton>(this, names.pieReturnButton, {469, 317, 56, 24}, QStringLiteral("返回"));
    connect(back, &QPushButton::clicked, this, &PiePage::backRequested);
}

void PiePage::FeedAndShow()
{
    const PieNames& names = PieNamesOf(kind_);
    // A ledger whose summary holds for it opens as it did when the summary was made; its records
    // are not waited for.
    const bool summarised = store_.CurrentSummary(LedgerPath(kind_)) != nullptr;
    if (summarised)
        store_.CloseAll();
    // With a summary at hand OpenAlone is not called at all. If opening fails, the chart is not
    // touched, and the page is still shown after the message.
    if (summarised || OpenAlone(store_, LedgerPath(kind_))) {
        const PersonFigures sums = sums_.Sums(store_, kind_);
        chart_->SetSectorCount(int(sums.size()));
        for (size_t i = 0; i < sums.size(); ++i) {
            // The value and label setters take no index: they act on the sector selected here.
            chart_->SelectSector(int(i));
            chart_->SetSectorValue(sums[i]);
            chart_->SetSectorLabel(names.pieLabels[i]);
        }
    } else {
        dialogs_.Tell(kAnalysisFailed, MessageIcon::Error);
    }
    // The income chart read from its records leaves its ledger open after a successful feeding.
    if (kind_ == LedgerKind::Expense)
        store_.CloseAll();
    showPage_(names.piePage);
}
