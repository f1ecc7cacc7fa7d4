/*
 * Builds a ZIP archive in memory in one pass over the members. Each local header, name and content
 * goes straight into the archive, while the matching central directory entry gathers in a second
 * buffer that is appended at the end. The checksum and sizes are written alike in both places.
 */
#pragma once

// Archives of stored (uncompressed) members, written by hand so that tests and fuzz targets can
// make any workbook, however odd, without a zip library.

#include <QByteArray>
#include <QList>

#include <utility>

namespace stored_zip_detail {

inline quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low bytes of value, least significant first, as ZIP requires: value 20 in 2 bytes
// becomes 14 00 in hex. Higher bytes are dropped.
inline void Put(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace stored_zip_detail

// An archive of stored (uncompressed) members.
inline QByteArray StoredZip(const QList<std::pair<QByteArray, QByteArray>>& members)
{
    QByteArray zip;
    QByteArray directory;
    for (const auto& [name, content] : members) {
        // Taken before the header is appended, because the directory entry must point at the
        // header's first byte; the first member gets 0.
        const quint32 offset = quint32(zip.size());
        const quint32 crc = stored_zip_detail::Crc32(content);
        stored_zip_detail::Put(zip, 0x04034b50, 4);
        stored_zip_detail::Put(zip, 20, 2);
        stored_zip_detail::Put(zip, 0, 2);
        stored_zip_detail::Put(zip, 0, 2);
        stored_zip_detail::Put(zip, 0, 4);
        stored_zip_detail::Put(zip, crc, 4);
        // Stored content is not compressed, so the compressed and the original size are the same
        // number.
        stored_zip_detail::Put(zip, quint32(content.size()), 4);
        stored_zip_detail::Put(zip, quint32(content.size()), 4);
        stored_zip_detail::Put(zip, quint32(name.size()), 2);
        stored_zip_detail::Put(zip, 0, 2);
        zip += name + content;
        stored_zip_detail::Put(directory, 0x02014b50, 4);
        stored_zip_detail::Put(directory, 20, 2);
        stored_zip_detail::Put(directory, 20, 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 4);
        stored_zip_detail::Put(directory, crc, 4);
        stored_zip_detail::Put(directory, quint32(content.size()), 4);
        stored_zip_detail::Put(directory, quint32(content.size()), 4);
        stored_zip_detail::Put(directory, quint32(name.size()), 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 2);
        stored_zip_detail::Put(directory, 0, 4);
        stored_zip_detail::Put(directory, offset, 4);
        directory += name;
    }
    // Taken before the directory is appended, since the end record must say where it starts.
    const quint32 directoryOffset = quint32(zip.size());
    zip += directory;
    stored_zip_detail::Put(zip, 0x06054b50, 4);
    stored_zip_detail::Put(zip, 0, 2);
    stored_zip_detail::Put(zip, 0, 2);
    stored_zip_detail::Put(zip, quint32(members.size()), 2);
    stored_zip_detail::Put(zip, quint32(members.size()), 2);
    stored_zip_detail::Put(zip, quint32(directory.size()), 4);
    stored_zip_detail::Put(zip, directoryOffset, 4);
    stored_zip_detail::Put(zip, 0, 2);
    return zip;
}
