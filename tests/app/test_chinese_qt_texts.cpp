#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "screen/dialogs.h"
#include "base/qt_translations.h"
#include "support/window_fixture.h"

namespace {
const QString kScreenshots = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
} // namespace

// Qt's own texts, read from real message boxes, a file dialog and the calendar, after the
// translations are installed as the program installs them at start.
class ChineseQtTextsTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void fileDialogAndCalendar();
};

// A failure in initTestCase makes Qt Test skip the remaining test functions, so they never run
// against untranslated texts.
void ChineseQtTextsTest::initTestCase() { QVERIFY(InstallQtTranslations(*QCoreApplication::instance())); }

void ChineseQtTextsTest::messageBoxButtons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("defaultText");
    // The enums travel as int, which Qt Test can store without a metatype declaration; the test
    // casts them back.
    QTest::addColumn<int>("enterAnswers");
    QTest::newRow("question") << int(MessageButtons::YesNo) << QStringList{"是", "否"} << "是"
                              << int(MessageAnswer::Yes);
    // Same two buttons as the row above, but Enter must answer No.
    QTest::newRow("question whose Yes destroys")
        << int(MessageButtons::YesNoDefaultNo) << QStringList{"是", "否"} << "否" << int(MessageAnswer::No);
    QTest::newRow("notice") << int(MessageButtons::Ok) << QStringList{"确定"} << "确定" << int(MessageAnswer::Ok);
}

void ChineseQtTextsTest::messageBoxButtons()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, texts);
    QFETCH(QString, defaultText);
    QFETCH(int, enterAnswers);
    MessageBoxDialogs dialogs;
    QStringList shown;
    QString shownDefault;
    // Show blocks until the box is closed, so the timer has to be started first. Its function then
    // runs inside the box's own event loop and can reach the box as the active modal widget.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Removes the keyboard shortcut marks, which come in two forms: "是(&Y)" becomes "是" and
        // "&OK" becomes "OK".
        for (QAbstractButton* button : box->buttons())
            shown << button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        shownDefault = box->defaultButton()->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        // For the README: a question as the user sees it.
        if (MessageButtons(buttons) == MessageButtons::YesNoDefaultNo && QDir().mkpath(kScreenshots))
            box->grab().save(kScreenshots + QStringLiteral("/message-box.png"));
        // Enter presses the default button and closes the box, which lets Show return with the
        // answer compared below.
        QTest::keyClick(box, Qt::Key_Return);
    });
    const MessageAnswer answer = dialogs.Show(QStringLiteral("是否删除＜餐饮 ＞?"), QStringLiteral("提示"),
                                              MessageIcon::Question, MessageButtons(buttons));
    // The order of the buttons depends on the platform's style, so both lists are sorted; which
    // button is the default is compared separately.
    std::sort(shown.begin(), shown.end());
    std::sort(texts.begin(), texts.end());
    QCOMPARE(shown, texts);
    QCOMPARE(shownDefault, defaultText);
    QCOMPARE(int(answer), enterAnswers);
}

void ChineseQtTextsTest::fileDialogAndCalendar()
{
    QFileDialog dialog(nullptr, QStringLiteral("导入账单"));
    // A native dialog has no Qt child widgets, and the search for the button box would find
    // nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    // The calendar of a ledger page's date box names the month in Chinese.
    WindowFixture f(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    f.Open();
    auto* dateBox = f.Find<QDateEdit>("进帐时间");
    // The month button is found by the object name that QCalendarWidget gives it internally. The
    // fixture's clock stands at 20 December 2026, hence the month expected below.
    auto* month = dateBox->calendarWidget()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("十二月"));
}

QTEST_MAIN(ChineseQtTextsTest)
#include "test_chinese_qt_texts.moc"
