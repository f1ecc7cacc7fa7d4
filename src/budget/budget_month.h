#pragma once

#include <QDate>
#include <QString>

// A calendar month as one number, so that chains of months are plain loops.
struct BudgetMonth {
    int key = 0; // year * 12 + month - 1

    static BudgetMonth Of(int year, int month) { return {year * 12 + month - 1}; }
    static BudgetMonth Of(const QDate& date) { return Of(date.year(), date.month()); }
    // "2026-03"; an invalid month for any other text.
    static BudgetMonth Parse(const QString& text);
    bool IsValid() const { return key > 0; }
    int Year() const { return key / 12; }
    int Month() const { return key % 12 + 1; }
    BudgetMonth Previous() const { return {key - 1}; }
    BudgetMonth Next() const { return {key + 1}; }
    QString Text() const;
    friend auto operator<=>(const BudgetMonth&, const BudgetMonth&) = default;
};
