/*
 * Drives a sqlite3 child process through its pipes: the constructor starts it and sends the lock
 * request, Holding waits for the marker text, and Release rolls back and quits. Construction does
 * not wait, so call Holding first.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Another program holding a file's write lock: sqlite3 inside BEGIN IMMEDIATE until released.
class LockHolder final {
public:
    explicit LockHolder(const QString& path)
    {
        process_.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
        process_.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    }
    bool Holding()
    {
        // Output may arrive in pieces, so it gathers in output_; once the marker is there, a later
        // call returns without waiting.
        while (!output_.contains("locked") && process_.waitForReadyRead(10000))
            output_ += process_.readAllStandardOutput();
        return output_.contains("locked");
    }
    bool Release()
    {
        process_.write("ROLLBACK;\n.quit\n");
        process_.closeWriteChannel();
        return process_.waitForFinished(10000) && process_.exitCode() == 0;
    }
    ~LockHolder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    QProcess process_;
    QByteArray output_;
};
