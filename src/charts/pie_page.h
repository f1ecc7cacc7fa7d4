#pragma once

#include "screen/page.h"
#include "stats/kept_sums.h"
#include "store/ledger_files.h"

#include <QWidget>

#include <functional>

class Dialogs;
class PieChart;
class RecordStore;

// Pages 4 and 5: the income or expense of all recorded time split among the family members.
class PiePage final : public QWidget {
    Q_OBJECT
public:
    PiePage(LedgerKind kind, RecordStore& store, Dialogs& dialogs, PageSwitcher showPage, QWidget* parent = nullptr);

    // The chart button on the statistics page: feeds the chart, then shows the page.
    void FeedAndShow();

signals:
    void backRequested();

private:
    const LedgerKind kind_;
    RecordStore& store_;
    Dialogs& dialogs_;
    PageSwitcher showPage_;
    PieChart* chart_ = nullptr;
    KeptPersonSums sums_;
};
