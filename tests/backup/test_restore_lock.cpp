#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTest>

#include "backup/restore_journal.h"
#include "store/data_file_list.h"
#include "support/temp_base.h"

// The restore lock of a base directory, and what a lock file left behind is taken for.
class RestoreLockTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }
    void leftLockFile_data();
    void leftLockFile();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RestoreLockTest::leftLockFile_data()
{
    QTest::addColumn<bool>("heldByALiveProgram");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("takenOver");
    // Empty after ten seconds: a program was killed between making the file and naming itself.
    QTest::newRow("empty, ten seconds old") << false << 10 << true;
    // Empty just now: its program is about to write its name into it.
    QTest::newRow("empty, just made") << false << 0 << false;
    // An hour-old lock of a program still running is that program's, however old.
    QTest::newRow("held by a running program, an hour old") << true << 3600 << false;
}

void RestoreLockTest::leftLockFile()
{
    QFETCH(bool, heldByALiveProgram);
    QFETCH(int, ageSeconds);
    QFETCH(bool, takenOver);
    const QString path = DataFolderOf(base_->Path()) + QStringLiteral("/.正在恢复.lock");
    QLockFile other(path);
    if (heldByALiveProgram) {
        QVERIFY(other.tryLock(0));
    } else {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    const qint64 size = QFileInfo(path).size();
    const RestoreLock lock(base_->Path(), RestoreLock::Purpose::Renaming, 600);
    QCOMPARE(lock.Locked(), takenOver);
    if (!takenOver)
        QCOMPARE(QFileInfo(path).size(), size); // left as it was
}

QTEST_GUILESS_MAIN(RestoreLockTest)
#include "test_restore_lock.moc"
