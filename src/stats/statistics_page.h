#pragma once

#include "base/clock.h"
#include "screen/page.h"
#include "stats/period_totals.h"
#include "store/ledger_files.h"

#include <QWidget>

class RecordStore;

// Page 3: all-time, month and year totals on demand, the period selectors and the buttons
// that open the three charts.
class StatisticsPage final : public QWidget {
    Q_OBJECT
public:
    StatisticsPage(RecordStore& store, Clock clock, PageSwitcher showPage, QWidget* parent = nullptr);

    const PeriodSelectors& Selectors() const { return selectors_; }
    void EnterStatisticsPage();
    void ComputeAllTime();
    void ComputeMonth();
    void ComputeYear();

signals:
    void pieChartRequested(LedgerKind kind);
    void yearChartRequested();

private:
    // Each figure in the largest value-style font that shows its whole text in its place.
    static void FitFigures(const TotalsLabels& figures);

    RecordStore& store_;
    Clock clock_;
    PageSwitcher showPage_;
    PeriodSelectors selectors_;
    TotalsLabels allTime_;
    TotalsLabels month_;
    TotalsLabels year_;
};
