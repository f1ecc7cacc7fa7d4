#include "find/kept_notes.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "base/file_stamp.h"
#include "store/notes_companion.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"

struct KeptNotes::Read {
    SummaryKey key;
    std::shared_ptr<const NoteColumn> notes;
};

namespace {

// Records read in one short transaction: a change waits for one such part at most, never for
// the whole read.
constexpr int kPartRows = 4096;
constexpr int kChangeCounterOffset = 24;

// The key of the file the connection reads, taken while a transaction holds it: its header
// through the connection's own handle (a descriptor of our own, closed, would drop this
// process's locks on the file), then its status. None in WAL mode, whose commits leave both.
std::optional<SummaryKey> KeyWithin(sqlite3* db, const QString& path)
{
    const QByteArray header = ReadFileHeader(db);
    const std::optional<FileIdentity> identity = Identify(path);
    if (header.size() <= kChangeCounterOffset + 4 || !identity || !identity->regular || InWalMode(header))
        return std::nullopt;
    return SummaryKey{*identity, qFromBigEndian<quint32>(header.constData() + kChangeCounterOffset)};
}

// Every note with its row id, in row-id order, read in parts; it holds only when the file was
// in the same state in every part, so that no commit came between them.
std::shared_ptr<const KeptNotes::Read> ReadNotes(const QString& path, const QString& noteField)
{
    const Outcome<CheckedConnection> connection = ConnectRecordFile(path, ConnectionUse::ReadOnly);
    if (!connection)
        return nullptr;
    const Layout& layout = connection->layout;
    const auto field =
        std::find_if(layout.cbegin(), layout.cend(), [&](const Field& f) { return f.name == noteField; });
    if (field == layout.cend() || field->type != FieldType::Text)
        return nullptr;
    sqlite3* db = connection->db.get();
    Statement rows = Prepare(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid LIMIT ?2")
                                     .arg(QuoteIdentifier(noteField), QuotedRecordTable()));
    if (!rows)
        return nullptr;
    auto notes = std::make_shared<NoteColumn>();
    // Each note on its own, a byte-order mark in it kept, as QString::fromUtf8 reads one.
    QStringDecoder toUtf16(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Room for every note at once: the file holds their UTF-8, and UTF-16 takes no more units
    // than UTF-8 takes bytes. Only the part written to takes memory, and the text never moves
    // while it grows.
    notes->text.reserve(size_t(StampOf(path).size));
    std::optional<SummaryKey> key;
    qint64 after = std::numeric_limits<qint64>::min();
    for (int partRows = kPartRows; partRows == kPartRows;) {
        if (!Execute(db, "BEGIN"))
            return nullptr;
        sqlite3_bind_int64(rows.get(), 1, after);
        sqlite3_bind_int(rows.get(), 2, kPartRows);
        int rc = sqlite3_step(rows.get()); // the first step takes the read lock
        const std::optional<SummaryKey> now = KeyWithin(db, path);
        for (partRows = 0; rc == SQLITE_ROW; ++partRows, rc = sqlite3_step(rows.get())) {
            after = sqlite3_column_int64(rows.get(), 0);
            notes->rowIds.push_back(after);
            notes->starts.push_back(quint32(notes->text.size()));
            // Straight from SQLite's UTF-8 into the end of the text, as QString::fromUtf8 reads it.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1));
            const qsizetype size = sqlite3_column_bytes(rows.get(), 1);
            const size_t at = notes->text.size();
            notes->text.resize(at + size_t(size)); // never more UTF-16 units than UTF-8 bytes
            const QChar* end =
                toUtf16.appendToBuffer(reinterpret_cast<QChar*>(notes->text.data() + at), QByteArrayView(bytes, size));
            notes->text.resize(size_t(reinterpret_cast<const char16_t*>(end) - notes->text.data()));
        }
        sqlite3_reset(rows.get());
        Execute(db, "COMMIT");
        if (rc != SQLITE_DONE || !now || (key && !(*key == *now)))
            return nullptr;
        key = now;
    }
    notes->starts.push_back(quint32(notes->text.size()));
    notes->starts.shrink_to_fit();
    auto read = std::make_shared<KeptNotes::Read>();
    read->key = *key;
    read->notes = std::move(notes);
    return read;
}

// The companion's notes while the file is still as they were read, else the file's own, which
// then replace the companion.
std::shared_ptr<const KeptNotes::Read> KeptOrRead(const QString& path, const QString& noteField)
{
    if (const std::optional<SummaryKey> now = SummaryKeyOf(path)) {
        Outcome<KeptNoteColumn> kept = ReadNotesCompanion(path);
        if (kept && kept->key == *now)
            return std::make_shared<const KeptNotes::Read>(KeptNotes::Read{kept->key, std::move(kept->notes)});
    }
    std::shared_ptr<const KeptNotes::Read> read = ReadNotes(path, noteField);
    if (read)
        (void)WriteNotesCompanion(path, KeptNoteColumn{read->key, read->notes}); // without one they are read again
    return read;
}

QString KeyOf(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

} // namespace

KeptNotes::~KeptNotes()
{
    for (auto& [path, read] : reads_)
        read.wait();
}

void KeptNotes::ReadInBackground(const QString& path, const QString& noteField,
                                 const std::vector<std::shared_future<void>>& after)
{
    const QString key = KeyOf(path);
    reads_[key] = std::async(std::launch::async, [key, noteField, after] {
                      for (const std::shared_future<void>& read : after)
                          read.wait();
                      return KeptOrRead(key, noteField);
                  }).share();
}

NotesSource KeptNotes::SourceOf(const QString& path) const
{
    const QString key = KeyOf(path);
    const auto found = reads_.find(key);
    if (found == reads_.end())
        return [] { return std::shared_ptr<const NoteColumn>(); };
    return [key, read = found->second]() -> std::shared_ptr<const NoteColumn> {
        const std::shared_ptr<const Read>& done = read.get();
        if (!done || !(SummaryKeyOf(key) == done->key))
            return nullptr;
        return done->notes;
    };
}
