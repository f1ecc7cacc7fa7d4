// The notes' companion: what it gives back, and the damaged or hostile companions it refuses.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <cstring>

#include "store/notes_companion.h"

namespace {

// Where the parts of a companion of three notes in two runs of row ids lie.
constexpr qint64 kHeaderSize = 104;
constexpr qint64 kNoteCountAt = 80;
constexpr qint64 kRunsAt = kHeaderSize;
// The two runs of 16 bytes put the starts at 104 + 32 = 136, and four starts of 4 bytes, one more
// than the three notes, put the text at 152. These places hold only for the notes of TypedNotes,
// so a change there must be carried over here.
constexpr qint64 kStartsAt = kRunsAt + 2 * 16;
constexpr qint64 kTextAt = kStartsAt + 4 * 4;

// Each number in the key has a value of its own, so two numbers swapped on the way to the file and
// back would give a key that differs from this one.
SummaryKey TypedKey()
{
    SummaryKey key;
    key.identity.device = 2049;
    key.identity.inode = 1234567;
    key.identity.size = 8192;
    key.identity.modified = {1798761600, 123456789};
    key.identity.changed = {1798761601, 987654321};
    key.identity.regular = true;
    key.changeCounter = 42;
    return key;
}

// 午饭 (row 1), no note (row 2), 冬衣 (row 5).
std::shared_ptr<NoteColumn> TypedNotes()
{
    auto notes = std::make_shared<NoteColumn>();
    for (const qint64 id : {1, 2, 5})
        notes->rowIds.push_back(id);
    notes->text = {u'午', u'饭', u'冬', u'衣'};
    // Note i reaches from starts[i] up to starts[i + 1], counted in UTF-16 units. Row 2 lies
    // between 2 and 2 and so has an empty text; the last start, 4, is the length of the whole
    // text.
    notes->starts = {0, 2, 2, 4};
    return notes;
}

// The type of the value decides how many bytes are overwritten, in the machine's own byte order,
// so a caller casts to the width of the place it fills. The place must lie wholly within the
// bytes.
void Put(QByteArray& bytes, qint64 at, auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); }

// The check made to fit the bytes, as a hostile writer would.
void Recheck(QByteArray& bytes)
{
    const auto* checked = reinterpret_cast<const Bytef*>(bytes.constData() + 16);
    // The check at byte 12 is the CRC-32 of everything from byte 16 to the end. It lies outside
    // what it covers, so putting it in does not change the sum.
    Put(bytes, 12, quint32(crc32_z(0, checked, size_t(bytes.size() - 16))));
}

} // namespace

class NotesCompanionTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void givesBackWhatWasKept();
    void refusesWhatNoReadGives_data();
    void refusesWhatNoReadGives();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString ledger_;
};

void NotesCompanionTest::init()
{
    // QTest calls this before each test and each data row, so every row spoils a whole companion
    // of its own. The ledger is only a path: no file is made there.
    dir_ = std::make_unique<QTemporaryDir>();
    ledger_ = dir_->filePath(QStringLiteral("收入数据库.edb"));
    QVERIFY(WriteNotesCompanion(ledger_, KeptNoteColumn{TypedKey(), TypedNotes()}));
}

void NotesCompanionTest::givesBackWhatWasKept()
{
    QCOMPARE(NotesCompanionPath(ledger_), dir_->filePath(QStringLiteral(".sums/收入数据库.edb.notes")));
    QCOMPARE(QFile(NotesCompanionPath(ledger_)).size(), kTextAt + 8);
    const Outcome<KeptNoteColumn> kept = ReadNotesCompanion(ledger_);
    QVERIFY(kept);
    QVERIFY(kept->key == TypedKey());
    const NoteColumn& notes = *kept->notes;
    QCOMPARE(notes.rowIds.size(), size_t(3));
    QCOMPARE(notes.rowIds[0], 1);
    QCOMPARE(notes.rowIds[1], 2);
    QCOMPARE(notes.rowIds[2], 5);
    QCOMPARE(QString(reinterpret_cast<const QChar*>(notes.text.data()), qsizetype(notes.text.size())),
             QStringLiteral("午饭冬衣"));
    QCOMPARE(notes.starts, (std::vector<quint32>{0, 2, 2, 4}));
}

void NotesCompanionTest::refusesWhatNoReadGives_data()
{
    QTest::addColumn<int>("kind"); // 0: a byte changed, 1: cut to the size, 2: bytes put, check made to fit
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto i64 = [](qint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    QTest::newRow("a note's byte changed") << 0 << kTextAt + 1 << QByteArray() << "they are damaged";
    QTest::newRow("the key's counter changed") << 0 << qint64(72) << QByteArray() << "they are damaged";
    // Leaves 158 of the 160 bytes. The cut breaks the check as well, yet the size is the reason
    // expected, so the reader has to judge the sizes first.
    QTest::newRow("cut short") << 1 << kTextAt + 6 << QByteArray() << "their sizes do not fit";
    QTest::newRow("empty") << 1 << qint64(0) << QByteArray() << "they are not in our form";
    QTest::newRow("another form") << 2 << qint64(8) << u32(2) << "they are not in our form";
    // Four notes would need five starts, more than the file has room for. The check fits again in
    // the rows of kind 2, so the refusal has to come from the contents themselves.
    QTest::newRow("more notes than the file holds") << 2 << kNoteCountAt << i64(4) << "their sizes do not fit";
    // The starts become 0, 3, 1, 4: the second note would end before it begins.
    QTest::newRow("starts that go back") << 2 << kStartsAt + 4 << u32(3) + u32(1)
                                         << "their records are not in our form";
    QTest::newRow("a text longer than its notes")
        << 2 << kStartsAt + 12 << u32(3) << "their records are not in our form";
    // The second run's row id turns from 5 into 2, which the first run, rows 1 and 2, already
    // holds.
    QTest::newRow("a row id twice") << 2 << kRunsAt + 16 << i64(2) << "their records are not in our form";
    QTest::newRow("a run past the last note") << 2 << kRunsAt + 24 << i64(3) << "their records are not in our form";
    QTest::newRow("a run before the first note") << 2 << kRunsAt + 8 << i64(1) << "their records are not in our form";
}

void NotesCompanionTest::refusesWhatNoReadGives()
{
    QFETCH(int, kind);
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFile file(NotesCompanionPath(ledger_));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray whole = file.readAll();
    file.close();
    if (kind == 0)
        whole[at] = char(whole[at] ^ 0x01);
    if (kind == 1)
        whole.truncate(at);
    if (kind == 2) {
        // As many bytes go in as come out, so the file keeps its 160 bytes and no row of this kind
        // fails merely for its length.
        whole.replace(at, bytes.size(), bytes);
        Recheck(whole);
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(whole), whole.size());
    file.close();
    const Outcome<KeptNoteColumn> kept = ReadNotesCompanion(ledger_);
    QVERIFY(!kept);
    QCOMPARE(kept.Reason(), QStringLiteral("the kept notes are not used: ") + reason);
}

QTEST_MAIN(NotesCompanionTest)
#include "test_notes_companion.moc"
