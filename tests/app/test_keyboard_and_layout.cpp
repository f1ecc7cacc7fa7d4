/*
 * Opens the real main window and checks that captions fit their controls and that Tab walks the
 * ledger pages in a fixed order, then checks what Enter answers in a message box. The first two
 * checks reach the controls by object name through WindowFixture; the message box check needs no
 * window and shows its box directly. Tests with a _data slot run once for each row of that table,
 * and each run builds its own fixture or dialogs.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "screen/wrap_button.h"
#include "support/window_fixture.h"

class KeyboardAndLayoutTest final : public QObject {
    Q_OBJECT
private slots:
    void noCaptionIsClipped();
    void tabOrderOfTheLedgerPages_data();
    void tabOrderOfTheLedgerPages();
    void enterAnswersTheDefaultButton_data();
    void enterAnswersTheDefaultButton();
};

void KeyboardAndLayoutTest::noCaptionIsClipped()
{
    // Qt scales every place and font alike, so what fits at scale 1 fits at any scale.
    WindowFixture f;
    MainWindow& window = f.Open();
    auto* pages = f.Find<QStackedWidget>("选择夹1");
    // Each page is made current in turn because isVisibleTo(&window) is false for controls on the
    // hidden pages of the stack. Controls outside the stack are simply measured again.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        for (QLabel* label : window.findChildren<QLabel*>()) {
            // Markup would be measured with its tags, and a wrapping label may break its line
            // instead of clipping it, so neither is compared with the width.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText || label->text().contains(u'<') ||
                label->wordWrap() || !label->isVisibleTo(&window))
                continue;
            const QString firstLine = label->text().split(QStringLiteral("\r\n")).first();
            const int needed = label->fontMetrics().horizontalAdvance(firstLine);
            QVERIFY2(needed <= label->contentsRect().width(), qPrintable(label->objectName() + u' ' + firstLine));
        }
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (qobject_cast<WrapButton*>(button) || !button->isVisibleTo(&window))
                continue;
            // A caption must leave 8 pixels of the button's width free: on a button 60 wide, a
            // caption of 52 passes and one of 53 fails.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->objectName()));
        }
    }
}

void KeyboardAndLayoutTest::tabOrderOfTheLedgerPages_data()
{
    QTest::addColumn<QString>("pageButton");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("income") << "按钮1"
                            << QStringList{"进帐框", "进帐时间", "进帐人", "进帐项", "进帐备注框", "按钮5", "按钮8"};
    QTest::newRow("expense: person and category take no Tab")
        << "按钮2" << QStringList{"支出框", "支出时间", "支出备注框", "按钮11"};
}

void KeyboardAndLayoutTest::tabOrderOfTheLedgerPages()
{
    QFETCH(QString, pageButton);
    QFETCH(QStringList, order);
    WindowFixture f;
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f.Click(pageButton);
    f.Find<QWidget>(order.first())->setFocus();
    // The editable boxes hand the focus to their inner line edit; name the box itself.
    const auto focusedBox = [] {
        QWidget* focus = QApplication::focusWidget();
        // The climb ends with null when nothing has the focus or no ancestor has a name; the empty
        // string returned then matches no expected name.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        return focus ? focus->objectName() : QString();
    };
    // The focus starts on order[0], so checking begins at 1, and each box is the starting point
    // for the next. A control that still holds the focus after three Tabs fails the comparison.
    for (int i = 1; i < order.size(); ++i) {
        // Tab first walks the year, month and day of the date box, then leaves it.
        for (int step = 0; step < 3 && focusedBox() == order[i - 1]; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedBox(), order[i]);
    }
}

void KeyboardAndLayoutTest::enterAnswersTheDefaultButton_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("question") << int(MessageButtons::YesNo) << int(MessageAnswer::Yes);
    QTest::newRow("question whose Yes destroys") << int(MessageButtons::YesNoDefaultNo) << int(MessageAnswer::No);
    QTest::newRow("notice") << int(MessageButtons::Ok) << int(MessageAnswer::Ok);
}

void KeyboardAndLayoutTest::enterAnswersTheDefaultButton()
{
    QFETCH(int, buttons);
    QFETCH(int, answer);
    MessageBoxDialogs dialogs;
    // The starting value differs from PlainText, so the last check fails if the timer's function
    // never read the box.
    Qt::TextFormat format = Qt::AutoText;
    // Show does not return until the box is answered, so the key press is queued beforehand and
    // runs inside the box's event loop. The format is read before the key, while the box is still
    // open.
    QTimer::singleShot(50, [&format] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        format = box->textFormat();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(int(dialogs.Show(QStringLiteral("是否删除＜<b>工资</b> ＞?"), QStringLiteral("提示"),
                              MessageIcon::Question, MessageButtons(buttons))),
             answer);
    QCOMPARE(format, Qt::PlainText); // a category like <b>工资</b> shows as typed
}

QTEST_MAIN(KeyboardAndLayoutTest)
#include "test_keyboard_and_layout.moc"
