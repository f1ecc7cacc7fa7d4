#include "stats/period_totals.h"

#include <QComboBox>
#include <QLabel>

#include "base/text_functions.h"
#include "store/ledger_files.h"

void SelectCurrentPeriod(const PeriodSelectors& selectors, const Clock& clock)
{
    const QDate today = clock().date();
    selectors.year->setCurrentText(NumberToText(today.year()));
    selectors.month->setCurrentText(NumberToText(today.month()));
    selectors.chartYear->setCurrentText(NumberToText(today.year()));
}

void PeriodTotals(RecordStore& store, const Period& period, const TotalsLabels& labels, const QString& suffix)
{
    const auto total = [&](LedgerKind kind) {
        const LedgerFileNames& names = FilesOf(kind);
        OpenAlone(store, LedgerPath(kind));
        return LedgerSum(store, names.amountField, PeriodCondition(period, names.dateField));
    };
    labels.income->setText(NumberToText(total(LedgerKind::Income)) + suffix);
    store.CloseAll();
    labels.expense->setText(NumberToText(total(LedgerKind::Expense)) + suffix);
    const double surplus = TextToNumber(labels.income->text()) - TextToNumber(labels.expense->text());
    labels.surplus->setText(NumberToText(surplus) + suffix);
    if (period.span != Period::Span::AllTime)
        store.CloseAll();
}
