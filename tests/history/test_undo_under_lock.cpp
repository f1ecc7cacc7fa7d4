#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "bills/import_files.h"
#include "import_window/import_window.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 30));

// Another program holding a file's write lock: sqlite3 inside BEGIN IMMEDIATE until released.
class LockHolder final {
public:
    explicit LockHolder(const QString& path)
    {
        process_.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
        process_.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    }
    bool Holding()
    {
        while (!output_.contains("locked") && process_.waitForReadyRead(10000))
            output_ += process_.readAllStandardOutput();
        return output_.contains("locked");
    }
    bool Release()
    {
        process_.write("ROLLBACK;\n.quit\n");
        process_.closeWriteChannel();
        return process_.waitForFinished(10000) && process_.exitCode() == 0;
    }
    ~LockHolder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
    QByteArray output_;
};

QString Amounts(LedgerKind kind)
{
    QStringList amounts;
    for (const LedgerRecord& record : ReadLedger(kind))
        amounts << QString::number(record.amount);
    return amounts.join(u',');
}

qint64 LogEntries()
{
    RecordStore store;
    return store.Open(ImportLogPath()) ? store.RecordCount() : 0;
}

// The ledgers' amounts and the log's size, read behind the program's back.
QString Files()
{
    return Amounts(LedgerKind::Income) + QStringLiteral(" | ") + Amounts(LedgerKind::Expense) +
           QStringLiteral(" | log %1").arg(LogEntries());
}

} // namespace

// A change over several files, undone and redone while another program holds the write lock of
// one of them: nothing is written anywhere, the refusal is said, and once the lock is gone the
// same step goes through whole.
class UndoUnderLockTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importUndoneAndRedoneWhole_data();
    void importUndoneAndRedoneWhole();

private:
    QAction* Action(const char* name) { return f_->Window().findChild<QAction*>(QString::fromUtf8(name)); }
    std::unique_ptr<WindowFixture> f_;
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

void UndoUnderLockTest::importUndoneAndRedoneWhole_data()
{
    QTest::addColumn<QString>("locked"); // the file another program holds
    QTest::addColumn<bool>("redo");      // the step refused: the redo after an undo, else the undo
    for (const char* file : {"收入数据库.edb", "支出数据库.edb", "账单导入记录.edb"})
        for (const bool redo : {false, true})
            QTest::addRow("%s locked, %s", file, redo ? "redo" : "undo") << QString::fromUtf8(file) << redo;
}

void UndoUnderLockTest::importUndoneAndRedoneWhole()
{
    QFETCH(QString, locked);
    QFETCH(bool, redo);
    const QString before = QStringLiteral("100 | 40 | log 0");
    const QString imported = QStringLiteral("100,3000 | 40,49.74,23.5,-15.66,50,32,8 | log 7");
    QCOMPARE(Files(), before);
    f_->Window().SetBillFileChooser(
        [] { return QStringList{QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2023.csv")}; });
    QTest::keyClick(&f_->Window(), Qt::Key_I, Qt::ControlModifier);
    auto* window = f_->Window().findChild<ImportWindow*>();
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
    QCOMPARE(Files(), imported);
    f_->Dialogs().Clear();
    if (redo) {
        Action("撤销")->trigger();
        QCOMPARE(Files(), before);
    }
    QAction* step = Action(redo ? "重做" : "撤销");
    const QString caption = step->text();
    QCOMPARE(caption, redo ? QStringLiteral("重做(&R)：导入账单 7 笔") : QStringLiteral("撤销(&U)：导入账单 7 笔"));
    const QStringList paths{LedgerPath(LedgerKind::Income), LedgerPath(LedgerKind::Expense), ImportLogPath()};
    std::vector<QByteArray> bytes;
    for (const QString& path : paths)
        bytes.push_back(FileBytes(path));

    LockHolder holder(DataPath(locked));
    QVERIFY(holder.Holding());
    step->trigger();
    QCOMPARE(f_->Window().StatusText(), redo ? QStringLiteral("重做失败：导入账单 7 笔 没有写入文件")
                                             : QStringLiteral("撤销失败：导入账单 7 笔 没有写入文件"));
    for (size_t i = 0; i < bytes.size(); ++i)
        QCOMPARE(FileBytes(paths[qsizetype(i)]), bytes[i]); // nothing written in any file
    QCOMPARE(step->text(), caption);                        // still the next step
    QVERIFY(holder.Release());

    step->trigger();
    QCOMPARE(f_->Window().StatusText(),
             redo ? QStringLiteral("已重做：导入账单 7 笔") : QStringLiteral("已撤销：导入账单 7 笔"));
    QCOMPARE(Files(), redo ? imported : before);
}

QTEST_MAIN(UndoUnderLockTest)
#include "test_undo_under_lock.moc"
