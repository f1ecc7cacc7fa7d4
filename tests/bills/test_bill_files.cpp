// Bill paths that are no regular file, or stop being one: refused with a reason, never waited on.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "bills/bill_reader.h"
#include "bills/bill_texts.h"

class BillFilesTest final : public QObject {
    Q_OBJECT
private slots:
    void refusesAFileOverFiftyMegabytes();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void aFileSwappedForAPipeIsRefusedNotWaitedFor();
};

void BillFilesTest::refusesAFileOverFiftyMegabytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("x"), 1);
    QVERIFY(file.resize(50LL * 1024 * 1024 + 1));
    file.close();
    QCOMPARE(ReadBill(path).error, QStringLiteral("文件超过 50 MB，不是一份账单"));
    QVERIFY(file.resize(50LL * 1024 * 1024));
    QVERIFY(ReadBill(path).error != QStringLiteral("文件超过 50 MB，不是一份账单"));
}

void BillFilesTest::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "这是一个文件夹";
    QTest::newRow("named pipe without a writer") << "pipe"
                                                 << "不是普通文件";
    QTest::newRow("device that never ends") << "/dev/zero"
                                            << "不是普通文件";
}

void BillFilesTest::refusesWhatIsNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    // The reading runs aside; should it wait for the pipe's writer (the kernel shows where a
    // thread sleeps), that is noted and a writer comes and goes to let it finish.
    std::atomic<pid_t> readerThread = 0;
    std::atomic<bool> done = false;
    BillReading reading;
    std::thread reader([&] {
        readerThread = gettid();
        reading = ReadBill(name.startsWith(u'/') ? name : dir.filePath(name));
        done = true;
    });
    bool waited = false;
    while (!done) {
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(readerThread.load()));
        if (readerThread != 0 && wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner") {
            waited = true;
            if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
        }
        std::this_thread::yield();
    }
    reader.join();
    QVERIFY(!waited);
    QVERIFY(!reading.bill);
    QCOMPARE(reading.error, reason);
}

void BillFilesTest::aFileSwappedForAPipeIsRefusedNotWaitedFor()
{
    // Another program swaps the bill and a named pipe back and forth while the bill is read
    // again and again; now and then it opens the pipe for writing and closes it at once, which
    // frees a reader that waits on the pipe.
    QTemporaryDir dir;
    const QByteArray bill = QFile::encodeName(dir.filePath(QStringLiteral("bill.csv")));
    const QByteArray other = QFile::encodeName(dir.filePath(QStringLiteral("other")));
    QFile file(QString::fromUtf8(bill));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WeChatBill(WeChatRow(QStringLiteral("2023-01-01 10:00:00"), QStringLiteral("1.00"))));
    file.close();
    QCOMPARE(mkfifo(other.constData(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        for (unsigned i = 0; !done; ++i) {
            renameat2(AT_FDCWD, bill.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
            if (i % 64 == 0)
                for (const QByteArray& path : {bill, other})
                    if (const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                        ::close(fd);
        }
    });
    QStringList outcomes;
    for (int i = 0; i < 3000; ++i) {
        const BillReading reading = ReadBill(QString::fromUtf8(bill));
        const QString outcome = reading.bill ? QStringLiteral("read") : reading.error;
        if (!outcomes.contains(outcome))
            outcomes << outcome;
    }
    done = true;
    swapper.join();
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{QStringLiteral("read"), QStringLiteral("不是普通文件")}));
}

QTEST_GUILESS_MAIN(BillFilesTest)
#include "test_bill_files.moc"
