#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

struct sqlite3_vfs;

// An SQLite VFS over the default one that models a disk with a volatile write cache. It keeps,
// for every file it opens, what the disk would hold after a power loss: the content as of the
// file's last sync. While installed it is the default VFS of the process, so the record store
// uses it without knowing.
//
// Every write, truncate and sync is an event. Armed with a cut, the power goes just before the
// chosen event: that event and every later write, truncate and sync fail. TakeDiskAfterPowerCut
// then rewrites each file as the disk would hold it when the power comes back: every write not
// yet synced lost, or with Tear::LastWriteTorn the unsynced writes kept but the last one cut
// after its first sector. A free-space budget models a full disk the same way.
class PowerCutVfs final {
public:
    enum class Tear { UnsyncedLost, LastWriteTorn };
    static constexpr qint64 kSectorSize = 512;

    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    // Forgets every file and event; the power is on and the disk has room.
    void Reset();
    // The power goes just before event number `event` (1-based); 0 never.
    void CutPowerAt(qint64 event) { cutAt_ = event; }
    // Bytes by which the files may still grow before writes fail with SQLITE_FULL; -1 unlimited.
    void SetFreeSpace(qint64 bytes) { freeSpace_ = bytes; }
    qint64 Events() const { return events_; }
    bool PowerIsOff() const { return powerOff_; }
    // Writes every file as the disk holds it after the power loss; false if a file cannot be written.
    bool TakeDiskAfterPowerCut(Tear tear);

private:
    struct Pending {
        qint64 offset = 0;
        QByteArray bytes; // a write
        qint64 size = -1; // a truncate when >= 0
    };
    struct Shadow {
        QByteArray durable;
        std::vector<Pending> pending;
    };
    friend struct PowerCutMethods;

public:
    struct File;

private:
    bool NextEventAllowed();
    Shadow& ShadowOf(const QString& path);
    static QByteArray Applied(QByteArray content, const Pending& change);

    static int Open(sqlite3_vfs* vfs, const char* name, struct sqlite3_file* file, int flags, int* outFlags);
    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir);
    static int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result);
    static int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out);
    static int Randomness(sqlite3_vfs* vfs, int size, char* out);
    static int Sleep(sqlite3_vfs* vfs, int microseconds);
    static int CurrentTime(sqlite3_vfs* vfs, double* now);
    static int GetLastError(sqlite3_vfs* vfs, int size, char* out);

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs* vfs_ = nullptr;
    std::map<QString, Shadow> shadows_;
    qint64 events_ = 0;
    qint64 cutAt_ = 0;
    qint64 freeSpace_ = -1;
    bool powerOff_ = false;
};
