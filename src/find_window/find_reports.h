#pragma once

#include "find/find_sums.h"

#include <QWidget>

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QComboBox;
class QLineSeries;
class QPieSeries;
class QTableWidget;
class QValueAxis;

// The reports tab of the find window: the filtered expense (or income) by category as a pie
// with a table beside it, and income and expense per month as bars with the surplus as a
// line. The charts keep their series and change only values and labels, so they do not flicker.
class FindReports final : public QWidget {
    Q_OBJECT
public:
    explicit FindReports(QWidget* parent = nullptr);

    LedgerKind CategoryKind() const;
    void ShowCategories(const std::vector<CategoryShare>& shares);
    void ShowMonths(const std::vector<MonthFigures>& months);

    QPieSeries* Pie() const { return pie_; }
    QBarSet* IncomeBars() const { return incomeBars_; }
    QBarSet* ExpenseBars() const { return expenseBars_; }
    QLineSeries* SurplusLine() const { return surplusLine_; }
    QBarCategoryAxis* MonthAxis() const { return monthAxis_; }

signals:
    void categoryKindChanged();
    // A slice or a row of the category table was clicked.
    void categoryChosen(const QString& category);

private:
    void BuildCategoryPart();
    void BuildMonthPart();

    QComboBox* kindBox_ = nullptr;
    QChartView* pieView_ = nullptr;
    QPieSeries* pie_ = nullptr;
    QTableWidget* table_ = nullptr;
    QChartView* monthView_ = nullptr;
    QBarSet* incomeBars_ = nullptr;
    QBarSet* expenseBars_ = nullptr;
    QLineSeries* surplusLine_ = nullptr;
    QBarCategoryAxis* monthAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
};
