#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "painted_frame.h"
#include "screen/dialogs.h"
#include "store/record_store.h"

class QPushButton;
class QWidget;
class ServerSession;

// The real message boxes, or, for timing the durable changes alone, an immediate answer whose
// moment is noted (the handler has committed its change when it tells the result).
class BenchDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons) override;

    MessageBoxDialogs boxes;
    bool answerAtOnce = false;
    std::vector<std::pair<QString, BenchClock::time_point>> told;
};

// One window on the X display: the program's main window over a base directory, or the bare
// window whose page switch and message box are the floors of the page actions.
class Session {
public:
    static std::unique_ptr<Session> Ledger(const QString& base);
    // The main window over the family server's cache, linked to the server as `qinghe --server`
    // links it (the session's cache made ready before, the catch-up after the first paint).
    static std::unique_ptr<Session> Connected(const QString& base, ServerSession& server);
    static std::unique_ptr<Session> Bare();
    // The text the bare window's note button puts into its note box.
    static void SetBareNote(const QString& note);
    ~Session();

    void Activate() const;
    QWidget* Window() const { return window_.get(); }
    QPushButton* Button(const char* name) const;
    void Click(const char* name) const;
    int CurrentPage() const;

    RecordStore store;
    BenchDialogs dialogs;

private:
    static std::unique_ptr<Session> Open(const QString& base, ServerSession* server);

    QString base_;
    std::unique_ptr<QWidget> window_;
};
