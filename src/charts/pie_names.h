#pragma once

#include "screen/page.h"
#include "store/ledger_files.h"

#include <QString>

#include <array>

// What differs between the income and the expense pie page.
struct PieNames {
    Page piePage = Page::Home;
    QString pieChart;
    QString pieTitle;
    std::array<quint32, 3> pieColours{}; // 0xRRGGBB, sector order
    std::array<QString, 3> pieLabels;
    QString pieReturnButton;
};

const PieNames& PieNamesOf(LedgerKind kind);
