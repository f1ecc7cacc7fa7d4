#pragma once

#include "screen/page.h"
#include "stats/kept_sums.h"

#include <QWidget>

#include <functional>

class CurveChart;
class Dialogs;
class QComboBox;
class RecordStore;

// Page 9: income and expense of each month of the year chosen in the year selector.
class YearChartPage final : public QWidget {
    Q_OBJECT
public:
    YearChartPage(RecordStore& store, Dialogs& dialogs, QComboBox* yearSelector, PageSwitcher showPage,
                  QWidget* parent = nullptr);

    void ShowAndFeed();

signals:
    void backRequested();

private:
    RecordStore& store_;
    Dialogs& dialogs_;
    QComboBox* yearSelector_;
    PageSwitcher showPage_;
    CurveChart* chart_ = nullptr;
    KeptYearFigures figures_;
};
