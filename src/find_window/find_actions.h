#pragma once

#include <QObject>

#include "base/clock.h"
#include "find_window/find_export.h"
#include "store/ledger_files.h"

class Dialogs;
class FindWindow;
class KeptNotes;
class QAction;
class QWidget;
class RecordStore;

// A window's 查询 → 查找记录… (Ctrl+F), which shows the one find window and brings it to the
// front, and 文件 → 导出记录… (Ctrl+E), which exports every record of both ledgers. The window
// puts the actions into its menus; their shortcuts work wherever its focus is.
class FindActions final : public QObject {
    Q_OBJECT
public:
    FindActions(QWidget& window, RecordStore& store, Dialogs& dialogs, Clock clock, const KeptNotes& notes);

    QAction* Find() const { return find_; }
    QAction* Export() const { return export_; }
    FindWindow& OpenFindWindow();
    void ExportEverything();
    void SetExportPathChooser(ExportPathChooser chooser);
    // Both actions are off while a page is in the middle of an add.
    void SetEnabled(bool enabled);

signals:
    // A row of the find window was double-clicked.
    void recordChosen(LedgerKind kind, qint64 recordNumber);

private:
    QWidget& window_;
    RecordStore& store_;
    Dialogs& dialogs_;
    Clock clock_;
    const KeptNotes& notes_;
    QAction* find_ = nullptr;
    QAction* export_ = nullptr;
    FindWindow* findWindow_ = nullptr;
    ExportPathChooser choosePath_ = FileDialogPathChooser();
};
