/*
 * Lets minizip read an archive out of a byte array through a table of file callbacks that share
 * one Memory position. Open sets up the table, OpenMember locates and opens a member through
 * Contains, and Read hands out pieces until it ends. One member at most is open at a time, tracked
 * by memberOpen_.
 */
#include "base/zip_archive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>

// The archive's bytes as minizip's file: a position over a byte array.
struct ZipArchive::Memory {
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

namespace {

// The opaque pointer is the Memory itself; returned as the stream, it reaches the other callbacks
// as their second argument.
voidpf OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<ZipArchive::Memory*>(stream);
    const qint64 left = memory->bytes->size() - memory->position;
    const qint64 count = std::clamp<qint64>(qint64(size), 0, left);
    std::memcpy(buffer, memory->bytes->constData() + memory->position, size_t(count));
    memory->position += count;
    return uLong(count);
}

uLong WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return ZPOS64_T(static_cast<ZipArchive::Memory*>(stream)->position); }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* memory = static_cast<ZipArchive::Memory*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = memory->bytes->size();
    // The offset is unsigned, so it is checked before the cast; a huge value would otherwise turn
    // negative.
    if (offset > ZPOS64_T(memory->bytes->size()))
        return -1;
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > memory->bytes->size())
        return -1;
    memory->position = target;
    return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }

int NoError(voidpf, voidpf) { return 0; }

} // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const QByteArray& bytes)
{
    std::unique_ptr<ZipArchive> archive(new ZipArchive);
    archive->memory_ = std::make_unique<Memory>();
    archive->memory_->bytes = &bytes;
    zlib_filefunc64_def functions{OpenMemory, ReadMemory,  WriteNothing, TellMemory,
                                  SeekMemory, CloseMemory, NoError,      archive->memory_.get()};
    archive->zip_ = unzOpen2_64("", &functions);
    // The destructor runs here too and skips the null handle.
    if (!archive->zip_)
        return nullptr;
    return archive;
}

// The member is closed before its archive, and memory_ is destroyed after this body, so the
// callbacks still have their bytes.
ZipArchive::~ZipArchive()
{
    if (memberOpen_)
        unzCloseCurrentFile(zip_);
    if (zip_)
        unzClose(zip_);
}

// Locating moves minizip's current member, so an open one is closed first: asking in the middle of
// reading ends that reading. The 1 makes names case-sensitive.
bool ZipArchive::Contains(const QString& name)
{
    if (memberOpen_) {
        unzCloseCurrentFile(zip_);
        memberOpen_ = false;
    }
    return unzLocateFile(zip_, name.toUtf8().constData(), 1) == UNZ_OK;
}

bool ZipArchive::OpenMember(const QString& name)
{
    if (!Contains(name))
        return false;
    memberOpen_ = unzOpenCurrentFile(zip_) == UNZ_OK;
    return memberOpen_;
}

QByteArray ZipArchive::Read(qint64 size, bool& ok)
{
    ok = memberOpen_;
    if (!memberOpen_)
        return {};
    QByteArray piece(qsizetype(size), Qt::Uninitialized);
    const int read = unzReadCurrentFile(zip_, piece.data(), unsigned(size));
    if (read < 0) {
        ok = false;
        return {};
    }
    if (read == 0) {
        // The end: the checksum of the whole member is checked as it closes.
        ok = unzCloseCurrentFile(zip_) == UNZ_OK;
        // Another Read after the end finds no open member and sets ok to false.
        memberOpen_ = false;
        return {};
    }
    // minizip may deliver fewer bytes than asked for.
    piece.truncate(read);
    return piece;
}
