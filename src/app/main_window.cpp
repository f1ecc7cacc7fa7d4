/*
 * Builds the main window and joins its pages, menus, shortcuts and status line to one record
 * store, one undo history and one clock. Changes reach the screen through FollowChanges, which
 * refreshes the data file problems and runs the follower of the page shown. While a ledger page
 * adds a record, adding_ holds back page reads, undo, redo and jumps from the find window, and a
 * change that arrived meanwhile is taken once the add ends. Restores, undo and redo close the
 * store before the page reads its files again.
 */
#include "app/main_window.h"
#include "server_window/server_dialog.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include <tuple>

#include "app/about_page.h"
#include "app/client_controls.h"
#include "app/help_page.h"
#include "backup_window/backup_actions.h"
#include "base/dialog_folders.h"
#include "base/file_problem.h"
#include "budget_window/budget_status.h"
#include "budget_window/budget_window.h"
#include "categories/categories_page.h"
#include "charts/pie_page.h"
#include "charts/year_chart_page.h"
#include "find_window/find_actions.h"
#include "history/change_history.h"
#include "import_window/import_window.h"
#include "ledger/ledger_page.h"
#include "recurring_window/due_check.h"
#include "recurring_window/recurring_window.h"
#include "screen/busy_wait.h"
#include "screen/layout.h"
#include "screen/status_line.h"
#include "screen/visual_style.h"
#include "screen/window_placement.h"
#include "stats/home_page.h"
#include "stats/statistics_page.h"
#include "store/record_store.h"
#include "web_window/phone_dialog.h"
#include "web_window/phone_entry_follower.h"

namespace {

// The menu bar's height is added on top of this size, so places inside the client area do not
// depend on it.
constexpr QSize kClientSize(672, 416);
// An upper limit: 440 of the 672 pixels leave 232 for the menus, and wider menus shrink the status
// line.
constexpr int kStatusWidth = 440;

} // namespace

MainWindow::MainWindow(RecordStore& store, Dialogs& dialogs, Clock clock, QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("青禾账本"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/qinghe-32.png")));
    move(50, 50);
    new WindowPlacement(this);
    // Each step uses what earlier ones made: client_ and the menus come from here, the page
    // buttons and pages_ from PlaceClientControls, and the later connections need the pages of
    // BuildPages.
    BuildMenuBar();
    const ClientControls controls = PlaceClientControls(client_);
    pageButtons_ = controls.pageButtons;
    pages_ = controls.pages;
    BuildPages();
    ConnectPageButtons();
    BuildFindActions();
    BuildBackupMenu();
    BuildBudgetAndRecurring();
    // Last, because it starts the home page and writes to the status line, which must both exist.
    WindowCreated();
}

void MainWindow::BuildBackupMenu()
{
    // The callback receives the change that takes a restore back. Recording it puts the restore
    // into the same undo history as the other changes.
    backups_ = new BackupActions(this, dialogs_, clock_, [this](std::unique_ptr<UndoableChange> undo) {
        history_.Record(std::move(undo));
        ShowRestoredFiles();
    });
    QAction* backUp = fileMenu_->addAction(QStringLiteral("备份数据(&B)…"), backups_, &BackupActions::BackUp);
    backUp->setObjectName(QStringLiteral("备份数据"));
    QAction* restore = fileMenu_->addAction(QStringLiteral("恢复数据(&R)…"), backups_, &BackupActions::ChooseRestore);
    // SetServerState finds the action by this name to disable it; another name here would leave
    // restoring enabled over the server's cache.
    restore->setObjectName(QStringLiteral("恢复数据"));
    QAction* server = fileMenu_->addAction(QStringLiteral("家庭服务器(&S)…"), this, [this] {
        // showingServer_ is read at each opening, so the dialog gets the state of the moment, not
        // that of start-up.
        ServerDialog dialog(dialogs_, BaseDirectory(), showingServer_, this);
        dialog.exec();
    });
    server->setObjectName(QStringLiteral("家庭服务器"));
    connect(backups_, &BackupActions::dailyBackupFailed, help_, &HelpPage::ShowBackupFailure);
    // While backups_ is busy, the same buttons and menus are blocked as during an add.
    connect(backups_, &BackupActions::busyChanged, this, [this](bool busy) { SetPageButtonsEnabled(!busy); });
}

void MainWindow::StartDailyBackup() { backups_->StartDailyBackup(); }

void MainWindow::ReadLedgersInBackground()
{
    // Set before a read starts, so a page that needs a ledger early already has the busy wait.
    store_.SetWaitingFunction(ShowWaiting);
    std::vector<std::shared_future<void>> records;
    for (const LedgerKind kind : kLedgerKinds)
        records.push_back(store_.ReadInBackground(LedgerPath(kind), LedgerLayout(kind)));
    // A loop of its own: each notes read is handed the futures of both ledger reads, so the vector
    // must be full before the first one starts.
    for (const LedgerKind kind : kLedgerKinds)
        notes_.ReadInBackground(LedgerPath(kind), FilesOf(kind).noteField, records);
}

void MainWindow::ShowRestoredFiles()
{
    // The restore put other files in the paths: the page shown reads them at once, the other
    // windows on the notice.
    store_.CloseAll();
    // Names both ledgers and both category files, since a restore or its undo may have replaced
    // any of them.
    store_.Notices().Tell({LedgerPath(LedgerKind::Income), LedgerPath(LedgerKind::Expense),
                           CategoryPath(LedgerKind::Income), CategoryPath(LedgerKind::Expense)});
    FollowChanges();
}

void MainWindow::BuildMenuBar()
{
    // The menu bar sits above the client area, so every control keeps its place inside it.
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("菜单栏"));
    // The status line lies over the right part of the menu bar, so the window and its client area
    // keep their sizes and every place in them. A child of the window rather than the menu bar's
    // corner widget: a screen reader finds only the menus among the menu bar's children.
    statusBar_ = new StatusLine(this);
    fileMenu_ = menuBar_->addMenu(QStringLiteral("文件(&F)"));
    fileMenu_->setObjectName(QStringLiteral("文件菜单"));
    QAction* importAction = fileMenu_->addAction(QStringLiteral("导入账单(&I)…"), this, &MainWindow::ImportBills);
    importAction->setObjectName(QStringLiteral("导入账单"));
    importAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    BuildEditMenu();
    queryMenu_ = menuBar_->addMenu(QStringLiteral("查询(&Q)"));
    queryMenu_->setObjectName(QStringLiteral("查询菜单"));
    // The line takes the room the menus leave, up to its own width, so none of it is cut.
    const int menusWidth = menuBar_->sizeHint().width();
    // The client area begins at this height and the window grows by it: a height of 22 gives a
    // client area at y = 22 and a window of 672×438.
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, kClientSize.width(), menuHeight);
    // Menus 200 wide leave 472, so the line gets its full 440; menus 300 wide leave 372, and it
    // gets that. The three menus must be added before the bar is measured, because their titles
    // set its width.
    const int statusWidth = std::min(kStatusWidth, kClientSize.width() - menusWidth);
    statusBar_->setFixedWidth(statusWidth);
    statusBar_->setGeometry(kClientSize.width() - statusWidth, 0, statusWidth, menuHeight);
    // The menu bar spans the whole width, so the line must stay above it to be seen.
    statusBar_->raise();
    client_ = Place<QWidget>(this, QStringLiteral("客户区"), {QPoint(0, menuHeight), kClientSize});
    setFixedSize(kClientSize.width(), kClientSize.height() + menuHeight);
}

void MainWindow::BuildEditMenu()
{
    editMenu_ = menuBar_->addMenu(QStringLiteral("编辑(&E)"));
    editMenu_->setObjectName(QStringLiteral("编辑菜单"));
    // The text stays empty until UpdateUndoActions writes the caption at the end of this method.
    undoAction_ = editMenu_->addAction(QString(), this, &MainWindow::Undo);
    undoAction_->setObjectName(QStringLiteral("撤销"));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction_ = editMenu_->addAction(QString(), this, &MainWindow::Redo);
    redoAction_->setObjectName(QStringLiteral("重做"));
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Held by the window too, the shortcuts work wherever its focus is.
    addActions({undoAction_, redoAction_});
    // The listener covers changes in the history. adding_ also decides whether the actions are
    // enabled, so its handler calls UpdateUndoActions itself.
    history_.SetListener([this] { UpdateUndoActions(); });
    UpdateUndoActions();
}

void MainWindow::UpdateUndoActions()
{
    // A description D turns the caption into 撤销(&U)：D; with an empty one the bare verb remains,
    // without a colon.
    const auto caption = [](const QString& verb, const QString& description) {
        return description.isEmpty() ? verb : verb + QStringLiteral("：") + description;
    };
    undoAction_->setText(caption(QStringLiteral("撤销(&U)"), history_.UndoDescription()));
    redoAction_->setText(caption(QStringLiteral("重做(&R)"), history_.RedoDescription()));
    undoAction_->setEnabled(!adding_ && history_.CanUndo());
    redoAction_->setEnabled(!adding_ && history_.CanRedo());
}

// Public, so it can be called without the menu action: the add and the history are checked here
// again.
void MainWindow::Undo()
{
    if (!adding_ && history_.CanUndo())
        ShowChangeOutcome(history_.Undo(store_));
}

void MainWindow::Redo()
{
    if (!adding_ && history_.CanRedo())
        ShowChangeOutcome(history_.Redo(store_));
}

void MainWindow::ShowChangeOutcome(const Outcome<QString>& outcome)
{
    // A restore's undo puts files in place outside the store, and a refused change was refused
    // because another program changed a file: the page shown reads its files afresh either way.
    ShowRestoredFiles();
    // Success carries the line to show and failure its reason, so the user reads an answer either
    // way.
    ShowStatus(outcome ? *outcome : outcome.Reason());
}

QString MainWindow::StatusText() const { return statusBar_->Message(); }

void MainWindow::ShowStatus(const QString& line) { statusBar_->ShowMessage(line); }

void MainWindow::BuildPages()
{
    const PageSwitcher show = [this](Page page) { ShowPage(page); };
    // Made before the home page and the year chart, which are both given its selectors.
    statistics_ = new StatisticsPage(store_, clock_, show);
    home_ = new HomePage(store_, clock_, statistics_->Selectors(), show);
    for (const LedgerKind kind : kLedgerKinds) {
        // The table below takes index 0 as income and 1 as expense, so the LedgerKind values must
        // keep that order.
        ledgers_[size_t(kind)] = new LedgerPage(kind, store_, dialogs_, history_, clock_, show);
        pies_[size_t(kind)] = new PiePage(kind, store_, dialogs_, show);
    }
    about_ = new AboutPage;
    help_ = new HelpPage(show);
    categories_ = new CategoriesPage(store_, dialogs_, history_, show);
    yearChart_ = new YearChartPage(store_, dialogs_, statistics_->Selectors().chartYear, show);

    // Each page that shows records reads them afresh at entry; entering it again follows a change.
    const std::function<void()> none;
    // The lambdas look up the page pointers when called, not now. FollowChanges tests for the
    // empty function first, so the about and help pages can go without a follower.
    const std::array<std::tuple<Page, QWidget*, std::function<void()>>, kPageCount> inOrder{
        {{Page::Home, home_, [this] { home_->Enter(); }},
         {Page::Income, ledgers_[0], [this] { ledgers_[0]->FollowFiles(); }},
         {Page::Expense, ledgers_[1], [this] { ledgers_[1]->FollowFiles(); }},
         {Page::Statistics, statistics_, [this] { statistics_->EnterStatisticsPage(); }},
         {Page::IncomePie, pies_[0], [this] { pies_[0]->FeedAndShow(); }},
         {Page::ExpensePie, pies_[1], [this] { pies_[1]->FeedAndShow(); }},
         {Page::About, about_, none},
         {Page::Help, help_, none},
         {Page::Settings, categories_, [this] { categories_->Enter(); }},
         {Page::YearChart, yearChart_, [this] { yearChart_->ShowAndFeed(); }}}};
    for (const auto& [page, widget, follow] : inOrder) {
        widget->setWindowTitle(QString::number(int(page)));
        // The page numbers are the stack's indices: a page added out of order is a programming error.
        if (pages_->addWidget(widget) != int(page))
            qFatal("page %d added out of order", int(page));
        followers_[size_t(page)] = follow;
    }
    pages_->setCurrentIndex(0);
    // Connected once followers_ is filled, because FollowChanges looks up the page shown there.
    connect(&store_.Notices(), &ChangeNotices::filesChanged, this, &MainWindow::FollowChanges);
}

// The problem line is refreshed even during an add, because that touches no page.
void MainWindow::FollowChanges()
{
    ShowDataFileProblems();
    // A page in the middle of an add takes the change when the add ends.
    if (adding_) {
        // Remembered, not dropped: the end of the add queues another call. If a new add has begun
        // by the time that call runs, it lands here and sets the flag again.
        changedWhileAdding_ = true;
        return;
    }
    // One read covers all the changes held back, however many notices there were.
    changedWhileAdding_ = false;
    if (const std::function<void()>& follow = followers_[size_t(CurrentPage())])
        follow();
}

// Pages with records are entered through their own methods, so that a click also reads the files;
// ShowPage alone would show them as they were last filled. The page pointers must already be set.
void MainWindow::ConnectPageButtons()
{
    connect(pageButtons_[Home], &QPushButton::clicked, home_, &HomePage::Enter);
    connect(pageButtons_[Income], &QPushButton::clicked, ledgers_[0], &LedgerPage::EnterLedgerPage);
    connect(pageButtons_[Expense], &QPushButton::clicked, ledgers_[1], &LedgerPage::EnterLedgerPage);
    connect(pageButtons_[Statistics], &QPushButton::clicked, statistics_, &StatisticsPage::EnterStatisticsPage);
    connect(pageButtons_[About], &QPushButton::clicked, this, [this] { ShowPage(Page::About); });
    connect(pageButtons_[Help], &QPushButton::clicked, help_, &HelpPage::ShowHelp);
    connect(pageButtons_[Settings], &QPushButton::clicked, categories_, &CategoriesPage::Enter);
    connect(pageButtons_[Exit], &QPushButton::clicked, this, [this] {
        // The files are closed before the signal goes out, so its receiver can end the program
        // without further steps here.
        store_.CloseAll();
        emit exitRequested();
    });
    for (LedgerPage* ledger : ledgers_)
        connect(ledger, &LedgerPage::addingChanged, this, [this](bool adding) {
            // Set first, because UpdateUndoActions below reads it.
            adding_ = adding;
            SetPageButtonsEnabled(!adding);
            UpdateUndoActions();
            // After the add has ended whole, not in the middle of ending it.
            if (!adding && changedWhileAdding_)
                QMetaObject::invokeMethod(this, &MainWindow::FollowChanges, Qt::QueuedConnection);
        });
    // Going back from a chart uses the statistics page's own entry, so its figures are read
    // afresh.
    for (PiePage* pie : pies_)
        connect(pie, &PiePage::backRequested, statistics_, &StatisticsPage::EnterStatisticsPage);
    connect(yearChart_, &YearChartPage::backRequested, statistics_, &StatisticsPage::EnterStatisticsPage);
    connect(statistics_, &StatisticsPage::pieChartRequested, this,
            [this](LedgerKind kind) { pies_[size_t(kind)]->FeedAndShow(); });
    connect(statistics_, &StatisticsPage::yearChartRequested, yearChart_, &YearChartPage::ShowAndFeed);

    BuildKeys();

    // Alt+1 to Alt+8 press the page buttons in their order; the captions stay as they are.
    for (size_t i = 0; i < pageButtons_.size(); ++i) {
        // Digit key codes are consecutive: i = 0 gives Alt+1 and i = 7 gives Alt+8, the exit
        // button.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + int(i))), this);
        QPushButton* button = pageButtons_[i];
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
}

void MainWindow::BuildKeys()
{
    const auto key = [this](const QKeySequence& sequence, auto action) {
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, action);
    };
    // During an add F1 does nothing, since the help button is disabled, while Ctrl+Q still works
    // because the exit button stays enabled.
    const auto pressIfEnabled = [](QPushButton* button) {
        if (button->isEnabled())
            button->click();
    };
    key(QKeySequence(Qt::Key_F1), [this, pressIfEnabled] { pressIfEnabled(pageButtons_[Help]); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this, pressIfEnabled] { pressIfEnabled(pageButtons_[Exit]); });
    // Does nothing on a page without a ledger. Whether an add is already running is left to the
    // ledger page.
    key(QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (LedgerPage* ledger = CurrentLedger())
            ledger->KeyBeginAdd();
    });
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (LedgerPage* ledger = CurrentLedger())
            ledger->KeyCancelAdd();
    });
}

// Null except on the two ledger pages, so callers must test the result.
LedgerPage* MainWindow::CurrentLedger() const
{
    switch (Page(CurrentPage())) {
    case Page::Income:
        return ledgers_[size_t(LedgerKind::Income)];
    case Page::Expense:
        return ledgers_[size_t(LedgerKind::Expense)];
    default:
        return nullptr;
    }
}

void MainWindow::WindowCreated()
{
    home_->Start();
    ApplyVisualStyle(kProgramStyle);
    LoadFamilyPictures(client_);
    // The folder comes from the income ledger's path with the file name cut off.
    store_.Notices().WatchFolder(QFileInfo(LedgerPath(LedgerKind::Income)).absolutePath());
    // A first look at the files, without waiting for a notice to prompt one.
    ShowDataFileProblems();
}

void MainWindow::ShowDataFileProblems()
{
    QStringList problems = DataFileProblems({LedgerPath(LedgerKind::Income), LedgerPath(LedgerKind::Expense),
                                             CategoryPath(LedgerKind::Income), CategoryPath(LedgerKind::Expense)});
    // The server's state comes first: state A with file problems B and C reads A；B；C. With
    // neither, the joined text is empty.
    if (!serverState_.isEmpty())
        problems.prepend(serverState_);
    statusBar_->SetProblem(problems.join(QStringLiteral("；")));
}

void MainWindow::ImportBills()
{
    // Stays empty when the dialog is cancelled, which ends the import below.
    QStringList files;
    if (billFileChooser_) {
        files = billFileChooser_();
    } else {
        files = QFileDialog::getOpenFileNames(this, QStringLiteral("导入账单"), DialogFolder(FolderPurpose::Import),
                                              QStringLiteral("账单 (*.csv *.xlsx)"));
        // Only a real choice in the dialog moves the remembered folder; a cancelled dialog or a
        // list from billFileChooser_ leaves it alone.
        if (!files.isEmpty())
            RememberDialogFolder(FolderPurpose::Import, files.first());
    }
    if (files.isEmpty())
        return;
    // The pointer may be null, and then there is no import to follow.
    if (ImportWindow* window = OpenBillImport(this, store_, dialogs_, history_, clock_, files))
        // The import window closes on its records: the page shows them at once.
        connect(window, &ImportWindow::imported, this, &MainWindow::FollowChanges);
}

// The first call switches the window to the server for good: the flag is not cleared again, and
// later calls change only the text. An empty text counts as a call too.
void MainWindow::SetServerState(const QString& text)
{
    // A restore would put files in place of the server's cache; the server keeps its own.
    if (!showingServer_)
        if (auto* restore = findChild<QAction*>(QStringLiteral("恢复数据")))
            restore->setEnabled(false);
    showingServer_ = true;
    serverState_ = text;
    ShowDataFileProblems();
}

void MainWindow::ShowChangesFromElsewhere() { FollowChanges(); }

void MainWindow::BuildFindActions()
{
    finding_ = new FindActions(*this, store_, dialogs_, clock_, notes_);
    queryMenu_->addAction(finding_->Find());
    fileMenu_->addAction(finding_->Export());
    connect(finding_, &FindActions::recordChosen, this, &MainWindow::ShowRecordFromFind);
    // The menus are disabled in SetPageButtonsEnabled; here the find actions themselves are
    // switched off for the length of an add.
    for (LedgerPage* ledger : ledgers_)
        connect(ledger, &LedgerPage::addingChanged, finding_, [this](bool adding) { finding_->SetEnabled(!adding); });
}

FindWindow& MainWindow::OpenFindWindow() { return finding_->OpenFindWindow(); }

void MainWindow::ExportEverything() { finding_->ExportEverything(); }

void MainWindow::SetExportPathChooser(ExportPathChooser chooser) { finding_->SetExportPathChooser(std::move(chooser)); }

// Jumping to a record could leave the page that is adding, so a choice made during an add is
// ignored.
void MainWindow::ShowRecordFromFind(LedgerKind kind, qint64 recordNumber)
{
    if (adding_)
        return;
    ledgers_[size_t(kind)]->ShowRecord(recordNumber);
    // The choice was made in another window, so this one has to come forward to show the record.
    raise();
    activateWindow();
}

int MainWindow::CurrentPage() const { return pages_->currentIndex(); }

// Only turns the stack. The pages receive this as their switcher and do their own reading.
void MainWindow::ShowPage(Page page) { pages_->setCurrentIndex(int(page)); }

void MainWindow::SetPageButtonsEnabled(bool enabled)
{
    // The exit button is left out, so the program can still be ended during an add or a backup.
    for (size_t i = 0; i < pageButtons_.size(); ++i)
        if (i != Exit)
            pageButtons_[i]->setEnabled(enabled);
    // While a ledger page adds, nothing else may change the files or the page shown.
    for (QMenu* menu : {fileMenu_, editMenu_, queryMenu_})
        menu->menuAction()->setEnabled(enabled);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed here as well, since closing the window does not go through the exit button.
    store_.CloseAll();
    event->accept();
}

void MainWindow::BuildBudgetAndRecurring()
{
    QAction* budget = queryMenu_->addAction(QStringLiteral("预算(&B)…"), this, [this] { OpenBudgetWindow(); });
    budget->setObjectName(QStringLiteral("预算"));
    budget->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    QAction* recurring = fileMenu_->addAction(QStringLiteral("周期记账(&C)…"), this, [this] { OpenRecurringWindow(); });
    recurring->setObjectName(QStringLiteral("周期记账"));
    fileMenu_->addAction(QStringLiteral("手机记账(&M)…"), this, [this] { PhoneDialog::Open(this); })
        ->setObjectName(QStringLiteral("手机记账"));
    new PhoneEntryFollower(history_, this);
    // As with undo and redo, the window holds the action too, for the sake of its shortcut.
    addAction(budget);
    const auto tell = [this](const QString& line) { ShowStatus(line); };
    dueCheck_ = new DueCheck(*this, store_, dialogs_, history_, clock_, tell);
    // A warning stays until the next change of the expenses: one that crosses nothing ends it.
    FollowBudgetCrossings(this, store_, clock_, [this](const QString& line, bool overspent) {
        // An empty line takes the warning down. Otherwise overspent picks the alarm tone, and a
        // lesser crossing gets the caution tone.
        if (line.isEmpty())
            statusBar_->EndWarning();
        else
            statusBar_->ShowMessage(line, overspent ? StatusLine::Tone::Alarm : StatusLine::Tone::Caution);
    });
}

void MainWindow::StartDueCheck() { dueCheck_->StartAfterFirstPaint(); }

BudgetWindow& MainWindow::OpenBudgetWindow()
{
    // Made on first use and kept; the pointer is not reset, so closing the window must hide it,
    // not delete it. A later call moves it to the clock's current month: opened in March and
    // called again in April, it shows April.
    if (!budget_)
        budget_ = new BudgetWindow(store_, dialogs_, clock_, this);
    else
        budget_->ShowMonth(BudgetMonth::Of(clock_().date()));
    budget_->show();
    budget_->raise();
    budget_->activateWindow();
    return *budget_;
}

RecurringWindow& MainWindow::OpenRecurringWindow()
{
    // Kept like the budget window. A later call refreshes it, because its contents may date from
    // an earlier showing.
    if (!recurring_)
        recurring_ = new RecurringWindow(dialogs_, clock_, this);
    else
        recurring_->Refresh();
    recurring_->show();
    recurring_->raise();
    recurring_->activateWindow();
    return *recurring_;
}
