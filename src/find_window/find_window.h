#pragma once

#include "base/clock.h"
#include "base/file_stamp.h"
#include "find/find_sums.h"
#include "find/prepared_ranks.h"
#include "find/prepared_sums.h"
#include "find_window/find_export.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class Dialogs;
class FindModel;
class FindReports;
class KeptNotes;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class RecordStore;

// 查找记录: a window of its own, beside the main window. The filters apply as the user types;
// the result, its sums and the reports follow. The records are taken afresh from the store
// whenever the window is shown, a filter changes or, while it is shown, a data file changes
// (by this program or another), keeping the filters, the sort and the selected record.
class FindWindow final : public QWidget {
    Q_OBJECT
public:
    FindWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent = nullptr);

    void SetExportPathChooser(ExportPathChooser chooser) { choosePath_ = std::move(chooser); }
    // The notes read beforehand, for the searches, sorts and exports; they must outlive the window's use of them.
    void UseKeptNotes(const KeptNotes* notes) { keptNotes_ = notes; }
    // Takes the records afresh and applies the filters.
    void Apply();
    FindFilter CurrentFilter() const;
    const FindModel& Model() const { return *model_; }
    FindReports& Reports() const { return *reports_; }
    // Narrows the find tab to one category and shows it.
    void NarrowToCategory(const QString& category);
    void ExportShown();

signals:
    // The user chose a record to see on its ledger page (record numbers from 1).
    void recordChosen(LedgerKind kind, qint64 recordNumber);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildFilters();
    void BuildResult();
    void ConnectFilters();
    void PickQuickRange(int index);
    void FillCategoryList(const QStringList& choices);
    void ShowTotals(const FindTotals& totals);
    void UpdateReports();
    const ReportSums& SumsForReports();
    void ChooseRow(const QModelIndex& index);
    // On a change notice while shown: takes the records afresh when a data file changed since.
    void FollowFiles();
    std::array<FileStamp, 4> StampsOfFiles() const;

    RecordStore& store_;
    Dialogs& dialogs_;
    Clock clock_;
    ExportPathChooser choosePath_ = FileDialogPathChooser();
    const KeptNotes* keptNotes_ = nullptr;
    std::shared_ptr<const FindData> data_;
    PreparedRanks preparedRanks_;             // of the ledgers taken last
    std::optional<FindFilter> appliedFilter_; // the filter of the result shown
    std::optional<ReportSums> reportSums_;    // of the result shown, made when the reports are first shown
    PreparedSums preparedSums_;               // of the result shown, summed beside it until then
    QStringList categoryChoices_;
    std::array<FileStamp, 4> stamps_{};

    QComboBox* ledgerBox_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QDateEdit* fromBox_ = nullptr;
    QDateEdit* toBox_ = nullptr;
    QComboBox* personBox_ = nullptr;
    QListWidget* categoryList_ = nullptr;
    QLineEdit* amountFromBox_ = nullptr;
    QLineEdit* amountToBox_ = nullptr;
    QLineEdit* textBox_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* table_ = nullptr;
    FindModel* model_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* incomeLabel_ = nullptr;
    QLabel* expenseLabel_ = nullptr;
    QLabel* surplusLabel_ = nullptr;
    FindReports* reports_ = nullptr;
};
