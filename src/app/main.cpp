#include <QApplication>
#include <QTimer>

#include "app/main_window.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    QApplication::setApplicationDisplayName(QStringLiteral("青禾账本"));
    QApplication::setDesktopFileName(QStringLiteral("qinghe"));
    SetUpProgramFonts();

    RecordStore store;
    MessageBoxDialogs dialogs;
    MainWindow window(store, dialogs, SystemClock());
    dialogs.SetParent(&window);
    QObject::connect(&window, &MainWindow::exitRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    // Once the window is up, the day's backup runs on a thread of its own.
    QTimer::singleShot(0, &window, &MainWindow::StartDailyBackup);
    app.exec();
    store.CloseAll();
    return 0;
}
