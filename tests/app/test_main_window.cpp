/*
 * Checks the main window just after opening: its title, button row, pages, family pictures, fonts
 * and Alt shortcuts. Each test makes its own WindowFixture and then calls Open, so a test that
 * needs different files on disk changes them between these two steps, as the picture test does.
 * Controls are found by object name, and several tests end by checking that no dialog appeared.
 */
#include <QFile>
#include <QFontInfo>
#include <QStackedWidget>
#include <QTest>

#include "support/window_fixture.h"

class MainWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheHomePageWithItsFixedControls();
    void familyPictures_data();
    void familyPictures();
    void pageButtonsShowTheirPages_data();
    void pageButtonsShowTheirPages();
    void fontsAreMapped();
    void altShortcutsPressThePageButtons();
};

void MainWindowTest::opensOnTheHomePageWithItsFixedControls()
{
    WindowFixture fixture;
    MainWindow& window = fixture.Open();
    QCOMPARE(window.windowTitle(), QStringLiteral("青禾账本"));
    QCOMPARE(window.CurrentPage(), 0);
    QVERIFY(!window.windowIcon().isNull());
    // Listed from left to right as on screen, because the loop works out each position from the
    // one before.
    const QList<std::pair<QString, QString>> buttons{{"按钮17", "首页"}, {"按钮1", "收入"}, {"按钮2", "支出"},
                                                     {"按钮3", "统计"},  {"按钮4", "关于"}, {"按钮9", "帮助"},
                                                     {"按钮15", "设置"}, {"按钮10", "退出"}};
    int left = 120;
    for (const auto& [name, caption] : buttons) {
        QCOMPARE(fixture.Text(name), caption);
        QCOMPARE(fixture.Find<QWidget>(name)->geometry(), QRect(left, 8, 60, 30));
        // A step of 68 leaves 8 pixels between buttons 60 wide; the step after 按钮15 is 74, which
        // sets the exit button further apart. The left edges are 120, 188, 256, 324, 392, 460, 528
        // and 602.
        left += name == u"按钮15" ? 74 : 68;
    }
    QCOMPARE(fixture.Find<QWidget>("选择夹1")->geometry(), QRect(123, 51, 536, 352));
    QCOMPARE(fixture.Find<QStackedWidget>("选择夹1")->count(), 10);
    QCOMPARE(fixture.Text("透明标签2"), QStringLiteral("妈妈"));
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
}

void MainWindowTest::familyPictures_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("only 妈妈") << QStringList{"妈妈"};
    QTest::newRow("all") << QStringList{"爸爸", "妈妈", "乖乖"};
}

void MainWindowTest::familyPictures()
{
    QFETCH(QStringList, present);
    WindowFixture fixture;
    // Pictures are removed before Open, so the window finds them missing when it starts.
    // QFile::remove fails on an absent file, so this also shows that the fixture had supplied the
    // picture.
    for (const QString& person : Persons())
        if (!present.contains(person))
            QVERIFY(QFile::remove(fixture.Base().File("sysdata/" + person + ".jpg")));
    fixture.Open();
    // The control names count from 1 and Persons() from 0. The name label must be filled in even
    // where the picture is missing.
    for (int i = 0; i < 3; ++i) {
        const QLabel* box = fixture.Find<QLabel>(QStringLiteral("图片框%1").arg(i + 1));
        QCOMPARE(!box->pixmap().isNull(), present.contains(Persons()[i]));
        QCOMPARE(fixture.Text(QStringLiteral("透明标签%1").arg(i + 1)), Persons()[i]);
    }
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
}

void MainWindowTest::pageButtonsShowTheirPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    // Pages 4, 5 and 9 of the ten have no row here.
    QTest::newRow("收入") << "按钮1" << 1;
    QTest::newRow("支出") << "按钮2" << 2;
    QTest::newRow("统计") << "按钮3" << 3;
    QTest::newRow("关于") << "按钮4" << 6;
    QTest::newRow("帮助") << "按钮9" << 7;
    QTest::newRow("设置") << "按钮15" << 8;
    QTest::newRow("首页") << "按钮17" << 0;
}

void MainWindowTest::pageButtonsShowTheirPages()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    WindowFixture fixture;
    fixture.Open();
    // Leaves the home page first; otherwise the row for 首页 would pass without its button doing
    // anything, as the window opens on page 0. The row for 支出 presses the same button twice and
    // must stay on page 2.
    fixture.Click("按钮2");
    fixture.Click(button);
    QCOMPARE(fixture.Window().CurrentPage(), page);
    QVERIFY(fixture.Dialogs().Boxes().isEmpty());
}

void MainWindowTest::fontsAreMapped()
{
    WindowFixture fixture;
    fixture.Open();
    // QFontInfo reports the font that was really matched, while QFont only repeats the family
    // asked for. The test therefore needs these fonts installed on the machine.
    const QFontInfo song(fixture.Find<QLabel>("透明标签1")->font());
    QVERIFY2(song.family().startsWith("AR PL UMing"), qPrintable(song.family()));
    QCOMPARE(song.pixelSize(), 16);
    const QFontInfo kai(fixture.Find<QLabel>("透明标签29")->font());
    QVERIFY2(kai.family().startsWith("AR PL UKai"), qPrintable(kai.family()));
    const QFontInfo hei(fixture.Find<QLabel>("盈余")->font());
    QVERIFY2(hei.family().startsWith("WenQuanYi Zen Hei"), qPrintable(hei.family()));
}

void MainWindowTest::altShortcutsPressThePageButtons()
{
    WindowFixture fixture;
    MainWindow& window = fixture.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The digit is the button's place in the row, counted from 1: Alt+4 presses 统计, which shows
    // page 3, and Alt+7 presses 设置, which shows page 8.
    QTest::keyClick(&window, Qt::Key_4, Qt::AltModifier);
    QCOMPARE(window.CurrentPage(), 3);
    QTest::keyClick(&window, Qt::Key_7, Qt::AltModifier);
    QCOMPARE(window.CurrentPage(), 8);
    // The shortcut must leave no mark in the button's caption.
    QCOMPARE(fixture.Text("按钮3"), QStringLiteral("统计"));
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
