#pragma once

#include "base/clock.h"
#include "find/kept_notes.h"
#include "find_window/find_export.h"
#include "history/change_history.h"
#include "screen/page.h"
#include "store/ledger_files.h"

#include <QWidget>

#include <array>
#include <functional>

class AboutPage;
class BackupActions;
class BudgetWindow;
class DueCheck;
class RecurringWindow;
class CategoriesPage;
class Dialogs;
class FindActions;
class FindWindow;
class HelpPage;
class HomePage;
class LedgerPage;
class PiePage;
class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class StatusLine;
class RecordStore;
class StatisticsPage;
class YearChartPage;

// The one window: a menu bar above the client area, which holds eight page buttons along the top, the family pictures
// on the left and the ten pages of the page area.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent = nullptr);

    int CurrentPage() const;
    // Where 文件 → 导入账单… takes the bill files from; a file dialog unless tests put a script here.
    void SetBillFileChooser(std::function<QStringList()> chooser) { billFileChooser_ = std::move(chooser); }
    LedgerPage& Ledger(LedgerKind kind) const { return *ledgers_[size_t(kind)]; }
    // 查询 → 查找记录…: shows the one find window and brings it to the front.
    FindWindow& OpenFindWindow();
    // 文件 → 导出记录…: every record of both ledgers.
    void ExportEverything();
    void SetExportPathChooser(ExportPathChooser chooser);
    BackupActions& Backups() const { return *backups_; }
    // 编辑 → 撤销 and 重做: take back the newest confirmed change, or make again the one last
    // taken back; the outcome shows in the status line for ten seconds.
    void Undo();
    void Redo();
    ChangeHistory& History() { return history_; }
    // The status line: an undo's outcome, budget warnings, what the due check appended.
    QString StatusText() const;
    // Starts the day's automatic backup; call once the window shows.
    void StartDailyBackup();
    // Starts reading both ledgers whole on threads of their own (a page that needs one sooner
    // waits for it under the busy cursor), and their notes for the find window behind them.
    // Call once the window shows.
    void ReadLedgersInBackground();

    // 查询 → 预算… and 文件 → 周期记账…: the one window of each, brought to the front.
    BudgetWindow& OpenBudgetWindow();
    RecurringWindow& OpenRecurringWindow();
    // Offers the recurring entries due once the window is first painted, and at each new day.
    void StartDueCheck();
    DueCheck& Due() const { return *dueCheck_; }
    // The family server's state for the status line; empty while connected. Once called, the
    // window shows the server's records.
    void SetServerState(const QString& text);
    // The data files changed by another computer: the page shown reads them again, unless it is
    // in the middle of an add.
    void ShowChangesFromElsewhere();

signals:
    // "退出": every record file is closed; the program should end with status 0.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The status line names each data file that cannot serve and why, looked at on every notice.
    void ShowDataFileProblems();
    void BuildMenuBar();
    void BuildEditMenu();
    void UpdateUndoActions();
    void ShowChangeOutcome(const Outcome<QString>& outcome);
    void BuildPages();
    void ConnectPageButtons();
    // F1 help, Ctrl+Q exit, and on a ledger page Ctrl+N add and Esc cancel the add.
    void BuildKeys();
    LedgerPage* CurrentLedger() const;
    void WindowCreated();
    void ShowPage(Page page);
    void SetPageButtonsEnabled(bool enabled);
    void ImportBills();
    // After a change notice: the data file problems, and the page shown reads its files again.
    void FollowChanges();
    void BuildFindActions();
    void ShowRecordFromFind(LedgerKind kind, qint64 recordNumber);
    void BuildBackupMenu();
    // After a restore: the page shown reads the restored files afresh.
    void ShowRestoredFiles();

    RecordStore& store_;
    Dialogs& dialogs_;
    ChangeHistory history_;
    Clock clock_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;  // 文件(F): import, export, backup and restore
    QMenu* editMenu_ = nullptr;  // 编辑(E): undo and redo
    QMenu* queryMenu_ = nullptr; // 查询(Q): the find window
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    StatusLine* statusBar_ = nullptr; // over the right part of the menu bar
    QWidget* client_ = nullptr;       // the 672×416 client area of the pages
    QStackedWidget* pages_ = nullptr;
    // 首页, 收入, 支出, 统计, 关于, 帮助, 设置, then 退出
    std::array<QPushButton*, 8> pageButtons_{};
    HomePage* home_ = nullptr;
    std::array<LedgerPage*, 2> ledgers_{};
    StatisticsPage* statistics_ = nullptr;
    std::array<PiePage*, 2> pies_{};
    AboutPage* about_ = nullptr;
    HelpPage* help_ = nullptr;
    CategoriesPage* categories_ = nullptr;
    YearChartPage* yearChart_ = nullptr;
    std::function<QStringList()> billFileChooser_;
    FindActions* finding_ = nullptr;
    KeptNotes notes_;
    bool adding_ = false; // a ledger page is adding a record
    bool changedWhileAdding_ = false;
    std::array<std::function<void()>, kPageCount> followers_{}; // by page; empty for pages without records
    BackupActions* backups_ = nullptr;
    void BuildBudgetAndRecurring();
    // A line in the status line for 10 seconds: an undo's outcome, budget warnings, due entries.
    void ShowStatus(const QString& line);
    BudgetWindow* budget_ = nullptr;
    RecurringWindow* recurring_ = nullptr;
    DueCheck* dueCheck_ = nullptr;
    QString serverState_;
    bool showingServer_ = false;
};
