#pragma once

#include "base/clock.h"
#include "stats/period.h"

class QComboBox;
class QLabel;

// The three period selectors of the statistics page: the year and month of the month figures
// and the home summary, and the year of the year figures and the year chart.
struct PeriodSelectors {
    QComboBox* year = nullptr;
    QComboBox* month = nullptr;
    QComboBox* chartYear = nullptr;
};

// Sets the selectors to today's year and month.
void SelectCurrentPeriod(const PeriodSelectors& selectors, const Clock& clock);

struct TotalsLabels {
    QLabel* income = nullptr;
    QLabel* expense = nullptr;
    QLabel* surplus = nullptr;
};

// Sums both ledgers over the period into the labels, each followed by the suffix. The surplus
// is computed from the two figures as shown. Every record file is closed at the end, except
// that the all-time totals leave the expense ledger open.
void PeriodTotals(RecordStore& store, const Period& period, const TotalsLabels& labels, const QString& suffix);
