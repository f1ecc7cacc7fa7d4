/*
 * Keeps a window of wrong tries and a pause for each address, under one mutex and by the caller's
 * clock. The window opens at a wrong try and does not slide.
 */
#include "web/login_limit.h"

bool LoginLimit::MayTry(const QString& address, const QDateTime& now, qint64* waitSeconds)
{
    const std::lock_guard lock(mutex_);
    const auto found = tries_.find(address);
    if (found == tries_.end() || !found->second.pausedUntil.isValid() || found->second.pausedUntil <= now)
        return true;
    *waitSeconds = std::max<qint64>(1, now.secsTo(found->second.pausedUntil));
    return false;
}

void LoginLimit::NoteWrong(const QString& address, const QDateTime& now)
{
    const std::lock_guard lock(mutex_);
    Tries& tries = tries_[address];
    if (!tries.windowStart.isValid() || tries.windowStart.secsTo(now) >= 60) {
        tries.windowStart = now;
        tries.wrong = 0;
    }
    if (++tries.wrong >= kWrongPerMinute) {
        tries.pausedUntil = now.addSecs(60);
        // With no valid start, the next wrong try opens a new window and counts as 1.
        tries.windowStart = QDateTime();
        tries.wrong = 0;
    }
}
