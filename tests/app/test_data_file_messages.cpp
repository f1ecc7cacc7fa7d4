// A data file that cannot serve is named, with the reason, in the main window's status line,
// once, while the pages keep their own messages.

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>

#include <sys/stat.h>

#include "support/page_texts.h"
#include "support/window_fixture.h"

namespace {

enum class Spoil { Fifo, Folder, Empty };

// Puts something unusable in the place of an existing file. The file must be there already: remove
// fails on a missing path and the function returns false.
bool SpoilFile(const QString& path, Spoil spoil)
{
    if (!QFile::remove(path))
        return false;
    switch (spoil) {
    case Spoil::Fifo:
        // The FIFO has no writer, so code that simply opened it for reading would block; a wrong
        // approach in the program may show as a hanging test.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Spoil::Folder:
        return QDir().mkdir(path);
    case Spoil::Empty: {
        QFile file(path);
        // Opening for writing is enough to create the file, which stays at zero bytes when it is
        // closed on return.
        return file.open(QIODevice::WriteOnly);
    }
    }
    return false;
}

} // namespace

// Lets Spoil serve as a test data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Spoil)

class DataFileMessagesTest final : public QObject {
    Q_OBJECT
private slots:
    void statusLineNamesTheFileAndWhy_data();
    void statusLineNamesTheFileAndWhy();
    void soundFilesLeaveTheStatusLineEmpty();
};

void DataFileMessagesTest::statusLineNamesTheFileAndWhy_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");
    // Each reason is a word that only has to occur somewhere in the status text, not the whole
    // message.
    QTest::newRow("a FIFO") << Spoil::Fifo << "命名管道";
    QTest::newRow("a folder") << Spoil::Folder << "文件夹";
    QTest::newRow("an empty file") << Spoil::Empty << "空文件";
}

void DataFileMessagesTest::statusLineNamesTheFileAndWhy()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, reason);
    WindowFixture f;
    QVERIFY(SpoilFile(LedgerPath(LedgerKind::Income), spoil));
    f.Open();
    auto* status = f.Find<QLabel>("数据文件状态");
    const QString expected = QStringLiteral("data/收入数据库.edb ");
    QVERIFY2(status->text().startsWith(expected) && status->text().contains(reason), qPrintable(status->text()));
    QVERIFY(status->isVisible());
    auto* menuBar = f.Window().findChild<QMenuBar*>();
    // The whole text is drawn inside the menu bar's place in the window.
    const QRect onBar(status->mapTo(&f.Window(), QPoint(0, 0)) - menuBar->pos(),
                      QSize(status->fontMetrics().horizontalAdvance(status->text()), status->height()));
    QVERIFY2(menuBar->rect().contains(onBar), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                             .arg(onBar.x())
                                                             .arg(onBar.y())
                                                             .arg(onBar.width())
                                                             .arg(onBar.height())
                                                             .arg(menuBar->width())
                                                             .arg(menuBar->height())));
    // An add on its page fails with the page's own message; the status line still says it once.
    f.Click("按钮1");
    f.Click("按钮5");
    f.Type("进帐框", "100");
    f.Click("按钮5");
    QVERIFY(!f.Dialogs().Texts().isEmpty());
    QCOMPARE(status->text().count(QStringLiteral("收入数据库.edb")), 1);
    QVERIFY(status->text().contains(reason));
    // Mended, the line clears by itself.
    if (spoil == Spoil::Folder)
        QVERIFY(QDir().rmdir(LedgerPath(LedgerKind::Income)));
    else
        QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    WriteLedger(LedgerKind::Income, {});
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString(), 5000);
}

// The counterpart to the spoiled files: with a readable ledger holding one record, neither the
// status line nor the dialogs may report anything.
void DataFileMessagesTest::soundFilesLeaveTheStatusLineEmpty()
{
    WindowFixture f;
    WriteLedger(LedgerKind::Income, {Record(5, QDate(2026, 1, 1))});
    f.Open();
    QCOMPARE(f.Find<QLabel>("数据文件状态")->text(), QString());
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

QTEST_MAIN(DataFileMessagesTest)
#include "test_data_file_messages.moc"
