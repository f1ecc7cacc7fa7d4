#pragma once

#include "screen/page.h"
#include "store/ledger_files.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

// What differs between the income and the expense ledger page: control names, captions,
// colours and messages. The page looks them up here and never spells a per-kind name itself.
struct LedgerPageNames {
    Page page = Page::Home;
    QString pageButton;
    QString amountBox;
    QString dateBox;
    QString personBox;
    QString categoryBox;
    QString noteBox;
    QString detailList;
    QStringList columnTitles;
    QString subtotalLabel;
    std::array<QString, 7> captionLabels;
    std::array<QString, 7> captionTexts;
    int subtotalCaptionWidth = 0;
    QString coverLabel;
    QSize coverSize;
    QString frame;
    std::array<QString, 4> navigationButtons; // first, previous, next, last
    QString addButton;
    QString modifyButton;
    QString deleteButton;
    QString cancelButton;
    quint32 captionColour = 0; // 0xRRGGBB
    bool personAndCategoryTakeTab = true;
    QString emptyAmountMessage;
    std::array<QString, 4> deleteQuestionLabels; // amount, date, person, category
};

const LedgerPageNames& LedgerPageNamesOf(LedgerKind kind);
