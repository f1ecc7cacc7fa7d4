/*
 * Checks that a base directory comes out complete and that laying it out again leaves the user's
 * files alone. Five of the tests look into a TempBaseDirectory, which is already laid out and
 * which the path functions lead to. The last one starts the setup program as a separate process,
 * gives it a path in raw bytes, changes into the new directory and uses the store from there. Its
 * helpers work on bytes through POSIX calls, because a QString cannot carry every file name. The
 * working directory belongs to the whole process, so that test has to put it back before it can
 * fail.
 */
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <dirent.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/base_paths.h"
#include "base/file_reading.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/temp_base.h"
#include "tools/base_directory.h"

class BaseDirectoryTest final : public QObject {
    Q_OBJECT
private slots:
    void laysOutTheFourFilesWithTheirLayouts();
    void startingCategories();
    void helpTextIsGbk();
    void familyPicturesAreJpeg();
    void neverOverwritesAFile();
    void aDirectoryNamedInAnyBytesWorks_data();
    void aDirectoryNamedInAnyBytesWorks();
};

namespace {

// Runs the real setup tool with one argument given as bytes, as a shell passes it; its exit status.
int RunSetup(const QByteArray& argument)
{
    const QByteArray program = QINGHE_SETUP_PROGRAM;
    // posix_spawn wants pointers to non-const characters but does not write through them. Both
    // byte arrays outlive the call, and the null pointer ends the list.
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
    pid_t child = 0;
    // No shell stands in between, so a name with a space arrives as one argument. The call returns
    // an error number instead of setting errno, hence the comparison with 0.
    if (posix_spawn(&child, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // WEXITSTATUS means something only after a normal exit; a child ended by a signal gives -1
    // here and cannot be taken for success.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// False for a missing path as well as for a directory or anything else that is not a regular file.
bool IsFile(const QByteArray& path)
{
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Entries of a directory, counted by the kernel: Qt leaves out names that are not UTF-8.
int EntryCount(const QByteArray& directory)
{
    // A directory that cannot be opened gives -1, which keeps it apart from an empty one, 0.
    DIR* dir = ::opendir(directory.constData());
    if (!dir)
        return -1;
    int count = 0;
    // The comparison adds 1 for a real entry and 0 for the two names that every directory holds.
    while (const dirent* entry = ::readdir(dir))
        count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    ::closedir(dir);
    return count;
}

// Removes a tree by its bytes, which Qt could not name.
void RemoveTree(const QByteArray& path)
{
    ::nftw(
        path.constData(), [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

} // namespace

void BaseDirectoryTest::laysOutTheFourFilesWithTheirLayouts()
{
    TempBaseDirectory base;
    QVERIFY(base.valid());
    RecordStore store;
    for (const LedgerKind kind : kLedgerKinds) {
        // One store goes through all four files in turn; FileLayout and RecordCount speak of the
        // file opened last.
        QVERIFY(store.Open(LedgerPath(kind)));
        QCOMPARE(store.FileLayout(), LedgerLayout(kind));
        QCOMPARE(store.RecordCount(), 0);
        QVERIFY(store.Open(CategoryPath(kind)));
        QCOMPARE(store.FileLayout(), CategoryLayout(kind));
    }
    // The names are spelled out, so that a change in the path functions shows here: existing data
    // would no longer be found under another name.
    QCOMPARE(LedgerPath(LedgerKind::Income), base.Path() + QStringLiteral("/data/收入数据库.edb"));
    QCOMPARE(CategoryPath(LedgerKind::Expense), base.Path() + QStringLiteral("/data/支出项.edb"));
}

void BaseDirectoryTest::startingCategories()
{
    TempBaseDirectory base;
    const QStringList income = ReadCategories(LedgerKind::Income);
    const QStringList expense = ReadCategories(LedgerKind::Expense);
    // value(0) gives an empty text for an empty list, so a missing category fails the comparison
    // instead of stopping the program.
    QCOMPARE(income.value(0), QStringLiteral("工资"));
    QVERIFY(expense.size() >= 10);
    for (const QString& text : income + expense)
        QVERIFY(!text.isEmpty() && text == text.trimmed());
}

void BaseDirectoryTest::helpTextIsGbk()
{
    TempBaseDirectory base;
    const QByteArray bytes = ReadWholeFile(base.File(QStringLiteral("sysdata/help.txt")));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QString::fromUtf8(bytes).contains(QChar(0xFFFD))); // not UTF-8
    const QString text = DecodeGbk(bytes);
    QVERIFY(!text.contains(QChar(0xFFFD)));
    for (const char* page : {"首页", "收入", "支出", "统计", "关于", "帮助", "设置", "退出"})
        QVERIFY2(text.contains(QString::fromUtf8(page)), page);
    // What the program does today: amounts with fractions, the keyboard, undo, import, find,
    // export, backups and restore.
    for (const char* topic : {"49.75", "Ctrl+N", "Ctrl+Enter", "Esc", "Delete", "F1", "Ctrl+Q", "Ctrl+Z",
                              "Ctrl+Shift+Z", "撤销：删除 本次进帐:300", "导入账单…", "查找记录…", "导出记录…",
                              "备份数据…", "恢复数据…", "恢复前"})
        QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
    // Whole numbers are not the only amounts allowed, as the 49.75 asked for above shows, so the
    // help must not say they are.
    QVERIFY(!text.contains(QStringLiteral("只能输入整数")));
}

void BaseDirectoryTest::familyPicturesAreJpeg()
{
    TempBaseDirectory base;
    for (const QString& person : Persons()) {
        const QByteArray bytes = ReadWholeFile(base.File(QStringLiteral("sysdata/") + person + QStringLiteral(".jpg")));
        // A JPEG begins with these two bytes. Looking at them catches a picture of another format
        // under this name, whatever the decoder would make of it.
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QImage picture;
        QVERIFY(picture.loadFromData(bytes, "JPG"));
        QVERIFY(picture.width() >= 96 && picture.width() == picture.height());
    }
}

void BaseDirectoryTest::neverOverwritesAFile()
{
    TempBaseDirectory base;
    // Both files are changed before the second layout, one through the store and one as plain
    // bytes, so both kinds of file are covered.
    WriteCategories(LedgerKind::Income, {QStringLiteral("只有这一项")});
    QFile help(base.File(QStringLiteral("sysdata/help.txt")));
    QVERIFY(help.open(QIODevice::WriteOnly | QIODevice::Truncate));
    help.write("mine");
    help.close();
    // Finding everything in place already counts as success.
    QVERIFY(LayOutBaseDirectory(base.Path()));
    QCOMPARE(ReadCategories(LedgerKind::Income), QStringList{QStringLiteral("只有这一项")});
    QCOMPARE(ReadWholeFile(help.fileName()), QByteArray("mine"));
}

void BaseDirectoryTest::aDirectoryNamedInAnyBytesWorks_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("GBK") << QByteArray("\xc7\xe0\xba\xcc\xd5\xcb\xb1\xbe"); // 青禾账本
    QTest::newRow("UTF-8") << QByteArray("青禾 账本");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9");
    // Neither of the two directories exists beforehand, so the setup has to make the parent as
    // well.
    QTest::newRow("GBK below a GBK parent") << QByteArray("\xbc\xd2/\xd5\xcb\xb1\xbe"); // 家/账本
}

void BaseDirectoryTest::aDirectoryNamedInAnyBytesWorks()
{
    QFETCH(QByteArray, name);
    // Declared before the guard and so destroyed after it: the tree is already removed by its
    // bytes when this object cleans up.
    QTemporaryDir parent;
    const QByteArray base = QFile::encodeName(parent.path()) + '/' + name;
    // QTemporaryDir cannot remove what it cannot name.
    const auto removeBase = qScopeGuard([&] { RemoveTree(QFile::encodeName(parent.path())); });
    QCOMPARE(RunSetup(base), 0);
    // The directory has exactly the bytes given, and nothing else was made beside it.
    const QByteArray ledger = base + "/data/" + QFile::encodeName(QStringLiteral("收入数据库.edb"));
    QVERIFY(IsFile(ledger));
    QVERIFY(IsFile(base + "/sysdata/help.txt"));
    // One entry also in the row with two levels, since only the upper directory lies directly in
    // the parent.
    QCOMPARE(EntryCount(QFile::encodeName(parent.path())), 1);

    // The program, started inside it, finds its files there.
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
    // The way back is held as an open descriptor, so returning does not depend on any path.
    QVERIFY(previous >= 0);
    QCOMPARE(::chdir(base.constData()), 0);
    RecordStore store;
    // From here to fchdir the results are only collected. QVERIFY returns at once when it fails,
    // and the tests after it would then run in the wrong directory.
    const bool opened = bool(OpenAlone(store, LedgerPath(LedgerKind::Income)));
    const bool appended = opened && store.Append(Record(250, QDate(2008, 3, 5)).Values());
    store.CloseAll();
    // The store was closed first, so the count comes from the file opened anew and shows that the
    // record reached it.
    const bool reopened = OpenAlone(store, LedgerPath(LedgerKind::Income)) && store.RecordCount() == 1;
    store.CloseAll();
    const QString help = ReadGbkTextFile(SysdataPath(QStringLiteral("help.txt")));
    QCOMPARE(::fchdir(previous), 0);
    ::close(previous);
    QVERIFY(opened);
    QVERIFY(appended);
    QVERIFY(reopened);
    QVERIFY(help.contains(QStringLiteral("帮助")));
}

QTEST_MAIN(BaseDirectoryTest)
#include "test_base_directory.moc"
