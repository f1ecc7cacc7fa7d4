#pragma once

#include "find/find_sums.h"

#include <QWidget>

class QBarCategoryAxis;
class QBarSet;
class QCategoryAxis;
class QLabel;
class QChartView;
class QComboBox;
class QLineSeries;
class QPieSeries;
class QTableWidget;
class QValueAxis;

// The reports tab of the find window: the filtered expense (or income) by category as a pie
// with a table beside it, which is the pie's legend, and income and expense per month as bars
// with the surplus as a line. The month axis names as many months as fit, the value axis
// whole steps. The charts keep their series and change only values and labels, so they do not
// flicker.
class FindReports final : public QWidget {
    Q_OBJECT
public:
    explicit FindReports(QWidget* parent = nullptr);

    LedgerKind CategoryKind() const;
    void ShowCategories(const std::vector<CategoryShare>& shares);
    // The months of the range; without any record the chart says 暂无记录.
    void ShowMonths(const std::vector<MonthFigures>& months, bool anyRecord);

    QPieSeries* Pie() const { return pie_; }
    QBarSet* IncomeBars() const { return incomeBars_; }
    QBarSet* ExpenseBars() const { return expenseBars_; }
    QLineSeries* SurplusLine() const { return surplusLine_; }
    QBarCategoryAxis* MonthAxis() const { return monthAxis_; }
    QChartView* MonthView() const { return monthView_; }
    QChartView* PieView() const { return pieView_; }

signals:
    void categoryKindChanged();
    // A slice or a row of the category table was clicked.
    void categoryChosen(const QString& category);

private:
    void BuildCategoryPart();
    void BuildMonthPart();
    // Names every so many months, as many as the plot's width holds.
    void LabelMonths();
    void LabelValues(double low, double high);

    QComboBox* kindBox_ = nullptr;
    QChartView* pieView_ = nullptr;
    QPieSeries* pie_ = nullptr;
    QTableWidget* table_ = nullptr;
    QChartView* monthView_ = nullptr;
    QBarSet* incomeBars_ = nullptr;
    QBarSet* expenseBars_ = nullptr;
    QLineSeries* surplusLine_ = nullptr;
    QBarCategoryAxis* monthAxis_ = nullptr; // places the bars; its labels are not drawn
    QCategoryAxis* monthLabels_ = nullptr;  // the months' names, as many as fit
    QCategoryAxis* valueAxis_ = nullptr;
    QLabel* emptyNote_ = nullptr;
};
