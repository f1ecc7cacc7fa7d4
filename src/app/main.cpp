#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/main_window.h"
#include "app/server_link.h"
#include "backup/restore_journal.h"
#include "base/base_paths.h"
#include "base/clock.h"
#include "base/program_info.h"
#include "base/qt_translations.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"
#include "sync/server_choice.h"
#include "sync/server_session.h"

namespace {

const char kHelpText[] = R"(Usage: qinghe [OPTION]...
Shows the household ledger 青禾账本 over the base directory that is the current directory
(its data/ and sysdata/ folders). Start it through qinghe-launch, which lays out the user's
base directory first and starts the program there.

Options:
      --server URI  show the family server's records for this run (a libpq connection string
                    or postgresql:// URI); they are kept in a cache under $XDG_CACHE_HOME/qinghe
  -h, --help        show this help and exit
      --version     show the version and exit

Qt's standard options, such as -platform NAME and -style NAME, are accepted as well.
)";

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "qinghe", kHelpText))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    // No display name: X11 would append it to every window title ("提示 — 青禾账本").
    QApplication::setDesktopFileName(QStringLiteral("com.example.qinghe"));
    SetUpProgramFonts();
    InstallQtTranslations(app);

    // A restore cut short is finished before anything reads the files.
    if (const Outcome<> finished = FinishInterruptedRestore(BaseDirectory()); !finished) {
        QMessageBox::critical(nullptr, QStringLiteral("青禾账本"), finished.Reason());
        return 1;
    }
    // With --server, or the server remembered in the base directory, the window shows the
    // server's cache, which is made ready before anything reads a data file.
    const qsizetype serverAt = app.arguments().indexOf(QStringLiteral("--server"));
    const QString uri = serverAt > 0 ? app.arguments().value(serverAt + 1) : RememberedServer(BaseDirectory());
    std::unique_ptr<ServerSession> server;
    if (!uri.isEmpty()) {
        Outcome<std::unique_ptr<ServerSession>> opened = OpenServerSession(uri);
        if (!opened) {
            QMessageBox::critical(nullptr, QStringLiteral("青禾账本"), opened.Reason());
            return 1;
        }
        server = opened.Take();
    }
    RecordStore store;
    MessageBoxDialogs dialogs;
    MainWindow window(store, dialogs, SystemClock());
    dialogs.SetParent(&window);
    if (server) {
        LinkWindowToServer(window, store, *server);
        QTimer::singleShot(0, server.get(), &ServerSession::Start);
    }
    QObject::connect(&window, &MainWindow::exitRequested, &app, [] { QCoreApplication::exit(0); });
    window.StartDueCheck();
    window.show();
    // Once the window is up, the ledgers are read whole and the day's backup runs, each on a
    // thread of its own.
    QTimer::singleShot(0, &window, &MainWindow::ReadLedgersInBackground);
    QTimer::singleShot(0, &window, &MainWindow::StartDailyBackup);
    app.exec();
    store.CloseAll();
    // The next start shows its first figures from the summaries of the ledgers as they are now.
    store.KeepSummaries();
    return 0;
}
