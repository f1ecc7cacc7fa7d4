#include <QFile>
#include <QMovie>
#include <QTest>
#include <QTextEdit>

#include "base/file_reading.h"
#include "support/drawn_image.h"
#include "support/window_fixture.h"

namespace {

// Replaces the whole file with the text in GBK, the encoding the help page is expected to read. A
// failed open marks the test as failed but returns only from this helper.
void WriteHelp(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(EncodeGbk(text));
}

} // namespace

class HelpAboutExitTest final : public QObject {
    Q_OBJECT
private slots:
    void helpReadsTheFileAfreshEachTime();
    void laidOutHelpExplainsEveryPage();
    void helpLinesDoNotTouch();
    void aboutShowsTheLogoNameVersionAndLinks();
    void exitClosesEveryFile();
};

void HelpAboutExitTest::helpReadsTheFileAfreshEachTime()
{
    WindowFixture f;
    const QString help = f.Base().File("sysdata/help.txt");
    WriteHelp(help, QStringLiteral("第一版\r\n第二行"));
    f.Open();
    QCOMPARE(f.Text("编辑框1"), QString());
    f.Click("按钮9");
    QCOMPARE(f.Window().CurrentPage(), 7);
    QCOMPARE(f.Text("编辑框1"), QStringLiteral("第一版\n第二行"));
    QVERIFY(f.Find<QTextEdit>("编辑框1")->isReadOnly());
    WriteHelp(help, QStringLiteral("第二版"));
    f.Click("按钮9");
    QCOMPARE(f.Text("编辑框1"), QStringLiteral("第二版"));
    WriteHelp(help, QString());
    f.Click("按钮9");
    QCOMPARE(f.Text("编辑框1"), QString());
    WriteHelp(help, QStringLiteral("又有了"));
    f.Click("按钮9");
    QVERIFY(QFile::remove(help));
    f.Click("按钮9");
    QCOMPARE(f.Text("编辑框1"), QString());
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

void HelpAboutExitTest::laidOutHelpExplainsEveryPage()
{
    WindowFixture f;
    f.Open();
    f.Click("按钮9");
    const QString text = f.Text("编辑框1");
    for (const char* page : {"首页", "收入", "支出", "统计", "关于", "帮助", "设置", "退出", "保存添加"})
        QVERIFY2(text.contains(QString::fromUtf8(page)), page);
    // The windows of the menus have their sections, and so do the keys to every box.
    for (const char* part :
         {"预算", "Ctrl+B", "结转", "沿用上月预算", "周期记账", "到期", "Alt+P", "Alt+C", "Esc 或 Ctrl+W",
          "手机记账…", "启动服务", "家庭证书", "添加手机", "配对码", "家庭服务器…", "测试连接", "家庭服务器未连接：只能查看"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
}

// The help's lines are drawn apart: between two lines of text lie rows without ink.
void HelpAboutExitTest::helpLinesDoNotTouch()
{
    WindowFixture f;
    f.Open();
    f.Click("按钮9");
    auto* box = f.Find<QTextEdit>("编辑框1");
    const QImage image = Drawn(box->viewport());
    const QRect area = image.rect().adjusted(4, 2, -4, -2);
    // Each row of pixels: whether it holds ink.
    QList<bool> inked;
    for (int y = area.top(); y <= area.bottom(); ++y)
        inked << (InkPixels(image, QRect(area.left(), y, area.width(), 1)) > 0);
    // Runs of inked rows are the lines; the gaps between them are at least 4 rows.
    QList<int> gaps;
    int run = 0;
    bool seenInk = false;
    for (const bool row : inked) {
        if (row) {
            if (seenInk && run > 0)
                gaps << run;
            seenInk = true;
            run = 0;
        } else {
            ++run;
        }
    }
    QVERIFY2(gaps.size() >= 8, qPrintable(QString::number(gaps.size())));
    for (const int gap : gaps)
        QVERIFY2(gap >= 4, qPrintable(QStringLiteral("a gap of %1 rows").arg(gap)));
}

void HelpAboutExitTest::aboutShowsTheLogoNameVersionAndLinks()
{
    WindowFixture f;
    f.Open();
    f.Click("按钮4");
    QCOMPARE(f.Window().CurrentPage(), 6);
    QMovie* logo = f.Find<QLabel>("图片框5")->movie();
    // Checks the pointer before the validity, so a label without a movie fails here instead of
    // crashing in the lines below.
    QVERIFY(logo && logo->isValid());
    QCOMPARE(logo->frameCount(), 24);
    QCOMPARE(logo->frameRect().size(), QSize(300, 60));
    QCOMPARE(logo->state(), QMovie::Running);
    QCOMPARE(f.Text("透明标签29"), QStringLiteral("青禾账本"));
    QLabel* name = f.Find<QLabel>("透明标签29");
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(128, 224, 0));
    QVERIFY(name->font().bold());
    QCOMPARE(name->font().pixelSize(), 56);
    QCOMPARE(f.Text("透明标签19"), QStringLiteral("版本：1.12.26"));
    QCOMPARE(f.Text("透明标签33"), QStringLiteral("客服ＱＱ："));
    const QString site = f.Text("简单超文本框1");
    const QString mail = f.Text("简单超文本框2");
    const QString chat = f.Text("简单超文本框3");
    QVERIFY(site.contains("href=\"https://www.example.com/"));
    QVERIFY(mail.contains("href=\"mailto:support@example.com\">support@example.com</a>"));
    // The label holds HTML, so the ampersands between the link's parameters are expected in their
    // escaped form.
    QVERIFY(chat.contains("href=\"tencent://message/?uin=10000&amp;Site=example.com&amp;Menu=yes\""));
    QVERIFY(chat.contains("即时交谈") && chat.contains("src=\":/"));
    // With this property set, the label opens a clicked link itself and emits no linkActivated
    // signal.
    for (const char* link : {"简单超文本框1", "简单超文本框2", "简单超文本框3"})
        QVERIFY(f.Find<QLabel>(link)->openExternalLinks());
}

void HelpAboutExitTest::exitClosesEveryFile()
{
    WindowFixture f;
    f.Open();
    f.Click("按钮1");
    // Makes sure there is something to close; otherwise the check after the exit would pass on a
    // store that was never open.
    QVERIFY(f.Store().IsOpen());
    bool exited = false;
    // Listening has to start before the click, since the test expects the signal to have come by
    // the time Click returns.
    QObject::connect(&f.Window(), &MainWindow::exitRequested, [&] { exited = true; });
    f.Click("按钮10");
    QVERIFY(exited);
    QVERIFY(!f.Store().IsOpen());
    QVERIFY(f.Dialogs().Boxes().isEmpty());
}

QTEST_MAIN(HelpAboutExitTest)
#include "test_help_about_exit.moc"
