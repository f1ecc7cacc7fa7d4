#pragma once

// What the user sees on the twin pages, typed here from the pages' descriptions rather than
// taken from the program's own tables, so that a changed name, caption, colour or message fails
// a test. The tests compare these once against the running window.

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

#include "store/ledger_files.h"

struct LedgerPageTexts {
    int page;
    QString pageButton;
    QString amountBox;
    QString dateBox;
    QString personBox;
    QString categoryBox;
    QString noteBox;
    QString detailList;
    QStringList columnTitles;
    QString subtotalLabel;
    std::array<QString, 7> captionLabels; // amount, date, person, category, note, subtotal, list
    std::array<QString, 7> captionTexts;
    QColor captionColour;
    std::array<QString, 4> navigationButtons; // first, previous, next, last
    QString addButton;
    QString modifyButton;
    QString deleteButton;
    QString cancelButton;
    QString emptyAmountMessage;
    std::array<QString, 4> deleteQuestionLabels; // amount, date, person, category
};

inline const LedgerPageTexts& LedgerTexts(LedgerKind kind)
{
    static const LedgerPageTexts income{
        1,
        "按钮1",
        "进帐框",
        "进帐时间",
        "进帐人",
        "进帐项",
        "进帐备注框",
        "收入明细超级列表框",
        {"本次进帐", "进帐时间", "进帐人", "进帐项", "备注"},
        "进帐小计",
        {"透明标签4", "透明标签5", "透明标签8", "透明标签6", "透明标签7", "透明标签9", "透明标签11"},
        {"本次进帐：", "进帐时间：", "进帐人：", "进帐项：", "备　注：", "小计（单位 元）：", "收入明细："},
        QColor(255, 0, 0),
        {"按钮20", "按钮18", "按钮19", "按钮21"},
        "按钮5",
        "按钮8",
        "按钮7",
        "按钮6",
        "必须输入进帐的金额！",
        {"本次进帐:", "进帐时间：", "进帐人：", "进帐项:"},
    };
    static const LedgerPageTexts expense{
        2,
        "按钮2",
        "支出框",
        "支出时间",
        "支出人",
        "支出项",
        "支出备注框",
        "支出明细超级列表框",
        {"本次支出", "支出时间", "支出人", "支出项", "备注"},
        "支出小计",
        {"透明标签12", "透明标签13", "透明标签14", "透明标签15", "透明标签16", "透明标签18", "透明标签17"},
        {"本次支出：", "支出时间：", "支出人：", "支出项：", "备　注：", "小计（单位 元）：", "支出明细："},
        QColor(0, 0, 255),
        {"按钮25", "按钮24", "按钮23", "按钮22"},
        "按钮11",
        "按钮12",
        "按钮13",
        "按钮14",
        "必须输入支出的金额！",
        {"本次支出:", "支出时间：", "支出人：", "支出项:"},
    };
    return kind == LedgerKind::Income ? income : expense;
}

struct CategorySideTexts {
    QString settingsGroup;
    QString settingsGroupTitle;
    QString settingsEdit;
    QString settingsList;
    QString settingsAddButton;
    QString settingsModifyButton;
    QString settingsDeleteButton;
    QString addQuestionEnding;
};

inline const CategorySideTexts& CategoryTexts(LedgerKind kind)
{
    static const CategorySideTexts income{"分组框4", "收入项设置", "编辑框2", "收入内容列表框",
                                          "按钮28",  "按钮29",     "按钮30",  " >加入到收入项中？"};
    static const CategorySideTexts expense{"分组框5", "支出项设置", "编辑框3", "支出内容列表框",
                                           "按钮33",  "按钮32",     "按钮31",  " >加入到支出项中？"};
    return kind == LedgerKind::Income ? income : expense;
}
