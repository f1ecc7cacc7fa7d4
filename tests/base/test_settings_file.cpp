#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "base/dialog_folders.h"
#include "support/file_helpers.h"

// The folders the file dialogs remember, kept in the base directory's settings.ini.
class SettingsFileTest final : public QObject {
    Q_OBJECT
private slots:
    void settingsFileThatIsNoSmallFile_data();
    void settingsFileThatIsNoSmallFile();

private:
    QTemporaryDir base_;
    QTemporaryDir outside_;
};

void SettingsFileTest::settingsFileThatIsNoSmallFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to the income ledger") << "ledger link";
    QTest::newRow("a link to a file outside the base directory") << "outside link";
    QTest::newRow("a FIFO") << "fifo";
}

// Whatever stands at settings.ini, choosing a folder leaves every other file as it was and
// puts a small settings file of its own in its place; reading it never waits.
void SettingsFileTest::settingsFileThatIsNoSmallFile()
{
    QFETCH(QString, kind);
    const QString settings = base_.filePath("settings.ini");
    QFile::remove(settings);
    QVERIFY(QDir(base_.path()).mkpath("data"));
    const QString ledger = base_.filePath("data/收入数据库.edb");
    const QString other = outside_.filePath("别的文件.txt");
    const QByteArray ledgerBytes("SQLite format 3\0 收入", 22);
    const QByteArray otherBytes("别人的文字\n");
    QVERIFY(WriteFileBytes(ledger, ledgerBytes));
    QVERIFY(WriteFileBytes(other, otherBytes));
    if (kind == u"ledger link")
        QVERIFY(QFile::link(ledger, settings));
    else if (kind == u"outside link")
        QVERIFY(QFile::link(other, settings));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);

    QCOMPARE(DialogFolder(FolderPurpose::Import, base_.path()).isEmpty(), false);
    RememberDialogFolder(FolderPurpose::Import, outside_.filePath("账单.csv"), base_.path());
    QCOMPARE(FileBytes(ledger), ledgerBytes);
    QCOMPARE(FileBytes(other), otherBytes);
    const QFileInfo written(settings);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QVERIFY(written.size() < 4096);
    QCOMPARE(DialogFolder(FolderPurpose::Import, base_.path()), outside_.path());
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "test_settings_file.moc"
