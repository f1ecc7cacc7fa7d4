#pragma once

#include "store/ledger_files.h"

#include <QString>

// What differs between the settings page's income and expense halves.
struct CategoryPageNames {
    QString settingsGroup;
    QString settingsGroupTitle;
    QString settingsEdit;
    QString settingsList;
    QString settingsAddButton;
    QString settingsModifyButton;
    QString settingsDeleteButton;
    QString addQuestionEnding;
};

const CategoryPageNames& CategoryPageNamesOf(LedgerKind kind);
