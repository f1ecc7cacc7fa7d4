#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Reading the members of a zip archive held in memory, through zlib's minizip. The program
// uses minizip itself rather than a wrapper that bundles its own copy, because the xlsx writer
// links the system minizip and two copies of its symbols cannot share one process.
class ZipArchive final {
public:
    // The archive in `bytes`, which must outlive it; null when it is no zip archive.
    static std::unique_ptr<ZipArchive> Open(const QByteArray& bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool Contains(const QString& name);
    // Makes the named member current and opens it for reading; false if there is none.
    bool OpenMember(const QString& name);
    // The next piece of the current member, at most `size` bytes; empty at its end. `ok` turns
    // false on a damaged member (its checksum is checked at the end).
    QByteArray Read(qint64 size, bool& ok);

    struct Memory; // the archive's bytes as minizip reads them

private:
    ZipArchive() = default;

    std::unique_ptr<Memory> memory_;
    void* zip_ = nullptr;
    bool memberOpen_ = false;
};
