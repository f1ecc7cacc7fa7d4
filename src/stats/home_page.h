#pragma once

#include "base/clock.h"
#include "screen/page.h"
#include "stats/period_totals.h"

#include <QWidget>

class QLabel;
class RecordStore;

// Page 0: today's date and this month's income, expense and surplus.
class HomePage final : public QWidget {
    Q_OBJECT
public:
    HomePage(RecordStore& store, Clock clock, PeriodSelectors selectors, PageSwitcher showPage,
             QWidget* parent = nullptr);

    // The first steps of the window-created handler.
    void Start();
    // The "首页" button.
    void Enter();
    void UpdateHomeSummary();

private:
    RecordStore& store_;
    Clock clock_;
    PeriodSelectors selectors_;
    PageSwitcher showPage_;
    QLabel* today_ = nullptr;
    TotalsLabels figures_;
};
