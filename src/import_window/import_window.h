#pragma once

#include <QDialog>

#include "base/clock.h"
#include "bills/bill_import.h"

class ChangeHistory;
class Dialogs;
class ImportPreviewModel;
class QComboBox;
class QLabel;
class QTableView;
class RecordStore;

// The preview of an import: whose bills they are, the totals to be imported into each ledger
// and what is skipped, and one row per transaction with its tick, category and fate. 导入 writes
// the ticked rows and says what went where in one message; what it wrote becomes one step to undo.
class ImportWindow final : public QDialog {
    Q_OBJECT
public:
    ImportWindow(ImportPreview preview, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
                 QWidget* parent = nullptr);

signals:
    // Records were written to a ledger: what the main window shows is to be read again.
    void imported();

private:
    void ShowTotals();
    void Import();
    // The ledgers' new records and their log entries are taken back together, as one step.
    void RememberImport(const ImportMade& made);

    ImportPreview preview_;
    RecordStore& store_;
    Dialogs& dialogs_;
    ChangeHistory& history_;
    Clock clock_;
    QComboBox* personBox_ = nullptr;
    QLabel* totalsLabel_ = nullptr;
    QTableView* table_ = nullptr;
    ImportPreviewModel* model_ = nullptr;
};

// Reads the chosen bills, with a progress bar once it takes longer than half a second, names
// every refused file and why in a message, and opens the preview of the others (window-modal
// over parent). Returns the preview window, or nullptr when no file could be read.
ImportWindow* OpenBillImport(QWidget* parent, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
                             const QStringList& files);
