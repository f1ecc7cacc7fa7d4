#pragma once

#include <QFileSystemWatcher>
#include <QObject>

#include "web/booking_notices.h"

class ChangeHistory;

// Takes each entry the phone service books while the window is open into the window's
// history, so that 撤销 takes it back like an add made here: the record goes, while it still
// holds what the phone sent, and its id stays booked, so that the phone's replay of the same
// entry does not bring it back. The service tells what it booked in its notices file, which
// this follows from what it held when the window opened.
class PhoneEntryFollower final : public QObject {
    Q_OBJECT
public:
    PhoneEntryFollower(ChangeHistory& history, QObject* parent);

private:
    void Follow();
    void ReadNew();

    ChangeHistory& history_;
    QString path_;
    BookingNoticeReader reader_;
    QFileSystemWatcher watcher_;
};
