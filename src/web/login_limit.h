#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <mutex>

// Wrong pairing codes from one address: five within a minute, and the address waits a minute
// before it may try again.
class LoginLimit final {
public:
    static constexpr int kWrongPerMinute = 5;

    // Whether the address may try a code now; when it may not, the seconds it still waits.
    bool MayTry(const QString& address, const QDateTime& now, qint64* waitSeconds);
    void NoteWrong(const QString& address, const QDateTime& now);

private:
    struct Tries {
        QDateTime windowStart;
        int wrong = 0;
        QDateTime pausedUntil;
    };
    std::mutex mutex_;
    std::map<QString, Tries> tries_;
};
