#pragma once

#include <QWidget>

#include "base/clock.h"
#include "recurring/recurring_file.h"
#include "store/record_store.h"

class Dialogs;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

// 文件 → 周期记账…: the rules, each with its next 12 dates and its history, and the form that
// adds, changes and removes them. It reads and writes through a store of its own, so that the
// file and record the pages left open in the main window's store stay as they are.
class RecurringWindow final : public QWidget {
    Q_OBJECT
public:
    RecurringWindow(Dialogs& dialogs, Clock clock, QWidget* parent = nullptr);

    void Refresh();

private:
    void BuildTable();
    void BuildForm();
    void FillCategories();
    void ShowRule(int row);
    std::optional<RecurringRule> FormRule();
    void AddRuleFromForm();
    void ChangeRuleFromForm();
    void RemoveChosenRule();
    const RecurringRule* ChosenRule() const;
    void Failed(const QString& error);

    RecordStore store_;
    Dialogs& dialogs_;
    Clock clock_;
    RecurringBook book_;
    QTableWidget* table_ = nullptr;
    QLabel* refused_ = nullptr;
    QListWidget* nextDates_ = nullptr;
    QListWidget* history_ = nullptr;
    QComboBox* ledgerBox_ = nullptr;
    QLineEdit* amountBox_ = nullptr;
    QComboBox* personBox_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QLineEdit* noteBox_ = nullptr;
    QComboBox* everyBox_ = nullptr;
    QSpinBox* intervalBox_ = nullptr;
    QDateEdit* firstBox_ = nullptr;
    QComboBox* endBox_ = nullptr;
    QDateEdit* untilBox_ = nullptr;
    QSpinBox* countBox_ = nullptr;
};
