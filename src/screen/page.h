#pragma once

#include <QString>

#include <functional>

// The ten pages of the page area, numbered in the order the main window adds them.
enum class Page { Home, Income, Expense, Statistics, IncomePie, ExpensePie, About, Help, Settings, YearChart };
inline constexpr int kPageCount = 10;

// Shows a page in the page area.
using PageSwitcher = std::function<void(Page)>;

// Each page's object name, "page0" to "page9".
inline QString PageObjectName(Page page) { return QStringLiteral("page%1").arg(int(page)); }
