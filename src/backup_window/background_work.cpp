/*
 * Carries one task from the GUI thread to a worker and back: Run opens the bar and defers the
 * start, the worker calls the task, and a queued Finish joins the thread and calls `done`. stop_
 * is atomic because the task reads it while the GUI thread sets it.
 */
#include "backup_window/background_work.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>

BackgroundWork::BackgroundWork(QWidget* window) : window_(window) {}

// The task reads stop_ through this object, so its thread must end first. A Finish still queued is
// dropped with the object, and `done` then never runs.
BackgroundWork::~BackgroundWork()
{
    stop_ = true;
    if (thread_)
        thread_->wait();
}

void BackgroundWork::Run(const QString& label, bool cancellable, std::function<void(const std::atomic_bool& stop)> work,
                         std::function<void(bool)> done)
{
    if (running_)
        return;
    running_ = true;
    stop_ = false;
    done_ = std::move(done);
    progress_ = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, 0, window_);
    progress_->setObjectName(QStringLiteral("进度窗口"));
    progress_->setWindowTitle(QStringLiteral("请稍候"));
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    if (!cancellable)
        progress_->setCancelButton(nullptr);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        stop_ = true;
        if (progress_)
            progress_->setLabelText(QStringLiteral("正在取消…"));
    });
    progress_->show();
    emit busyChanged(true);
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        if (stop_) {
            Finish();
            return;
        }
        thread_.reset(QThread::create([this, work] {
            work(stop_);
            // Queued to the GUI thread because a thread cannot wait for its own end.
            QMetaObject::invokeMethod(this, &BackgroundWork::Finish, Qt::QueuedConnection);
        }));
        thread_->setObjectName(QStringLiteral("background work"));
        thread_->start();
    });
}

void BackgroundWork::Report(int done, int total)
{
    // Queued before the work's end, so it reaches the bar before Finish takes it away.
    QMetaObject::invokeMethod(
        this,
        [this, done, total] {
            if (progress_) {
                progress_->setMaximum(total);
                progress_->setValue(done);
            }
        },
        Qt::QueuedConnection);
}

void BackgroundWork::Finish()
{
    if (thread_) {
        thread_->wait(); // it has ended its work; only its own end is left
        thread_.reset();
    }
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
    }
    // Cleared before the call because `done` may call Run again, as a restore does after its
    // question.
    running_ = false;
    const std::function<void(bool)> done = std::move(done_);
    done_ = nullptr;
    done(stop_);
    // Sends the present value: true if `done` has just started another task.
    emit busyChanged(running_);
}
