#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "backup/backup_folder.h"
#include "backup_window/backup_actions.h"
#include "store/data_file_list.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Answers the file dialogs with chosen paths.
class ChosenPlaces final : public BackupPlaces {
public:
    QString target;
    QString BackupTarget(QWidget*, const QString&) override { return target; }
    QString RestoreSource(QWidget*, bool) override { return target; }
};

std::vector<LedgerRecord> Incomes(int count)
{
    std::vector<LedgerRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Record(10 * (i + 1), QDate(2026, 1, 1).addDays(i)));
    return records;
}

// Every data file's bytes, read behind the program's back ("-" for one not there).
QStringList DataFileBytes()
{
    QStringList files;
    for (const DataFile& file : DataFiles()) {
        const QString path = DataFilePath(BaseDirectory(), file);
        files << file.name + u':' + (QFileInfo::exists(path) ? QString::fromLatin1(FileBytes(path).toHex()) : "-");
    }
    return files;
}

int FoldersInBackup()
{
    return QDir(BackupFolderOf(BaseDirectory())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// A restore taken back and made again as one step, through the 编辑 menu of the real window.
class UndoRestoreTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void undoPutsBackEveryFileAndRedoTheBackup();
    void undoRefusedAfterAnotherProgramChangedALedger();

private:
    QAction* Action(const char* name) { return f_->Window().findChild<QAction*>(QString::fromUtf8(name)); }
    // Backs up 3 incomes, then writes 5, then restores the backup as the user confirms it.
    void BackUpChangeAndRestore();
    std::unique_ptr<WindowFixture> f_;
    std::unique_ptr<QTemporaryDir> elsewhere_;
    ChosenPlaces places_;
    QStringList beforeRestore_;
};

void UndoRestoreTest::init()
{
    f_ = std::make_unique<WindowFixture>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    WriteLedger(LedgerKind::Income, Incomes(3));
    WriteLedger(LedgerKind::Expense, {Record(40, QDate(2026, 12, 5), "爸爸", "餐饮", "午饭")});
    f_->Open();
    f_->Window().Backups().SetPlaces(&places_);
}

void UndoRestoreTest::cleanup()
{
    QCOMPARE(f_->Dialogs().Problems(), QStringList());
    f_.reset();
    elsewhere_.reset();
}

void UndoRestoreTest::BackUpChangeAndRestore()
{
    places_.target = elsewhere_->filePath(QStringLiteral("家里的备份"));
    // Backups and restores on request run on a thread of their own: wait for each to tell its end.
    QSignalSpy backedUp(&f_->Window().Backups(), &BackupActions::requestEnded);
    Action("备份数据")->trigger();
    QVERIFY(backedUp.wait(20000));
    QCOMPARE(f_->Dialogs().Texts(), QStringList{QStringLiteral("数据已备份到 ") + places_.target});
    WriteLedger(LedgerKind::Income, Incomes(5));
    beforeRestore_ = DataFileBytes();
    f_->Dialogs().Clear();
    f_->Dialogs().AnswerYes();
    QSignalSpy restored(&f_->Window().Backups(), &BackupActions::requestEnded);
    f_->Window().Backups().RestoreFrom(places_.target);
    QVERIFY(restored.wait(20000));
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(3));
    QCOMPARE(Action("撤销")->text(), QStringLiteral("撤销(&U)：恢复 2026-12-20 的备份"));
    f_->Dialogs().Clear();
}

void UndoRestoreTest::undoPutsBackEveryFileAndRedoTheBackup()
{
    BackUpChangeAndRestore();
    QVERIFY(!QTest::currentTestFailed());
    const QStringList restored = DataFileBytes();

    Action("撤销")->trigger();
    QCOMPARE(DataFileBytes(), beforeRestore_); // every data file byte for byte as before the restore
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已撤销：恢复 2026-12-20 的备份"));
    QCOMPARE(Action("重做")->text(), QStringLiteral("重做(&R)：恢复 2026-12-20 的备份"));
    QCOMPARE(f_->Dialogs().Texts(), QStringList()); // no undo asks a question

    Action("重做")->trigger();
    QCOMPARE(ReadLedger(LedgerKind::Income), Incomes(3));
    QCOMPARE(DataFileBytes(), restored);
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已重做：恢复 2026-12-20 的备份"));
    QCOMPARE(f_->Dialogs().Texts(), QStringList());

    // And taken back again: each step kept what it replaced.
    Action("撤销")->trigger();
    QCOMPARE(DataFileBytes(), beforeRestore_);
}

void UndoRestoreTest::undoRefusedAfterAnotherProgramChangedALedger()
{
    BackUpChangeAndRestore();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense), "UPDATE \"记录\" SET \"支出人\"='妈妈' WHERE rowid=1"));
    const QStringList changed = DataFileBytes();
    const int folders = FoldersInBackup();

    Action("撤销")->trigger();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("撤销失败：这条记录已被另一个程序改过"));
    QCOMPARE(DataFileBytes(), changed); // nothing written
    QCOMPARE(FoldersInBackup(), folders);
    QCOMPARE(Action("撤销")->text(), QStringLiteral("撤销(&U)：恢复 2026-12-20 的备份"));
    QCOMPARE(f_->Dialogs().Texts(), QStringList());
}

QTEST_MAIN(UndoRestoreTest)
#include "test_undo_restore.moc"
