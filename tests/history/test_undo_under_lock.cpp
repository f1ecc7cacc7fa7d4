#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "backup_window/backup_actions.h"
#include "bills/import_files.h"
#include "import_window/import_window.h"
#include "recurring/recurring_file.h"
#include "recurring_window/due_check.h"
#include "recurring_window/due_dialog.h"
#include "store/data_file_list.h"
#include "support/file_helpers.h"
#include "support/lock_holder.h"
#include "support/window_fixture.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 30));

QString Amounts(LedgerKind kind)
{
    QStringList amounts;
    for (const LedgerRecord& record : ReadLedger(kind))
        amounts << QString::number(record.amount);
    return amounts.join(u',');
}

qint64 RecordsIn(const QString& path)
{
    RecordStore store;
    return store.Open(path) ? store.RecordCount() : 0;
}

// The ledgers' amounts, the import log's size and the records of the recurring file (its rules
// and its occurrence log), read behind the program's back.
QString Files()
{
    return Amounts(LedgerKind::Income) + QStringLiteral(" | ") + Amounts(LedgerKind::Expense) +
           QStringLiteral(" | log %1 | recurring %2").arg(RecordsIn(ImportLogPath())).arg(RecordsIn(RecurringPath()));
}

// Every data file there is, to be compared byte for byte.
QStringList DataFilePaths()
{
    QStringList paths;
    for (const DataFile& file : DataFiles())
        if (const QString path = DataFilePath(BaseDirectory(), file); QFileInfo::exists(path))
            paths << path;
    return paths;
}

// Answers the backup's and the restore's file dialogs with one folder.
class ChosenFolder final : public BackupPlaces {
public:
    QString folder;
    QString BackupTarget(QWidget*, const QString&) override { return folder; }
    QString RestoreSource(QWidget*, bool) override { return folder; }
};

enum class Change { Import, Recurring, Restore };

} // namespace

Q_DECLARE_METATYPE(Change)

// A change over several files, undone and redone while another program holds the write lock of
// one of them: nothing is written anywhere, the refusal is said, and once the lock is gone the
// same step goes through whole.
class UndoUnderLockTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void changeUndoneAndRedoneWhole_data();
    void changeUndoneAndRedoneWhole();

private:
    QAction* Action(const char* name) { return f_->Window().findChild<QAction*>(QString::fromUtf8(name)); }
    // Each change as the user makes it in the window.
    void ImportTheSampleBill();
    void AddMonthlyRule();
    void BookTheDueOccurrences();
    void RestoreABackup();
    std::unique_ptr<WindowFixture> f_;
    QTemporaryDir elsewhere_;
    ChosenFolder backups_;
};

void UndoUnderLockTest::init()
{
    f_ = std::make_unique<WindowFixture>(kNow);
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 12, 1), "妈妈", "工资", "一")});
    WriteLedger(LedgerKind::Expense, {Record(40, QDate(2026, 12, 5), "爸爸", "餐饮", "午饭")});
    WriteCategories(LedgerKind::Income, {"工资"});
    WriteCategories(LedgerKind::Expense, {"餐饮"});
    QVERIFY(QTest::qWaitForWindowActive(&f_->Open()));
}

void UndoUnderLockTest::cleanup()
{
    QCOMPARE(f_->Dialogs().Problems(), QStringList());
    f_.reset();
}

void UndoUnderLockTest::changeUndoneAndRedoneWhole_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("locked"); // the file another program holds
    QTest::addColumn<bool>("redo");      // the step refused: the redo after an undo, else the undo
    QTest::addColumn<QString>("step");   // the step as the 编辑 menu names it
    QTest::addColumn<QString>("before"); // the files before the change
    QTest::addColumn<QString>("after");  // and after it
    QTest::addColumn<QString>("refusal"); // the status line when the lock refuses the step, after 撤销失败/重做失败
    const struct {
        const char* name;
        Change change;
        std::vector<const char*> files;
        const char* step;
        const char* before;
        const char* after;
        const char* refusal;
    } changes[] = {
        // The sample bill: one income, four payments and the refund of one of them.
        {"导入账单",
         Change::Import,
         {"收入数据库.edb", "支出数据库.edb", "账单导入记录.edb"},
         "导入账单 7 笔",
         "100 | 40 | log 0 | recurring 0",
         "100,3000 | 40,49.74,23.5,-15.66,50,32,8 | log 7 | recurring 0",
         "导入账单 7 笔 没有写入文件"},
        // A monthly rule of 30 from 2026-10-20 (the recurring file holds it): three occurrences due,
        // each with its entry in the occurrence log.
        {"周期记账",
         Change::Recurring,
         {"支出数据库.edb", "周期记账.edb"},
         "周期记账 3 笔",
         "100 | 40 | log 0 | recurring 1",
         "100 | 40,30,30,30 | log 0 | recurring 4",
         "周期记账 3 笔 没有写入文件"},
        // A backup of the income of 100, restored over a second income of 200.
        {"恢复备份",
         Change::Restore,
         {"收入数据库.edb", "支出数据库.edb"},
         "恢复 2026-12-20 的备份",
         "100,200 | 40 | log 0 | recurring 0",
         "100 | 40 | log 0 | recurring 0",
         "恢复 2026-12-20 的备份 没有写入文件"},
    };
    for (const auto& c : changes)
        for (const char* file : c.files)
            for (const bool redo : {false, true})
                QTest::addRow("%s, %s locked, %s", c.name, file, redo ? "redo" : "undo")
                    << c.change << QString::fromUtf8(file) << redo << QString::fromUtf8(c.step)
                    << QString::fromUtf8(c.before) << QString::fromUtf8(c.after) << QString::fromUtf8(c.refusal);
}

void UndoUnderLockTest::ImportTheSampleBill()
{
    f_->Window().SetBillFileChooser(
        [] { return QStringList{QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2023.csv")}; });
    QTest::keyClick(&f_->Window(), Qt::Key_I, Qt::ControlModifier);
    auto* window = f_->Window().findChild<ImportWindow*>();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
}

void UndoUnderLockTest::AddMonthlyRule()
{
    RecurringRule rent;
    rent.ledger = LedgerKind::Expense;
    rent.amount = 30;
    rent.person = QStringLiteral("爸爸");
    rent.category = QStringLiteral("餐饮");
    rent.every = Repeat::Month;
    rent.first = QDate(2026, 10, 20);
    RecordStore setUp;
    QVERIFY(AddRule(setUp, rent));
}

void UndoUnderLockTest::BookTheDueOccurrences()
{
    f_->Window().Due().CheckNow();
    DueDialog* dialog = f_->Window().Due().Dialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("记账按钮")), Qt::LeftButton);
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已记下 3 笔周期记账，跳过 0 笔。"));
}

void UndoUnderLockTest::RestoreABackup()
{
    backups_.folder = elsewhere_.filePath(QStringLiteral("备份"));
    f_->Window().Backups().SetPlaces(&backups_);
    // Backups and restores on request run on a thread of their own: wait for each to tell its end.
    QSignalSpy backedUp(&f_->Window().Backups(), &BackupActions::requestEnded);
    Action("备份数据")->trigger();
    QVERIFY(backedUp.wait(20000));
    QCOMPARE(Files(), QStringLiteral("100 | 40 | log 0 | recurring 0"));
    WriteLedger(LedgerKind::Income, {Record(100, QDate(2026, 12, 1), "妈妈", "工资", "一"),
                                     Record(200, QDate(2026, 12, 2), "妈妈", "工资", "二")});
    f_->Dialogs().AnswerYes();
    QSignalSpy restored(&f_->Window().Backups(), &BackupActions::requestEnded);
    f_->Window().Backups().RestoreFrom(backups_.folder);
    QVERIFY(restored.wait(20000));
}

void UndoUnderLockTest::changeUndoneAndRedoneWhole()
{
    QFETCH(Change, change);
    QFETCH(QString, locked);
    QFETCH(bool, redo);
    QFETCH(QString, step);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, refusal);
    if (change == Change::Recurring)
        AddMonthlyRule();
    if (change == Change::Restore)
        RestoreABackup();
    else
        QCOMPARE(Files(), before);
    if (change == Change::Import)
        ImportTheSampleBill();
    else if (change == Change::Recurring)
        BookTheDueOccurrences();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Files(), after);
    f_->Dialogs().Clear();
    if (redo) {
        Action("撤销")->trigger();
        QCOMPARE(Files(), before);
    }
    QAction* next = Action(redo ? "重做" : "撤销");
    const QString caption = next->text();
    QCOMPARE(caption, (redo ? QStringLiteral("重做(&R)：") : QStringLiteral("撤销(&U)：")) + step);
    const QStringList paths = DataFilePaths();
    std::vector<QByteArray> bytes;
    for (const QString& path : paths)
        bytes.push_back(FileBytes(path));

    LockHolder holder(DataPath(locked));
    QVERIFY(holder.Holding());
    next->trigger();
    QCOMPARE(f_->Window().StatusText(), (redo ? QStringLiteral("重做失败：") : QStringLiteral("撤销失败：")) + refusal);
    QCOMPARE(DataFilePaths(), paths);
    for (size_t i = 0; i < bytes.size(); ++i)
        QCOMPARE(FileBytes(paths[qsizetype(i)]), bytes[i]); // nothing written in any file
    QCOMPARE(next->text(), caption);                        // still the next step
    QVERIFY(holder.Release());

    next->trigger();
    QCOMPARE(f_->Window().StatusText(), (redo ? QStringLiteral("已重做：") : QStringLiteral("已撤销：")) + step);
    QCOMPARE(Files(), redo ? after : before);
}

QTEST_MAIN(UndoUnderLockTest)
#include "test_undo_under_lock.moc"
