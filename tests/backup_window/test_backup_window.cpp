/*
 * Drives backup and restore through the main window as a user would, and checks the messages, the
 * progress window, the pages and the files on disk. ChosenPlaces stands in for the file dialogs,
 * while the fixture records the message boxes and gives the answers set beforehand. A request is
 * started by a menu action or a button of the restore window and ends with requestEnded, which
 * RunToEnd waits for. Places and answers therefore have to be set before the request starts. The
 * cancel tests act inside RunToEnd's start step, while the request is still open, and compare file
 * snapshots from before and after.
 */
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include "backup/daily_backup.h"
#include "backup_window/backup_actions.h"
#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

namespace {

// Answers the file dialogs with chosen paths.
class ChosenPlaces final : public BackupPlaces {
public:
    // Set by the test before it triggers a backup; the form of the name matters, as one ending in
    // .zip gives a zip and the others used here a folder.
    QString target;
    QString source;
    QString BackupTarget(QWidget*, const QString& suggestedName) override
    {
        suggested = suggestedName;
        return target;
    }
    // The flag is ignored and the same source is given either way, so a test must set a source
    // that fits the button it clicks.
    QString RestoreSource(QWidget*, bool) override { return source; }
    // The last default name offered, kept so that a test can check it although its own target is
    // used.
    QString suggested;
};

// Amounts go up by 10 and dates by a day from 1 January 2026: Incomes(3) ends with 30 on 3
// January. A shorter list is the start of a longer one, so the count alone tells which state a
// ledger is in.
std::vector<LedgerRecord> Incomes(int count)
{
    std::vector<LedgerRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Record(10 * (i + 1), QDate(2026, 1, 1).addDays(i)));
    return records;
}

QAction* MenuAction(MainWindow& window, const QString& name) { return window.findChild<QAction*>(name); }

// Runs `start` and waits until the backup or restore it began has ended and told its outcome.
template <typename Start> bool RunToEnd(MainWindow& window, Start start)
{
    // The spy must exist before the request starts. wait() looks for a signal that comes after it
    // is called, so the end has to arrive through the event loop and not inside start(). False
    // means that none came within 20 seconds.
    QSignalSpy ended(&window.Backups(), &BackupActions::requestEnded);
    start();
    return ended.wait(20000);
}

// trigger() on a disabled action emits nothing, so a backup triggered while the menu action is off
// would end in RunToEnd's timeout.
void Trigger(MainWindow& window, const QString& action) { window.findChild<QAction*>(action)->trigger(); }

// The progress window's 取消 button, while a backup or restore runs.
QPushButton* CancelButton(MainWindow& window)
{
    // Only a visible window counts, since a hidden one from an earlier request may still be a
    // child. The button is found by its text because QProgressDialog has no getter for it.
    for (auto* progress : window.findChildren<QProgressDialog*>(QStringLiteral("进度窗口")))
        if (progress->isVisible())
            for (QPushButton* button : progress->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("取消"))
                    return button;
    // Null also serves as an answer: the backup cancel test uses it to see that no progress window
    // is left open.
    return nullptr;
}

// The text of the progress window shown while a backup or restore runs.
QString ProgressLabel(MainWindow& window)
{
    for (auto* progress : window.findChildren<QProgressDialog*>(QStringLiteral("进度窗口")))
        if (progress->isVisible())
            return progress->labelText();
    return {};
}

// Every file under `folder` (its path below it) with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    // A map compares by value and has a fixed order, so two snapshots are equal exactly when the
    // same paths hold the same bytes, however the folder was walked.
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a leftover with a dot name shows up as a difference.
    // Folders are not entries themselves; they appear only in the paths of their files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), FileBytes(path));
    }
    return files;
}

// The action has to return while the window stays open, as the tests go on to click in it. The
// result is null if no such window is found below the main window.
RestoreWindow* OpenRestoreWindow(MainWindow& window)
{
    MenuAction(window, QStringLiteral("恢复数据"))->trigger();
    return window.findChild<RestoreWindow*>(QStringLiteral("恢复数据窗口"));
}

} // namespace

class BackupWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void restoresThroughTheWindowAndShowsTheFilesAtOnce_data();
    void restoresThroughTheWindowAndShowsTheFilesAtOnce();
    void refusedRestoreAsksNothingAndChangesNothing();
    void backsUpToAChosenPlaceUnderTheDefaultName();
    void backupBarShowsHowFarItIs_data();
    void backupBarShowsHowFarItIs();
    void failedDailyBackupIsToldQuietlyOnTheHelpPage();
    void noBackupOrRestoreWhileALedgerPageAdds();
    void cancelledBackupLeavesEveryFileAsItWas_data();
    void cancelledBackupLeavesEveryFileAsItWas();
    void cancelledRestoreLeavesEveryFileAsItWas_data();
    void cancelledRestoreLeavesEveryFileAsItWas();
};

void BackupWindowTest::restoresThroughTheWindowAndShowsTheFilesAtOnce_data()
{
    QTest::addColumn<bool>("fromZip");
    QTest::newRow("an automatic backup from the list") << false;
    QTest::newRow("a chosen zip") << true;
}

// Makes a backup of three incomes, changes the ledger to five, restores, and expects three again
// in the open page and in the file. The daily row picks the backup from the list; the zip row goes
// through the file dialog and so needs a source.
void BackupWindowTest::restoresThroughTheWindowAndShowsTheFilesAtOnce()
{
    QFETCH(bool, fromZip);
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, Incomes(3));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    if (fromZip) {
        places.target = elsewhere.filePath(QStringLiteral("家里的备份.zip"));
        QVERIFY(RunToEnd(window, [&] { Trigger(window, QStringLiteral("备份数据")); }));
        QCOMPARE(fixture.Dialogs().Texts(), QStringList{QStringLiteral("数据已备份到 ") + places.target});
        // Drops the backup's own message, so that the texts counted after the restore are the
        // restore's alone.
        fixture.Dialogs().Clear();
        places.source = places.target;
    } else {
        // The daily run is not a request of the menu, so its own finished signal is awaited here;
        // an empty first argument means it went without an error.
        QSignalSpy done(&window.Backups().DailyRunner(), &DailyBackupRunner::finished);
        window.StartDailyBackup();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.takeFirst().at(0).toString(), QString());
    }
    // Records change afterwards; the income page shows them.
    WriteLedger(LedgerKind::Income, Incomes(5));
    // The page is opened only after the ledger was rewritten, so the list starts from five rows
    // and the later three can only come from the restore.
    fixture.Click(LedgerTexts(LedgerKind::Income).pageButton);
    auto* list = fixture.Find<ListBox>(LedgerTexts(LedgerKind::Income).detailList);
    QCOMPARE(list->RowCount(), 5);

    RestoreWindow* restore = OpenRestoreWindow(window);
    QVERIFY(restore);
    auto* backups = restore->findChild<QTableWidget*>(QStringLiteral("自动备份列表"));
    if (fromZip) {
        // A backup written to a chosen place is not an automatic one, so the list stays empty in
        // this row.
        QCOMPARE(backups->rowCount(), 0);
        // Set before the click, because the question comes up while RunToEnd waits and nothing
        // else can answer it there.
        fixture.Dialogs().AnswerYes();
        QVERIFY(RunToEnd(window, [&] {
            QTest::mouseClick(restore->findChild<QPushButton*>(QStringLiteral("从压缩包按钮")), Qt::LeftButton);
        }));
    } else {
        // Columns 0, 2 and 4 show the day, the number of incomes and the latest income date. They
        // must describe the backup with its three records, not the five the ledger holds now.
        QCOMPARE(backups->rowCount(), 1);
        QCOMPARE(backups->item(0, 0)->text(), QStringLiteral("2026-12-20"));
        QCOMPARE(backups->item(0, 2)->text(), QStringLiteral("3 条"));
        QCOMPARE(backups->item(0, 4)->text(), QStringLiteral("2026年1月3日"));
        backups->selectRow(0);
        fixture.Dialogs().AnswerYes();
        QVERIFY(RunToEnd(window, [&] {
            QTest::mouseClick(restore->findChild<QPushButton*>(QStringLiteral("恢复所选按钮")), Qt::LeftButton);
        }));
    }
    const QStringList texts = fixture.Dialogs().Texts();
    // First the question, then the outcome; the index into texts below relies on this order.
    QCOMPARE(texts.size(), 2);
    // What the restore changes: the records now and in the backup, with each ledger's latest date.
    QCOMPARE(texts[0],
             QStringLiteral("恢复会用这个备份替换现有的数据：\n"
                            "收入：现在 5 条（最后一笔 2026年1月5日），备份里 3 条（最后一笔 2026年1月3日）\n"
                            "支出：现在 0 条，备份里 0 条\n"
                            "收入项：现在 9 个，备份里 9 个\n"
                            "支出项：现在 13 个，备份里 13 个\n\n"
                            "现有的数据会先保存到 backup 文件夹的“恢复前”备份里，再被这个备份替换。要恢复吗？"));
    // No is the default button, so pressing Enter by habit does not replace the data.
    QCOMPARE(fixture.Dialogs().Boxes()[0].buttons, MessageButtons::YesNoDefaultNo);
    QVERIFY2(texts[1].startsWith(QStringLiteral("数据已恢复。原来的数据保存在 ")), qPrintable(texts[1]));
    QVERIFY(fixture.Dialogs().Problems().isEmpty());
    // The open page shows the restored records without another click, and the files hold them.
    QCOMPARE(list->RowCount(), 3);
    // Row 2 is the third record, whose amount is 10 * 3.
    QCOMPARE(list->CellText(2, 0), QStringLiteral("30"));
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(3));
    // The kept copy of the replaced data is a folder named after the fixture's time, 10:30:00 on
    // 20 December 2026; exactly one must be there.
    QCOMPARE(
        QDir(BackupFolderOf(BaseDirectory())).entryList({QStringLiteral("恢复前-20261220-103000")}, QDir::Dirs).size(),
        1);
}

void BackupWindowTest::refusedRestoreAsksNothingAndChangesNothing()
{
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, Incomes(2));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    places.source = elsewhere.filePath(QStringLiteral("坏的.zip"));
    // The bytes start with the signature of a zip entry, so looking at the first four bytes is not
    // enough to find out that the rest is no archive.
    QVERIFY(WriteFileBytes(places.source, "PK\x03\x04 这不是完整的压缩包"));
    const QByteArray before = FileBytes(LedgerPath(LedgerKind::Income));
    RestoreWindow* restore = OpenRestoreWindow(window);
    QVERIFY(RunToEnd(window, [&] {
        QTest::mouseClick(restore->findChild<QPushButton*>(QStringLiteral("从压缩包按钮")), Qt::LeftButton);
    }));
    // A single text means that no question came before the error: the source is checked first, and
    // the user is asked only about a backup that can be restored.
    QCOMPARE(fixture.Dialogs().Texts(),
             QStringList{QStringLiteral("不能恢复：坏的.zip 不是可读的压缩包\n现有的数据没有改动。")});
    QCOMPARE(fixture.Dialogs().Boxes().front().icon, MessageIcon::Error);
    QCOMPARE(FileBytes(LedgerPath(LedgerKind::Income)), before);
}

void BackupWindowTest::backsUpToAChosenPlaceUnderTheDefaultName()
{
    // Month, day, hour and minute of this time have one digit each, so the suggested name below
    // also shows that they are padded with zeros.
    WindowFixture fixture(QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
    WriteLedger(LedgerKind::Income, Incomes(4));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    places.target = elsewhere.filePath(QStringLiteral("文件夹备份"));
    QVERIFY(RunToEnd(window, [&] { Trigger(window, QStringLiteral("备份数据")); }));
    QCOMPARE(places.suggested, QStringLiteral("青禾账本备份-20260307-0905"));
    QCOMPARE(fixture.Dialogs().Texts(), QStringList{QStringLiteral("数据已备份到 ") + places.target});
    RecordStore copy;
    QVERIFY(copy.Open(places.target + QStringLiteral("/收入数据库.edb")));
    // The copy is opened as a ledger of its own, which shows that the backup holds readable
    // records and not just a file of that name.
    QCOMPARE(copy.RecordCount(), 4);
    // The same place again: refused, the first backup kept.
    fixture.Dialogs().Clear();
    // The target is unchanged and now exists, so this run meets the first backup.
    QVERIFY(RunToEnd(window, [&] { Trigger(window, QStringLiteral("备份数据")); }));
    QCOMPARE(fixture.Dialogs().Texts(), QStringList{QStringLiteral("备份失败：%1 已存在").arg(places.target)});
    QVERIFY(copy.Open(places.target + QStringLiteral("/收入数据库.edb")));
}

void BackupWindowTest::backupBarShowsHowFarItIs_data()
{
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QStringList>("shown");
    // The four files of a fresh base directory: each copied and checked, and for a zip then zipped.
    QTest::newRow("to a folder") << QStringLiteral("文件夹备份") << QStringList{"1/4", "2/4", "3/4", "4/4"};
    QTest::newRow("to a zip") << QStringLiteral("家里的备份.zip")
                              << QStringList{"1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"};
}

void BackupWindowTest::backupBarShowsHowFarItIs()
{
    QFETCH(QString, targetName);
    QFETCH(QStringList, shown);
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, Incomes(4));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    places.target = elsewhere.filePath(targetName);
    QStringList seen; // each value the bar showed, of its maximum
    // The bar is looked up after the trigger, since the progress window has to be on screen by
    // then, and the connection is made before RunToEnd starts to wait. A failed check in here
    // leaves only the lambda; the wait still follows.
    QVERIFY(RunToEnd(window, [&] {
        Trigger(window, QStringLiteral("备份数据"));
        const auto dialogs = window.findChildren<QProgressDialog*>(QStringLiteral("进度窗口"));
        QCOMPARE(dialogs.size(), qsizetype(1));
        auto* bar = dialogs.front()->findChild<QProgressBar*>();
        QVERIFY(bar);
        // Below 1 rather than equal to 0, because a QProgressBar that was reset has the value -1.
        QVERIFY(bar->value() < 1); // nothing done yet
        // valueChanged comes only when the value differs from the last one, so reporting the same
        // step twice in a row adds one entry. The maximum is read each time and would show if it
        // changed on the way.
        connect(bar, &QProgressBar::valueChanged, this,
                [&seen, bar](int value) { seen << QStringLiteral("%1/%2").arg(value).arg(bar->maximum()); });
    }));
    QCOMPARE(fixture.Dialogs().Texts(), QStringList{QStringLiteral("数据已备份到 ") + places.target});
    // The whole list is compared: a skipped step, a step backwards or a wrong maximum fails the
    // test.
    QCOMPARE(seen, shown);
}

void BackupWindowTest::failedDailyBackupIsToldQuietlyOnTheHelpPage()
{
    WindowFixture fixture;
    // A file where the backup folder belongs: the day's backup cannot be made.
    QVERIFY(WriteFileBytes(fixture.Base().File(QStringLiteral("backup")), "x"));
    MainWindow& window = fixture.Open();
    // Connected before the start, so that the failure cannot be missed.
    QSignalSpy failed(&window.Backups(), &BackupActions::dailyBackupFailed);
    window.StartDailyBackup();
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.size(), 1);
    // A failed automatic backup must not interrupt the user with a box; the reason waits on the
    // help page instead.
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
    fixture.Click(QStringLiteral("按钮9"));
    auto* status = fixture.Find<QLabel>(QStringLiteral("备份状态"));
    QVERIFY(status->isVisible());
    QVERIFY2(status->text().startsWith(QStringLiteral("今天的自动备份没有完成：无法建立备份文件夹")),
             qPrintable(status->text()));
    // The help page is otherwise as it was.
    QCOMPARE(fixture.Text(QStringLiteral("透明标签20")), QStringLiteral("帮助文档："));
    QCOMPARE(fixture.Find<QWidget>(QStringLiteral("编辑框1"))->geometry(), QRect(11, 16, 514, 325));
}

void BackupWindowTest::noBackupOrRestoreWhileALedgerPageAdds()
{
    WindowFixture fixture;
    MainWindow& window = fixture.Open();
    fixture.Click(LedgerTexts(LedgerKind::Expense).pageButton);
    auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("文件菜单"));
    QVERIFY(fileMenu->menuAction()->isEnabled());
    // Starting an add turns the whole file menu off, and cancelling it must turn it on again; a
    // menu left off would block backup and restore for good.
    fixture.Click(LedgerTexts(LedgerKind::Expense).addButton);
    QVERIFY(!fileMenu->menuAction()->isEnabled());
    fixture.Click(LedgerTexts(LedgerKind::Expense).cancelButton);
    QVERIFY(fileMenu->menuAction()->isEnabled());
}

void BackupWindowTest::cancelledBackupLeavesEveryFileAsItWas_data()
{
    QTest::addColumn<QString>("targetName");
    QTest::newRow("to a zip") << QStringLiteral("家里的备份.zip");
    QTest::newRow("to a folder") << QStringLiteral("文件夹备份");
}

void BackupWindowTest::cancelledBackupLeavesEveryFileAsItWas()
{
    QFETCH(QString, targetName);
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, Incomes(4));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    places.target = elsewhere.filePath(targetName);
    // Taken after the window has opened, so that files made at its start are not mistaken for
    // traces of the backup.
    const QMap<QString, QByteArray> before = FilesUnder(BaseDirectory());
    QVERIFY(!before.isEmpty());
    auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("文件菜单"));
    // The checks and the click run before RunToEnd waits, while the request is still open. A
    // cancelled request must send requestEnded too, or the wait would fail.
    QVERIFY(RunToEnd(window, [&] {
        Trigger(window, QStringLiteral("备份数据"));
        // While it runs the pages are locked as during an add.
        QVERIFY(!fileMenu->menuAction()->isEnabled());
        QVERIFY(!fixture.Find<QPushButton>(LedgerTexts(LedgerKind::Income).pageButton)->isEnabled());
        QPushButton* cancel = CancelButton(window);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }));
    // Cancelling is the user's own wish, so neither a success nor a failure is told.
    QVERIFY(fixture.Dialogs().Texts().isEmpty());
    QCOMPARE(FilesUnder(BaseDirectory()), before);
    // The target's folder was empty before, so this finds a half-written zip or folder under any
    // name, hidden ones included.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(fileMenu->menuAction()->isEnabled());
    QVERIFY(!CancelButton(window));
}

// Both kinds of source are cancelled at two moments: right after the click, and once the work has
// put its first copy beside the data files and has something to clear away.
void BackupWindowTest::cancelledRestoreLeavesEveryFileAsItWas_data()
{
    QTest::addColumn<bool>("fromZip");
    QTest::addColumn<bool>("duringChecks");
    QTest::newRow("from a zip, at once") << true << false;
    QTest::newRow("from a folder, at once") << false << false;
    QTest::newRow("from a zip, while it copies and checks") << true << true;
    QTest::newRow("from a folder, while it copies and checks") << false << true;
}

void BackupWindowTest::cancelledRestoreLeavesEveryFileAsItWas()
{
    QFETCH(bool, fromZip);
    QFETCH(bool, duringChecks);
    WindowFixture fixture;
    WriteLedger(LedgerKind::Income, Incomes(2));
    MainWindow& window = fixture.Open();
    ChosenPlaces places;
    window.Backups().SetPlaces(&places);
    QTemporaryDir elsewhere;
    places.target = elsewhere.filePath(fromZip ? QStringLiteral("备份.zip") : QStringLiteral("备份"));
    QVERIFY(RunToEnd(window, [&] { Trigger(window, QStringLiteral("备份数据")); }));
    fixture.Dialogs().Clear();
    places.source = places.target;
    // The ledger now differs from the backup, two records there against six here, so a restore
    // that went through in spite of the cancel would show in the files.
    WriteLedger(LedgerKind::Income, Incomes(6));
    const QMap<QString, QByteArray> base = FilesUnder(BaseDirectory());
    // The backup is watched as well: checking it must not write into it or leave anything next to
    // it.
    const QMap<QString, QByteArray> backup = FilesUnder(elsewhere.path());
    RestoreWindow* restore = OpenRestoreWindow(window);
    auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("文件菜单"));
    // No question is expected, but if one came it would be answered with yes and the restore would
    // go on, so the comparisons below would catch it.
    fixture.Dialogs().AnswerYes();
    QVERIFY(RunToEnd(window, [&] {
        QTest::mouseClick(
            restore->findChild<QPushButton*>(fromZip ? QStringLiteral("从压缩包按钮") : QStringLiteral("从文件夹按钮")),
            Qt::LeftButton);
        QVERIFY(!fileMenu->menuAction()->isEnabled());
        QPushButton* cancel = CancelButton(window);
        QVERIFY(cancel);
        // The backup is checked first; nothing is restored before the question.
        QCOMPARE(ProgressLabel(window), QStringLiteral("正在检查备份…"));
        if (duringChecks) {
            // Let the work start, then, without taking its result, wait until its first copy
            // lies beside the data files.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            // Sleeps without running the event loop, so a result the work has posted stays
            // undelivered and the request is still open at the cancel. The number of files grows
            // with the first copy; after 20000 rounds of at least a millisecond the check below
            // fails instead of waiting forever.
            for (int i = 0; i < 20000 && FilesUnder(BaseDirectory()).size() == base.size(); ++i)
                QThread::msleep(1);
            QVERIFY(FilesUnder(BaseDirectory()).size() > base.size());
        }
        cancel->click();
    }));
    // Nothing asked, nothing told, no file changed, no copy left beside the data files.
    QVERIFY(fixture.Dialogs().Texts().isEmpty());
    // The same paths and bytes as before, so the copy seen during the checks must have been
    // removed again.
    QCOMPARE(FilesUnder(BaseDirectory()), base);
    QCOMPARE(FilesUnder(elsewhere.path()), backup);
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(6));
    QVERIFY(fileMenu->menuAction()->isEnabled());
}

// The tests use widgets, so they need the QApplication this macro makes; the guiless variant would
// not do.
QTEST_MAIN(BackupWindowTest)
#include "test_backup_window.moc"
