#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QWidget;

// One long piece of work at a time on a thread of its own, under a progress bar with a 取消
// button, so the window keeps painting and answering while the files are copied and checked.
// The work starts on the next turn of the event loop; a cancel before then means it never runs.
class BackgroundWork final : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QWidget* window);
    ~BackgroundWork() override;

    // Runs `work` off the GUI thread, then `done` on it. `work` looks at its flag between steps
    // and ends early once it is set; without `cancellable` no 取消 button is offered.
    void Run(const QString& label, bool cancellable, std::function<void(const std::atomic_bool& stop)> work,
             std::function<void(bool cancelled)> done);
    bool Running() const { return running_; }
    // From the work's thread: the bar shows `done` of `total` steps.
    void Report(int done, int total);

signals:
    // True from the start of a piece of work until its `done` has run.
    void busyChanged(bool busy);

private:
    void Finish();

    QWidget* window_;
    QPointer<QProgressDialog> progress_; // a child of the window, which may go first
    std::unique_ptr<QThread> thread_;
    std::atomic_bool stop_ = false;
    std::function<void(bool)> done_;
    bool running_ = false;
};
