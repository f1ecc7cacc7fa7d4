/*
 * Writes a ledger's notes to a companion file and reads them back, refusing anything that does not
 * fit. The file is a fixed header, the runs of row ids, the note starts and the text, in that
 * order, and both directions must keep to it because one running CRC covers them all. Reading
 * checks the form, then the sizes, then the CRC and last the sense of the runs and starts, so that
 * no array is allocated on unchecked counts. The key is handed back as stored; comparing it with
 * the ledger file is left to the caller.
 */
#include "store/notes_companion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace {

constexpr std::array<char, 8> kMagic{'Q', 'H', 'N', 'O', 'T', 'E', 'S', '\n'};
// A file with another number is refused, so any change to Header, StoredRun or the order of the
// arrays needs a new number here.
constexpr quint32 kForm = 1;
// A ledger file is at most 512 MB; its notes in UTF-16 take at most twice its UTF-8.
constexpr quint64 kLargestText = 1024ull * 1024 * 1024;
// Together with kLargestText this bounds what a header can make the reader allocate, and keeps the
// size computed from its counts far below the limit of 64 bits.
constexpr quint64 kMostNotes = std::numeric_limits<qint32>::max();

// Fixed-size, in this machine's byte order; the check covers every byte after it.
struct Header {
    std::array<char, 8> magic{};
    quint32 form = 0;
    quint32 check = 0; // CRC-32 of everything after the header's first 16 bytes
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;
    quint32 changeCounter = 0;
    // Fills the four bytes before noteCount, which must begin at a multiple of eight; left to the
    // compiler they would be padding with no set value, and the check covers them.
    quint32 unused = 0;
    quint64 noteCount = 0;
    quint64 runCount = 0;
    quint64 textUnits = 0;
};
static_assert(sizeof(Header) == 104, "no padding: every byte is written and checked");
// The check begins at byte 16, after magic, form and check: the first two are compared directly,
// and the check cannot cover itself.
constexpr qint64 kChecked = qint64(offsetof(Header, device));

// RowIdRuns::Run with an index of fixed width, as it lies in the file: 16 bytes without padding.
struct StoredRun {
    qint64 firstId = 0;
    quint64 firstIndex = 0;
};

FailureReason Refused(const QString& why)
{
    return FailureReason{QStringLiteral("the kept notes are not used: ") + why};
}

// Takes the CRC so far and gives the CRC with these bytes added, so pieces fed one after another
// count as one stretch. The first piece starts from 0.
quint32 Crc(quint32 crc, const void* data, size_t size)
{
    return quint32(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

// Reads size bytes into data, adding them to the check.
bool ReadChecked(QFile& file, void* data, qint64 size, quint32& crc)
{
    if (file.read(static_cast<char*>(data), size) != size)
        return false;
    crc = Crc(crc, data, size_t(size));
    return true;
}

bool WriteAll(QSaveFile& file, const void* data, size_t size)
{
    return file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
}

// The row ids of the stored runs, which must begin at the first note, ascend and leave no id
// twice.
bool TakeRuns(const std::vector<StoredRun>& runs, quint64 noteCount, RowIdRuns& into)
{
    // No runs are allowed exactly when there are no notes; this also keeps front() off an empty
    // vector.
    if (runs.empty() != (noteCount == 0) || (!runs.empty() && runs.front().firstIndex != 0))
        return false;
    for (size_t r = 0; r < runs.size(); ++r) {
        // A run ends where the next begins, the last at noteCount. With runs {10, 0} and {20, 3}
        // and five notes, the first covers ids 10 to 12 and the second 20 and 21.
        const quint64 end = r + 1 < runs.size() ? runs[r + 1].firstIndex : noteCount;
        // Refuses empty runs and indexes that go backwards, so the unsigned subtraction below
        // cannot wrap.
        if (end <= runs[r].firstIndex || end > noteCount)
            return false;
        const quint64 length = end - runs[r].firstIndex;
        // Keeps firstId + length within qint64, for the ids made below and for the next run's
        // comparison with this one.
        if (runs[r].firstId > std::numeric_limits<qint64>::max() - qint64(length))
            return false;
        // Compares with the last id of the run before: 10 + 3 - 1 = 12 in the example, so the next
        // run may begin at 13 at the earliest.
        if (r > 0 && runs[r].firstId <= runs[r - 1].firstId + qint64(runs[r].firstIndex - runs[r - 1].firstIndex) - 1)
            return false;
        for (quint64 i = 0; i < length; ++i)
            into.push_back(runs[r].firstId + qint64(i));
    }
    return into.size() == noteCount;
}

// The vector must not be empty; the reader gives it noteCount + 1 entries. Equal neighbours are
// empty notes: starts 0, 3, 3, 8 over 8 units are notes of 3, 0 and 5 units.
bool StartsFit(const std::vector<quint32>& starts, quint64 textUnits)
{
    if (starts.front() != 0 || starts.back() != textUnits)
        return false;
    return std::is_sorted(starts.cbegin(), starts.cend());
}

} // namespace

QString NotesCompanionPath(const QString& ledgerPath)
{
    const QFileInfo ledger(ledgerPath);
    return QStringLiteral("%1/.sums/%2.notes").arg(ledger.path(), ledger.fileName());
}

Outcome<KeptNoteColumn> ReadNotesCompanion(const QString& ledgerPath)
{
    QFile file(NotesCompanionPath(ledgerPath));
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("there are none"));
    Header header;
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header) || header.magic != kMagic ||
        header.form != kForm)
        return Refused(QStringLiteral("they are not in our form"));
    // The counts are bounded before they are multiplied, and the size must match exactly, so a
    // file cut short or with bytes added is refused. Three notes in one run with 10 units of text
    // make 104 + 16 + 16 + 20 = 156 bytes.
    if (header.noteCount > kMostNotes || header.runCount > header.noteCount || header.textUnits > kLargestText ||
        quint64(file.size()) != sizeof header + header.runCount * sizeof(StoredRun) +
                                    (header.noteCount + 1) * sizeof(quint32) + header.textUnits * sizeof(char16_t))
        return Refused(QStringLiteral("their sizes do not fit"));
    quint32 crc = Crc(0, reinterpret_cast<const char*>(&header) + kChecked, sizeof header - size_t(kChecked));
    std::vector<StoredRun> runs(header.runCount);
    auto notes = std::make_shared<NoteColumn>();
    notes->starts.resize(header.noteCount + 1);
    notes->text.resize(header.textUnits);
    if (!ReadChecked(file, runs.data(), qint64(runs.size() * sizeof(StoredRun)), crc) ||
        !ReadChecked(file, notes->starts.data(), qint64(notes->starts.size() * sizeof(quint32)), crc) ||
        !ReadChecked(file, notes->text.data(), qint64(notes->text.size() * sizeof(char16_t)), crc))
        return Refused(QStringLiteral("they cannot be read"));
    if (crc != header.check)
        return Refused(QStringLiteral("they are damaged"));
    // A matching CRC shows only that the bytes are as they were written; that the runs and starts
    // make sense together is tested separately, before anyone indexes text by them.
    if (!TakeRuns(runs, header.noteCount, notes->rowIds) || !StartsFit(notes->starts, header.textUnits))
        return Refused(QStringLiteral("their records are not in our form"));
    SummaryKey key;
    key.identity.device = dev_t(header.device);
    key.identity.inode = ino_t(header.inode);
    key.identity.size = off_t(header.size);
    key.identity.modified = timespec{time_t(header.modifiedSeconds), long(header.modifiedNanoseconds)};
    key.identity.changed = timespec{time_t(header.changedSeconds), long(header.changedNanoseconds)};
    // Not stored in the header, so it is set here.
    key.identity.regular = true;
    key.changeCounter = header.changeCounter;
    return KeptNoteColumn{key, std::move(notes)};
}

Outcome<> WriteNotesCompanion(const QString& ledgerPath, const KeptNoteColumn& kept)
{
    const NoteColumn& notes = *kept.notes;
    // Notes read from a table carry no row ids and are refused here unless there are none, since
    // the runs could not name their records.
    if (notes.starts.size() != notes.rowIds.size() + 1 || notes.text.size() > kLargestText)
        return FailureReason{QStringLiteral("the notes are not those of a ledger's records")};
    const QString path = NotesCompanionPath(ledgerPath);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return FailureReason{QStringLiteral("its folder cannot be made")};
    const FileIdentity& identity = kept.key.identity;
    Header header;
    header.magic = kMagic;
    header.form = kForm;
    header.device = quint64(identity.device);
    header.inode = quint64(identity.inode);
    header.size = qint64(identity.size);
    header.modifiedSeconds = qint64(identity.modified.tv_sec);
    header.modifiedNanoseconds = qint64(identity.modified.tv_nsec);
    header.changedSeconds = qint64(identity.changed.tv_sec);
    header.changedNanoseconds = qint64(identity.changed.tv_nsec);
    header.changeCounter = kept.key.changeCounter;
    header.noteCount = notes.rowIds.size();
    header.runCount = notes.rowIds.Runs().size();
    header.textUnits = notes.text.size();
    std::vector<StoredRun> runs;
    runs.reserve(notes.rowIds.Runs().size());
    for (const RowIdRuns::Run& run : notes.rowIds.Runs())
        runs.push_back({run.firstId, quint64(run.firstIndex)});
    // Computed once every header field after check is set; check itself lies outside the covered
    // bytes and can be filled in afterwards.
    quint32 crc = Crc(0, reinterpret_cast<const char*>(&header) + kChecked, sizeof header - size_t(kChecked));
    crc = Crc(crc, runs.data(), runs.size() * sizeof(StoredRun));
    crc = Crc(crc, notes.starts.data(), notes.starts.size() * sizeof(quint32));
    crc = Crc(crc, notes.text.data(), notes.text.size() * sizeof(char16_t));
    header.check = crc;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
    // leaves the earlier companion as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FailureReason{file.errorString()};
    if (!WriteAll(file, &header, sizeof header) || !WriteAll(file, runs.data(), runs.size() * sizeof(StoredRun)) ||
        !WriteAll(file, notes.starts.data(), notes.starts.size() * sizeof(quint32)) ||
        !WriteAll(file, notes.text.data(), notes.text.size() * sizeof(char16_t)) || !file.commit())
        return FailureReason{file.errorString()};
    return {};
}
