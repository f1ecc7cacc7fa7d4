#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Runs the day's automatic backup on a thread of its own with connections of its own, so the
// window shows and answers every click while the files are copied and checked.
class DailyBackupRunner final : public QObject {
    Q_OBJECT
public:
    explicit DailyBackupRunner(QObject* parent = nullptr);
    ~DailyBackupRunner() override;

    void Start(const QString& base, const QDateTime& now);
    bool Running() const;
    // Blocks until a running backup has ended (before a restore replaces the files).
    void Wait();

signals:
    // The backup ended; `failure` is empty unless it failed.
    void finished(const QString& failure);

private:
    std::unique_ptr<QThread> thread_;
    std::atomic_bool stop_ = false; // set when the program ends, so it need not wait for the copy
};
