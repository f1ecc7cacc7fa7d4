/*
 * Checks that FinishInterruptedRestore refuses to go on when the journal, a waiting copy or the
 * lock is not usable, and that the refusal changes nothing on disk. Each data row names one fault
 * and a fragment of the message it must bring. The test first builds the sound state of a
 * half-done restore, spoils one thing in it, takes a snapshot of the tree and then calls the
 * function. The snapshot has to come after the spoiling, so that a later difference can only come
 * from the call.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include "backup/restore_journal.h"
#include "store/data_file_list.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

// The data files the base directory holds, in the order of the list.
QStringList PresentDataFiles(const QString& base)
{
    QStringList names;
    for (const DataFile& file : DataFiles())
        if (QFileInfo::exists(DataFolderOf(base) + u'/' + file.name))
            names << file.name;
    return names;
}

// The first line and each name are closed by lineEnd, the last name too, so a sound journal ends
// in a line end.
QByteArray JournalText(const QStringList& names, const QByteArray& firstLine, const char* lineEnd)
{
    QByteArray text = firstLine + lineEnd;
    for (const QString& name : names)
        text += name.toUtf8() + lineEnd;
    return text;
}

// Every entry under the folder: a file by its bytes, a link by its target, anything else by its
// kind, so that a FIFO or a link to a device is never read.
std::map<QString, QByteArray> Entries(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    // Dot names such as the journal's count as hidden, and FIFOs and broken links are listed only
    // with System. Without FollowSymlinks the iterator does not go down into linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link test comes first because isDir() and isFile() look at the target: a link to a
        // file would otherwise be stored as that file's bytes.
        entries[QDir(folder).relativeFilePath(info.filePath())] = info.isSymLink()
                                                                      ? "link to " + info.symLinkTarget().toUtf8()
                                                                  : info.isDir()  ? QByteArray("folder")
                                                                  : info.isFile() ? FileBytes(info.filePath())
                                                                                  : QByteArray("special");
    }
    return entries;
}

} // namespace

// A restore cut short between its renames, and a journal, copy or lock that is not what this
// program leaves: the next start says so and moves nothing.
class RestoreJournalTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }
    void journalThatCannotBeFinishedSafely_data();
    void journalThatCannotBeFinishedSafely();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void RestoreJournalTest::journalThatCannotBeFinishedSafely_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("another version's first line") << "version"
                                                  << "无法读取";
    QTest::newRow("a damaged first byte") << "first byte"
                                          << "无法读取";
    QTest::newRow("CRLF line ends") << "crlf"
                                    << "无法读取";
    QTest::newRow("cut short") << "cut"
                               << "无法读取";
    QTest::newRow("a FIFO journal") << "fifo"
                                    << "无法读取";
    QTest::newRow("a journal linked to /dev/zero") << "zero"
                                                   << "无法读取";
    QTest::newRow("a copy that is a link") << "copy link"
                                           << "的恢复副本";
    QTest::newRow("a copy that is a text file") << "copy text"
                                                << "的恢复副本";
    QTest::newRow("a lock that is a folder") << "lock folder"
                                             << "不是普通文件";
}

void RestoreJournalTest::journalThatCannotBeFinishedSafely()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    const QString data = DataFolderOf(base_->Path());
    const QStringList names = PresentDataFiles(base_->Path());
    // The copies start at index 2 and names[2] is spoilt below, so there have to be files beyond
    // the first two.
    QVERIFY(names.size() >= 4);
    // Cut at its second rename: the first two files are in place, the others wait as copies.
    for (const QString& name : names.mid(2))
        QVERIFY(QFile::copy(data + u'/' + name, RestoringCopyOf(base_->Path(), name)));
    const QString journal = data + QStringLiteral("/.正在恢复");
    const QByteArray firstLine = QByteArrayLiteral("青禾账本恢复日志 1");
    QByteArray text = JournalText(names, firstLine, "\n");
    // The copy and lock rows keep the sound text, so there the journal itself gives no reason to
    // refuse. The cut takes the last newline and the three bytes before it.
    if (fault == u"version")
        text = JournalText(names, QByteArrayLiteral("青禾账本恢复日志 2"), "\n");
    else if (fault == u"first byte")
        text[0] = 'X';
    else if (fault == u"crlf")
        text = JournalText(names, firstLine, "\r\n");
    else if (fault == u"cut")
        text.chop(4);
    // Reading a FIFO without a writer blocks and /dev/zero never ends, so code that read either to
    // its end would hang here instead of failing.
    if (fault == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    else if (fault == u"zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), journal));
    else
        QVERIFY(WriteFileBytes(journal, text));
    const QString copy = RestoringCopyOf(base_->Path(), names[2]);
    const QString outside = base_->File(QStringLiteral("别处的账本.edb"));
    // The good copy is moved away and linked back, so its bytes are still sound and being a link
    // is the only fault.
    if (fault == u"copy link") {
        QVERIFY(QFile::rename(copy, outside));
        QVERIFY(QFile::link(outside, copy));
    } else if (fault == u"copy text") {
        QVERIFY(WriteFileBytes(copy, "不是账本\n"));
    } else if (fault == u"lock folder") {
        QVERIFY(QDir(data).mkdir(QStringLiteral(".正在恢复.lock")));
    }
    const auto before = Entries(base_->Path());

    const Outcome<> finished = FinishInterruptedRestore(base_->Path());
    QVERIFY(!finished);
    QVERIFY2(finished.Reason().contains(said), qPrintable(finished.Reason()));
    QVERIFY2(finished.Reason().contains(QStringLiteral("所有文件都留在原处")), qPrintable(finished.Reason()));
    QVERIFY(Entries(base_->Path()) == before);
    // exists() follows a link and is false when the target is gone, so isSymLink() is asked as
    // well.
    QVERIFY(QFileInfo(copy).exists() || QFileInfo(copy).isSymLink());
}

QTEST_GUILESS_MAIN(RestoreJournalTest)
#include "test_restore_journal.moc"
