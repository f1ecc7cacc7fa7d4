/*
 * Lets a test work the main window as a user would: controls are looked up by name through Find,
 * read by their text, and driven by simulated mouse and keyboard events. Open has to come first,
 * since Find searches the window it creates.
 */
#include "support/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "screen/fonts.h"

WindowFixture::WindowFixture(QDateTime now) : now_(std::move(now)) { SetUpProgramFonts(); }

MainWindow& WindowFixture::Open()
{
    // The lambda reads now_ at each call, so SetNow also reaches a window already open.
    window_ = std::make_unique<MainWindow>(store_, dialogs_, [this] { return now_; });
    window_->show();
    return *window_;
}

QString WindowFixture::Text(const QString& name) const
{
    QWidget* widget = Find<QWidget>(name);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->toPlainText();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return text->toPlainText();
    return {};
}

bool WindowFixture::Enabled(const QString& name) const
{
    QWidget* widget = Find<QWidget>(name);
    return widget && widget->isEnabled();
}

void WindowFixture::Click(const QString& name)
{
    if (auto* button = Find<QAbstractButton>(name))
        QTest::mouseClick(button, Qt::LeftButton);
}

void WindowFixture::SelectRow(const QString& listName, int row)
{
    auto* list = Find<ListBox>(listName);
    if (!list)
        return;
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling comes first because visualRect is in viewport coordinates, and a click on a row
    // outside the viewport would miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

void WindowFixture::Type(const QString& editName, const QString& text)
{
    if (auto* edit = Find<QLineEdit>(editName)) {
        edit->setFocus();
        // With everything selected, the single Delete clears the whole old text, and typing starts
        // from an empty box.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // ASCII comes as key presses; other text comes committed by the input method.
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(edit, &commit);
            }
        }
    }
}
