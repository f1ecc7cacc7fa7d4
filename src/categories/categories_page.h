#pragma once

#include "screen/page.h"
#include "store/ledger_files.h"

#include <QWidget>

#include <array>

class ChangeHistory;
class Dialogs;
class ListBox;
class QLineEdit;
class RecordStore;

// Page 8: the income and expense category lists side by side, each with its edit box and
// add, modify and delete buttons. One hidden edit box keeps the last selected row text of
// either list; modify looks the category up by it, delete takes the selected row's record.
class CategoriesPage final : public QWidget {
    Q_OBJECT
public:
    // Every confirmed change goes into the history, to be undone.
    CategoriesPage(RecordStore& store, Dialogs& dialogs, ChangeHistory& history, PageSwitcher showPage,
                   QWidget* parent = nullptr);

    void Enter();
    void SelectRow(LedgerKind kind);
    void AddCategory(LedgerKind kind);
    void ModifyCategory(LedgerKind kind);
    void DeleteCategory(LedgerKind kind);

private:
    struct Side {
        QLineEdit* edit = nullptr;
        ListBox* list = nullptr;
    };
    void BuildSide(LedgerKind kind, QRect groupPlace);
    void RefillList(LedgerKind kind);
    // Opens the kind's category file and makes the first record whose text equals the key current.
    bool FindCategory(LedgerKind kind, const QString& key);
    // Makes the record of the list's selected row current when it still holds the selected text,
    // else the first record with that text.
    bool FindSelectedCategory(LedgerKind kind);
    Side& SideOf(LedgerKind kind) { return sides_[size_t(kind)]; }

    RecordStore& store_;
    Dialogs& dialogs_;
    ChangeHistory& history_;
    PageSwitcher showPage_;
    std::array<Side, 2> sides_{};
    QLineEdit* spare_ = nullptr;
};
