/*
 * Opens a connection of its own, begins an exclusive transaction in the constructor and rolls it
 * back in the destructor, so the lock lasts as long as the object.
 */
#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// Another program holding a ledger's write lock: no connection reads its records meanwhile.
class HeldLedger final {
public:
    explicit HeldLedger(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldLedger()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    HeldLedger(const HeldLedger&) = delete;
    HeldLedger& operator=(const HeldLedger&) = delete;
    // Check this before relying on the lock: false when opening or BEGIN failed.
    bool Held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};
