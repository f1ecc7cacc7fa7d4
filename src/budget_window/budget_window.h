#pragma once

#include <QWidget>

#include "base/clock.h"
#include "budget/budget_reading.h"

class Dialogs;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;
class RecordStore;

// 查询 → 预算…: a month's budgets against what was spent, a bar per row, and the controls to
// set, remove and carry budgets. The figures come from ReadBudgetFigures; this only shows them.
class BudgetWindow final : public QWidget {
    Q_OBJECT
public:
    BudgetWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent = nullptr);

    // Shows the month (the month picker follows) and reads its figures afresh.
    void ShowMonth(BudgetMonth month);
    BudgetMonth Month() const { return month_; }
    // Reads the files again for the month shown (after a change elsewhere).
    void Refresh();

private:
    void BuildControls();
    void FillTable();
    void FollowChosenCategory();
    QString ChosenCategory() const;
    void SetChosen();
    void UnsetChosen();
    void ToggleRollover(bool on);
    void CopyLast();
    void Failed(const QString& error);

    RecordStore& store_;
    Dialogs& dialogs_;
    Clock clock_;
    BudgetMonth month_;
    BudgetFigures figures_;
    QDateEdit* monthBox_ = nullptr;
    QTableWidget* table_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QLineEdit* amountBox_ = nullptr;
    QCheckBox* rolloverBox_ = nullptr;
};

// The bar colour of a level: green, amber, red.
QColor LevelColor(BudgetLevel level);
