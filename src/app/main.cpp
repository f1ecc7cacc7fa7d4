#include <QApplication>

#include "app/main_window.h"
#include "base/clock.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    // No display name: X11 would append it to every window title ("提示 — 青禾账本").
    QApplication::setDesktopFileName(QStringLiteral("qinghe"));
    SetUpProgramFonts();

    RecordStore store;
    MessageBoxDialogs dialogs;
    MainWindow window(store, dialogs, SystemClock());
    dialogs.SetParent(&window);
    QObject::connect(&window, &MainWindow::exitRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    app.exec();
    store.CloseAll();
    return 0;
}
