#pragma once

#include "base/clock.h"
#include "base/file_stamp.h"
#include "ledger/ledger_page_names.h"
#include "screen/page.h"
#include "stats/kept_sums.h"
#include "store/ledger_files.h"

#include <QWidget>

#include <array>
#include <memory>

class ChangeHistory;
class Dialogs;
class ListBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RecordStore;
struct LedgerSummary;

// One ledger page (income or expense): the entry form, the detail list, the subtotal, record
// navigation and the two-phase add, modify and delete. It works on the ledger that its page
// entry or a row selection left open in the shared record store.
class LedgerPage final : public QWidget {
    Q_OBJECT
public:
    // Every confirmed change goes into the history, to be undone.
    LedgerPage(LedgerKind kind, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
               PageSwitcher showPage, QWidget* parent = nullptr);

    void EnterLedgerPage();
    // After a change notice: enters the page again when its files changed since it showed them.
    void FollowFiles();
    void ShowCurrentRecord();
    void FillDetailList();
    void SelectDetailRow(int row);
    void GoFirst();
    void GoPrevious();
    void GoNext();
    void GoLast();
    // Enters the page and makes the record with the number current, as if the user had browsed to it.
    void ShowRecord(qint64 recordNumber);

    void BeginAdd();
    void SaveAdd();
    void EndAdd();
    void CancelAdd();
    void ModifyRecord();
    void DeleteRecord();

    bool Adding() const;
    // The keyboard's ways to the buttons: each does what its button does, and nothing while the
    // button is disabled or in the other edit state.
    void KeyBeginAdd();
    void KeyCancelAdd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The page buttons of the main window follow this: locked while a record is being added.
    void addingChanged(bool adding);
    // A record was appended, or one was overwritten, and the user was told so.
    void recordAdded(LedgerKind kind, const LedgerRecord& record);
    void recordModified(LedgerKind kind, const LedgerRecord& before, const LedgerRecord& after);

private:
    // The stamps of the page's files as it shows them, after an entry or its own change.
    void NoteShownFiles();
    std::array<FileStamp, 2> ShownFileStamps() const;
    std::array<FileStamp, 2> shownFiles_{};
    // The page as entering it shows it, from the ledger's summary while the ledger is still
    // being read; the ledger is then opened by the first button that needs it.
    void ShowFirstPicture(const std::shared_ptr<const LedgerSummary>& summary);
    void OpenPendingLedger();
    bool ledgerPending_ = false; // the page shows the summary's picture; its ledger is not open yet
    void ShowInForm(const LedgerRecord& record);
    void BuildForm();
    void BuildButtons();
    void BuildList();
    void FillCategoryBox();
    LedgerRecord FormRecord() const;
    // "删除 本次进帐:300": what the history names a change by.
    QString ChangeName(const QString& verb, const FieldValues& values) const;
    void SetBrowsingControlsEnabled(bool enabled);
    // Scrolls the list to the current record's row and highlights it.
    void ShowCurrentRow();
    void BuildKeys();

    const LedgerKind kind_;
    const LedgerPageNames& names_;
    RecordStore& store_;
    Dialogs& dialogs_;
    ChangeHistory& history_;
    Clock clock_;
    PageSwitcher showPage_;
    // The record as the form last showed it: what a modify saw.
    LedgerRecord shown_;

    QLineEdit* amountBox_ = nullptr;
    QDateEdit* dateBox_ = nullptr;
    QComboBox* personBox_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QPlainTextEdit* noteBox_ = nullptr;
    QString noteHeld_; // the whole note while the box shows only its start
    QLabel* subtotal_ = nullptr;
    KeptLedgerSum keptSubtotal_; // the 小计, summed again only where the records changed
    ListBox* detailList_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::array<QPushButton*, 4> navigation_{};
};
