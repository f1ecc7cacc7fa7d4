#include "screen/busy_wait.h"

#include <QCursor>
#include <QGuiApplication>

void ShowWaiting(bool waiting)
{
    if (!waiting) {
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // The window system takes the cursor as it is set; delivering events here would paint the
    // page being entered before its records are there.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
