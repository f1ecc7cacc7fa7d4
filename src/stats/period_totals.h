#pragma once

#include "base/clock.h"
#include "stats/ledger_figures.h"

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

// Writes the three figures into the labels, each followed by the suffix.
void ShowTotals(const Totals& totals, const TotalsLabels& labels, const QString& suffix);
