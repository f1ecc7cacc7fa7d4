/*
 * Sets the period selectors to today and writes computed totals into labels.
 */
#include "stats/period_totals.h"

#include <QComboBox>
#include <QLabel>

#include "base/text_functions.h"

void SelectCurrentPeriod(const PeriodSelectors& selectors, const Clock& clock)
{
    // The clock is read once, so year and month belong to the same day even at midnight.
    const QDate today = clock().date();
    selectors.year->setCurrentText(NumberToText(today.year()));
    selectors.month->setCurrentText(NumberToText(today.month()));
    selectors.chartYear->setCurrentText(NumberToText(today.year()));
}

void ShowTotals(const Totals& totals, const TotalsLabels& labels, const QString& suffix)
{
    labels.income->setText(totals.income.Text() + suffix);
    labels.expense->setText(totals.expense.Text() + suffix);
    labels.surplus->setText(totals.surplus.Text() + suffix);
}
