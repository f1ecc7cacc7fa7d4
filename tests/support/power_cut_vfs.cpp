/*
 * Passes SQLite's file operations on to the default VFS while noting, per database or journal
 * file, the bytes synced so far and the changes made since. Open ties a file to its shadow; Write
 * and Truncate add to the shadow's pending list, and Sync folds that list into durable. All three
 * ask NextEventAllowed first, which is where the power goes off. TakeDiskAfterPowerCut overwrites
 * the real files from the shadows and then drops them, so every connection must be closed before
 * it or Reset is called: open files hold pointers to their shadows.
 */
#include "support/power_cut_vfs.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

// SQLite allocates this and knows only base, which must stay the first member so that Of can cast
// the address back.
struct PowerCutVfs::File {
    sqlite3_file base;
    PowerCutVfs* owner;
    Shadow* shadow; // null for files a power loss need not model (temporary files)
    // The default VFS's own file lives right behind ours.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    static File* Of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
};

// The io methods, version 1: no shared memory and no memory-mapped I/O, as a rollback journal
// needs. Reads and locks go straight to the default VFS; changes go through the owner, which
// counts them and keeps each file's shadow.
struct PowerCutMethods {
    using File = PowerCutVfs::File;
    static sqlite3_file* RealOf(sqlite3_file* file) { return File::Of(file)->Real(); }

    // Closing is not syncing: the shadow stays with the owner, and its pending changes can still
    // be lost after the file is closed.
    static int Close(sqlite3_file* file)
    {
        sqlite3_file* real = RealOf(file);
        return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    }
    static int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        return RealOf(file)->pMethods->xRead(RealOf(file), buffer, amount, offset);
    }
    static int FileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        return RealOf(file)->pMethods->xFileSize(RealOf(file), size);
    }
    static int Lock(sqlite3_file* file, int level) { return RealOf(file)->pMethods->xLock(RealOf(file), level); }
    static int Unlock(sqlite3_file* file, int level) { return RealOf(file)->pMethods->xUnlock(RealOf(file), level); }
    static int CheckReservedLock(sqlite3_file* file, int* result)
    {
        return RealOf(file)->pMethods->xCheckReservedLock(RealOf(file), result);
    }
    static int FileControl(sqlite3_file* file, int op, void* argument)
    {
        return RealOf(file)->pMethods->xFileControl(RealOf(file), op, argument);
    }
    // The same size at which a torn write is cut, so SQLite plans for the sectors the model uses.
    static int SectorSize(sqlite3_file*) { return int(PowerCutVfs::kSectorSize); }
    static int DeviceCharacteristics(sqlite3_file* file)
    {
        return RealOf(file)->pMethods->xDeviceCharacteristics(RealOf(file));
    }
    static int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset);
    static int Truncate(sqlite3_file* file, sqlite3_int64 size);
    static int Sync(sqlite3_file* file, int flags);
};

namespace {

// The order is that of sqlite3_io_methods. The null entries belong to its later versions, and
// SQLite leaves them alone while the first field is 1.
const sqlite3_io_methods kMethods = {1,
                                     PowerCutMethods::Close,
                                     PowerCutMethods::Read,
                                     PowerCutMethods::Write,
                                     PowerCutMethods::Truncate,
                                     PowerCutMethods::Sync,
                                     PowerCutMethods::FileSize,
                                     PowerCutMethods::Lock,
                                     PowerCutMethods::Unlock,
                                     PowerCutMethods::CheckReservedLock,
                                     PowerCutMethods::FileControl,
                                     PowerCutMethods::SectorSize,
                                     PowerCutMethods::DeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

PowerCutVfs* OwnerOf(sqlite3_vfs* vfs) { return static_cast<PowerCutVfs*>(vfs->pAppData); }

} // namespace

int PowerCutMethods::Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    auto* self = PowerCutVfs::File::Of(file);
    sqlite3_file* real = self->Real();
    if (!self->shadow)
        return real->pMethods->xWrite(real, buffer, amount, offset);
    PowerCutVfs& owner = *self->owner;
    if (!owner.NextEventAllowed())
        return SQLITE_IOERR_WRITE;
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    // Only bytes past the present end use up space: with 4096 bytes in the file, 1024 written at
    // 3584 end at 4608 and cost 512, while an overwrite inside the file costs nothing.
    const qint64 growth = std::max<qint64>(0, offset + amount - size);
    if (owner.freeSpace_ >= 0) {
        // The whole write is refused and the budget kept, so a smaller one may still fit. The
        // refused write has counted as an event all the same.
        if (growth > owner.freeSpace_)
            return SQLITE_FULL;
        owner.freeSpace_ -= growth;
    }
    const int rc = real->pMethods->xWrite(real, buffer, amount, offset);
    // The bytes are copied, as SQLite may reuse its buffer after the call; the -1 marks a write
    // and not a truncate.
    if (rc == SQLITE_OK)
        self->shadow->pending.push_back({offset, QByteArray(static_cast<const char*>(buffer), amount), -1});
    return rc;
}

int PowerCutMethods::Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    auto* self = PowerCutVfs::File::Of(file);
    sqlite3_file* real = self->Real();
    if (!self->shadow)
        return real->pMethods->xTruncate(real, size);
    if (!self->owner->NextEventAllowed())
        return SQLITE_IOERR_TRUNCATE;
    const int rc = real->pMethods->xTruncate(real, size);
    if (rc == SQLITE_OK)
        self->shadow->pending.push_back({0, QByteArray(), size});
    return rc;
}

int PowerCutMethods::Sync(sqlite3_file* file, int flags)
{
    auto* self = PowerCutVfs::File::Of(file);
    sqlite3_file* real = self->Real();
    if (!self->shadow)
        return real->pMethods->xSync(real, flags);
    // When the power goes at the sync itself, the pending changes stay pending and are still lost.
    if (!self->owner->NextEventAllowed())
        return SQLITE_IOERR_FSYNC;
    // What reached the cache is now on the disk. The real fsync adds nothing to the model.
    PowerCutVfs::Shadow& shadow = *self->shadow;
    // Applied in the order they were made, so that a later write wins over an earlier one to the
    // same bytes and a truncate spares what was written after it.
    for (const auto& change : shadow.pending)
        shadow.durable = PowerCutVfs::Applied(shadow.durable, change);
    shadow.pending.clear();
    return SQLITE_OK;
}

PowerCutVfs::PowerCutVfs()
{
    // Looked up before our own VFS becomes the default; afterwards the search would find ourselves
    // and each call would recurse.
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = new sqlite3_vfs{};
    vfs_->iVersion = 1;
    // SQLite allocates this many bytes per open file: ours, then the default VFS's, where Real()
    // expects it.
    vfs_->szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_->mxPathname = real_->mxPathname;
    vfs_->zName = "power-cut";
    vfs_->pAppData = this;
    vfs_->xOpen = &PowerCutVfs::Open;
    vfs_->xDelete = &PowerCutVfs::Delete;
    vfs_->xAccess = &PowerCutVfs::Access;
    vfs_->xFullPathname = &PowerCutVfs::FullPathname;
    vfs_->xRandomness = &PowerCutVfs::Randomness;
    vfs_->xSleep = &PowerCutVfs::Sleep;
    vfs_->xCurrentTime = &PowerCutVfs::CurrentTime;
    vfs_->xGetLastError = &PowerCutVfs::GetLastError;
    sqlite3_vfs_register(vfs_, 1);
}

PowerCutVfs::~PowerCutVfs()
{
    // Connections keep a pointer to vfs_, so all must be closed by now. The former default is put
    // back explicitly.
    sqlite3_vfs_unregister(vfs_);
    sqlite3_vfs_register(real_, 1);
    delete vfs_;
}

void PowerCutVfs::Reset()
{
    shadows_.clear();
    events_ = 0;
    cutAt_ = 0;
    freeSpace_ = -1;
    powerOff_ = false;
}

bool PowerCutVfs::NextEventAllowed()
{
    ++events_;
    // With cutAt_ 3, events 1 and 2 pass, the third switches the power off and fails, and so does
    // each one after it. Moving the cut later does not bring the power back; Reset does.
    if (!powerOff_ && cutAt_ > 0 && events_ >= cutAt_)
        powerOff_ = true;
    return !powerOff_;
}

PowerCutVfs::Shadow& PowerCutVfs::ShadowOf(const QString& path)
{
    // File objects keep the address of the shadow returned here, which works because a std::map
    // does not move its entries when others are added.
    auto found = shadows_.find(path);
    if (found == shadows_.end()) {
        // A file seen for the first time is on the disk as it stands.
        QFile file(path);
        Shadow shadow;
        if (file.open(QIODevice::ReadOnly))
            shadow.durable = file.readAll();
        found = shadows_.emplace(path, std::move(shadow)).first;
    }
    return found->second;
}

QByteArray PowerCutVfs::Applied(QByteArray content, const Pending& change)
{
    if (change.size >= 0) {
        // A truncate only shortens: 5000 bytes cut to 4096 become 4096, but a size of 8192 leaves
        // them at 5000.
        content.resize(qsizetype(std::min<qint64>(change.size, content.size())));
        return content;
    }
    const qint64 end = change.offset + change.bytes.size();
    // A write beyond the end fills the gap with zeros, as a file system does: 10 bytes at 200 in a
    // file of 100 give 210, with 100 to 199 zero.
    if (content.size() < end)
        content.resize(qsizetype(end), '\0');
    std::memcpy(content.data() + change.offset, change.bytes.constData(), size_t(change.bytes.size()));
    return content;
}

bool PowerCutVfs::TakeDiskAfterPowerCut(Tear tear)
{
    bool ok = true;
    for (auto& [path, shadow] : shadows_) {
        QByteArray content = shadow.durable;
        if (tear == Tear::LastWriteTorn && !shadow.pending.empty()) {
            // All but the last change are applied whole. A last write of 4096 bytes keeps its
            // first 512; a last truncate is applied in full.
            for (size_t i = 0; i + 1 < shadow.pending.size(); ++i)
                content = Applied(content, shadow.pending[i]);
            Pending last = shadow.pending.back();
            if (last.size < 0)
                last.bytes.truncate(qsizetype(std::min<qint64>(kSectorSize, last.bytes.size())));
            content = Applied(content, last);
        }
        // Written with QFile, past the VFS, so this counts no events. A file whose changes were
        // never synced comes back with its earlier content, or empty if it was new.
        QFile file(path);
        ok = ok && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
    Reset();
    return ok;
}

int PowerCutVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    PowerCutVfs* owner = OwnerOf(vfs);
    auto* self = File::Of(file);
    // SQLite closes a file only if its methods are set, so they stay null until the open has
    // succeeded.
    self->base.pMethods = nullptr;
    self->owner = owner;
    self->shadow = nullptr;
    sqlite3_file* real = self->Real();
    const int rc = owner->real_->xOpen(owner->real_, name, real, flags, outFlags);
    if (rc != SQLITE_OK || !real->pMethods)
        return rc;
    constexpr int kModelled =
        SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;
    // Opened first, shadowed second: a newly created file is read as empty. Temporary files may
    // have no name.
    if (name && (flags & kModelled))
        self->shadow = &owner->ShadowOf(QFile::decodeName(name));
    self->base.pMethods = &kMethods;
    return SQLITE_OK;
}

// A deletion is not an event and is taken as lasting at once, with no pending stage. It still
// fails while the power is off. The file must be closed by then, since its shadow goes too.
int PowerCutVfs::Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    PowerCutVfs* owner = OwnerOf(vfs);
    if (owner->powerOff_)
        return SQLITE_IOERR_DELETE;
    owner->shadows_.erase(QFile::decodeName(name));
    return owner->real_->xDelete(owner->real_, name, syncDir);
}

int PowerCutVfs::Access(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    // The default VFS gets its own pointer here and in the calls below, because its methods may
    // read their own data from it.
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xAccess(real, name, flags, result);
}

int PowerCutVfs::FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xFullPathname(real, name, size, out);
}

int PowerCutVfs::Randomness(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xRandomness(real, size, out);
}

int PowerCutVfs::Sleep(sqlite3_vfs* vfs, int microseconds)
{
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xSleep(real, microseconds);
}

int PowerCutVfs::CurrentTime(sqlite3_vfs* vfs, double* now)
{
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xCurrentTime(real, now);
}

int PowerCutVfs::GetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* real = OwnerOf(vfs)->real_;
    return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}
