/*
 * Builds and drives the one window a benchmark measures, either the program's main window over a
 * base directory or a plain Qt window for comparison. Both kinds are shown and waited for before
 * the caller gets the session, so timing starts from a painted window. Clicks then go through
 * buttons found by name, and message boxes go through the session's own dialogs object. The
 * working directory and the bare note are shared by the whole process, so sessions over different
 * directories depend on which was activated last.
 */
#include "bench_session.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "app/server_link.h"
#include "screen/layout.h"
#include "sync/server_session.h"

namespace {

QString& BareNote()
{
    // Lives as long as the process, so the text can be set before a bare window exists; the click
    // handler reads it at the moment of the click.
    static QString note;
    return note;
}

// The bare window: the main window's size, a page button over a stack of two plain pages, a
// button that shows a plain message box and one that fills a plain note box (the ledger
// page's size, beside the stack); nothing of the program's own.
std::unique_ptr<QWidget> BareWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(672, 440);
    auto* pages = Place<QStackedWidget>(window.get(), QStringLiteral("页"), {123, 51, 536, 352});
    for (int page = 0; page < 2; ++page) {
        auto* content = new QWidget;
        for (int row = 0; row < 6; ++row) {
            Place<QLabel>(content, QString(), {10, 10 + 40 * row, 100, 24}, QStringLiteral("标签%1").arg(row + 1));
            Place<QLineEdit>(content, QString(), {120, 10 + 40 * row, 200, 24}, QString::number(page * 10 + row));
        }
        pages->addWidget(content);
    }
    auto* switchButton =
        Place<QPushButton>(window.get(), QStringLiteral("换页"), {120, 8, 60, 30}, QStringLiteral("换页"));
    // 1 - index swaps 0 and 1, which holds only while the stack has exactly two pages.
    QObject::connect(switchButton, &QPushButton::clicked, pages,
                     [pages] { pages->setCurrentIndex(1 - pages->currentIndex()); });
    auto* boxButton =
        Place<QPushButton>(window.get(), QStringLiteral("提示框"), {188, 8, 60, 30}, QStringLiteral("提示"));
    QWidget* parent = window.get();
    QObject::connect(boxButton, &QPushButton::clicked, parent, [parent] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("添加成功！"), QMessageBox::Ok,
                        parent);
        // Runs a nested event loop, so the click does not return until the box is closed.
        box.exec();
    });
    auto* noteBox = Place<QPlainTextEdit>(window.get(), QStringLiteral("备注框"), {8, 60, 110, 41});
    noteBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* noteButton =
        Place<QPushButton>(window.get(), QStringLiteral("备注"), {256, 8, 60, 30}, QStringLiteral("备注"));
    QObject::connect(noteButton, &QPushButton::clicked, noteBox, [noteBox] { noteBox->setPlainText(BareNote()); });
    return window;
}

void ShowOrDie(QWidget* window)
{
    window->show();
    if (!WaitUntilPainted(window)) {
        std::fprintf(stderr, "bench: the window never showed on the display\n");
        std::exit(1);
    }
}

} // namespace

MessageAnswer BenchDialogs::Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons)
{
    // Timed answers skip the real box: its text and the moment are appended to told, and any
    // button set other than Ok is answered Yes, so a confirmation goes ahead.
    if (!answerAtOnce)
        return boxes.Show(text, title, icon, buttons);
    told.emplace_back(text, BenchClock::now());
    return buttons != MessageButtons::Ok ? MessageAnswer::Yes : MessageAnswer::Ok;
}

std::unique_ptr<Session> Session::Ledger(const QString& base) { return Open(base, nullptr); }

std::unique_ptr<Session> Session::Connected(const QString& base, ServerSession& server) { return Open(base, &server); }

std::unique_ptr<Session> Session::Open(const QString& base, ServerSession* server)
{
    auto session = std::unique_ptr<Session>(new Session);
    session->base_ = base;
    // Comes before the window is built, because the window is given no base path.
    session->Activate();
    auto window = std::make_unique<MainWindow>(session->store, session->dialogs, SystemClock());
    // The window takes the dialogs in its constructor, so their parent can only be set afterwards.
    session->dialogs.boxes.SetParent(window.get());
    if (server) {
        LinkWindowToServer(*window, session->store, *server);
        QTimer::singleShot(0, server, &ServerSession::Start);
    }
    // As the program starts: the ledgers are read in the background once the window is up.
    QTimer::singleShot(0, window.get(), &MainWindow::ReadLedgersInBackground);
    session->window_ = std::move(window);
    ShowOrDie(session->window_.get());
    return session;
}

std::unique_ptr<Session> Session::Bare()
{
    auto session = std::unique_ptr<Session>(new Session);
    session->window_ = BareWindow();
    ShowOrDie(session->window_.get());
    return session;
}

void Session::SetBareNote(const QString& note) { BareNote() = note; }

// The store is closed while the window still exists. Members then go in reverse order of
// declaration, so window_ is destroyed before the dialogs and store it was given.
Session::~Session() { store.CloseAll(); }

void Session::Activate() const
{
    if (!base_.isEmpty())
        QDir::setCurrent(base_);
}

QPushButton* Session::Button(const char* name) const
{
    auto* button = window_->findChild<QPushButton*>(QString::fromUtf8(name));
    if (!button) {
        std::fprintf(stderr, "bench: no button %s\n", name);
        std::exit(1);
    }
    return button;
}

void Session::Click(const char* name) const { Button(name)->click(); }

int Session::CurrentPage() const
{
    auto* main = qobject_cast<MainWindow*>(window_.get());
    // A bare window is no MainWindow, so the cast gives null and the page is -1.
    return main ? main->CurrentPage() : -1;
}
