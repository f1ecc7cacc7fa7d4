#pragma once

#include "base/clock.h"
#include "store/ledger_files.h"

#include <QWidget>

#include <array>

class AboutPage;
class BackupActions;
class CategoriesPage;
class Dialogs;
class HelpPage;
class HomePage;
class LedgerPage;
class PiePage;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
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
    LedgerPage& Ledger(LedgerKind kind) const { return *ledgers_[size_t(kind)]; }
    BackupActions& Backups() const { return *backups_; }
    // Starts the day's automatic backup; call once the window shows.
    void StartDailyBackup();

signals:
    // "退出": every record file is closed; the program should end with status 0.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenuBar();
    void BuildFixedControls();
    void BuildPages();
    void ConnectPageButtons();
    void WindowCreated();
    void ShowPage(int page);
    void SetPageButtonsEnabled(bool enabled);
    void LoadFamilyPictures();
    void BuildBackupMenu();
    // After a restore: the page shown reads the restored files afresh.
    void ShowRestoredFiles();

    RecordStore& store_;
    Dialogs& dialogs_;
    Clock clock_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;  // 文件(F): import, export, backup and restore
    QMenu* queryMenu_ = nullptr; // 查询(Q): the find window
    QWidget* client_ = nullptr;  // the 672×416 client area of the pages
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
    BackupActions* backups_ = nullptr;
};
