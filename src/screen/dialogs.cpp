/*
 * Turns each Show call into one modal QMessageBox and maps the button that closed it back to a
 * MessageAnswer. Ask, AskBeforeDestroying and Tell all arrive here through the virtual call,
 * differing only in icon and buttons.
 */
#include "screen/dialogs.h"

#include <QMessageBox>

MessageAnswer MessageBoxDialogs::Show(const QString& text, const QString& title, MessageIcon icon,
                                      MessageButtons buttons)
{
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Information ? QMessageBox::Information
                                      : icon == MessageIcon::Question  ? QMessageBox::Question
                                                                       : QMessageBox::Critical;
    const bool yesNo = buttons != MessageButtons::Ok;
    QMessageBox box(boxIcon, title, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent_);
    // The default must be a button the box holds: Ok is present only when yesNo is false.
    box.setDefaultButton(buttons == MessageButtons::YesNo            ? QMessageBox::Yes
                         : buttons == MessageButtons::YesNoDefaultNo ? QMessageBox::No
                                                                     : QMessageBox::Ok);
    // Texts carry the user's own categories and notes; they are shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    if (!yesNo)
        return MessageAnswer::Ok;
    // Anything but Yes counts as No, so a question dismissed with Escape is never taken as
    // consent.
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}
