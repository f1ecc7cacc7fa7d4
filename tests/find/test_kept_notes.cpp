/*
 * Checks that text searches over notes kept in memory, or in the companion stored for a ledger,
 * give what the ledger files hold at the time of the search. ReadInBackground starts a read, and
 * calling what SourceOf returns waits for its end and gives the notes, or null when there was no
 * file. TakeFindData then receives the KeptNotes, and FindRows searches the data it made. Changes
 * are made only after the waiting, so that the kept notes are surely older than the file. Separate
 * KeptNotes objects stand for separate runs of the program.
 */
#include <QTest>

#include <future>

#include "find/find_filter.h"
#include "find/kept_notes.h"
#include "store/notes_companion.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

QStringList Names(const std::vector<RowRef>& rows)
{
    QStringList names;
    for (const RowRef row : rows)
        names << (row.Kind() == LedgerKind::Income ? u'I' : u'E') + QString::number(row.Index());
    return names;
}

// Sets the note of the income record with this row id, as another program would.
QString SetIncomeNote(int rowId, const QString& note)
{
    // The three texts go in with one arg call, which does not look again for place markers in what
    // it has just inserted; the number follows in a call of its own. Row ids count from 1, so row
    // id 2 is I1.
    return QStringLiteral("UPDATE %1 SET %2='%3' WHERE rowid=%4")
        .arg(QuotedRecordTable(), QuoteIdentifier(FilesOf(LedgerKind::Income).noteField), note)
        .arg(rowId);
}

// Both ledgers' notes read (from their companions where these hold) and waited for.
void ReadBoth(KeptNotes& notes)
{
    // Both reads are started before either is waited for, so they may overlap.
    for (const LedgerKind kind : kLedgerKinds)
        notes.ReadInBackground(LedgerPath(kind), FilesOf(kind).noteField);
    for (const LedgerKind kind : kLedgerKinds)
        notes.SourceOf(LedgerPath(kind))();
}

// Uses a new store and passes no earlier data, so the result depends only on the files and the
// given notes.
QStringList Found(const KeptNotes& notes, const QString& text)
{
    RecordStore store;
    const FindData data = TakeFindData(store, nullptr, &notes);
    FindFilter filter;
    filter.text = text;
    return Names(FindRows(data, filter));
}

} // namespace

// No store or notes are members: each test makes its own, because when they are created relative
// to a change in the files is what is being tested.
class KeptNotesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchesWhatTheFileHoldsNow_data();
    void searchesWhatTheFileHoldsNow();
    void aLedgerReadInSeveralParts();
    void aLedgerWithoutFileFindsNothing();
    void aReadStartsOnceTheReadsBeforeItEnded();
    void aCompanionServesOnlyTheFileItWasMadeFrom_data();
    void aCompanionServesOnlyTheFileItWasMadeFrom();
    void aCompanionThatHoldsIsWhatIsSearched();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void KeptNotesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    // The word bonus occurs once in each ledger, in I1 and E0, so a change to the income file must
    // leave the hit in E0 alone.
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 12, 1), "爸爸", "工资", "十二月工资"),
                                     Record(500.5, QDate(2026, 11, 30), "妈妈", "奖金", "Bonus Q4"),
                                     Record(200, QDate(2025, 12, 31), "乖乖", "压岁钱", "")});
    WriteLedger(LedgerKind::Expense, {Record(88.5, QDate(2026, 12, 20), "爸爸", "餐饮", "午饭 bonus"),
                                      Record(1200, QDate(2026, 12, 5), "妈妈", "服装", "冬衣")});
}

void KeptNotesTest::cleanup() { base_.reset(); }

void KeptNotesTest::searchesWhatTheFileHoldsNow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("unchanged since the read") << QString() << "bonus" << QStringList{"I1", "E0"};
    // Prize Q4 has the eight characters of Bonus Q4, so a check by length alone would miss the
    // change. The next row searches for the old text, which must no longer be found.
    QTest::newRow("a note rewritten at its length")
        << SetIncomeNote(2, QStringLiteral("Prize Q4")) << "prize" << QStringList{"I1"};
    QTest::newRow("the old text of a note rewritten at its length")
        << SetIncomeNote(2, QStringLiteral("Prize Q4")) << "bonus" << QStringList{"E0"};
    QTest::newRow("a note rewritten longer")
        << SetIncomeNote(3, QStringLiteral("红包 bonus")) << "bonus" << QStringList{"I1", "I2", "E0"};
    // With the first record gone, the one with row id 2 moves up to index 0. The hit must be named
    // by its present place, I0, and not by its place at the time of the read.
    QTest::newRow("a record deleted") << QStringLiteral("DELETE FROM %1 WHERE rowid=1").arg(QuotedRecordTable())
                                      << "bonus" << QStringList{"I0", "E0"};
}

void KeptNotesTest::searchesWhatTheFileHoldsNow()
{
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    KeptNotes notes;
    for (const LedgerKind kind : kLedgerKinds)
        notes.ReadInBackground(LedgerPath(kind), FilesOf(kind).noteField);
    for (const LedgerKind kind : kLedgerKinds)
        notes.SourceOf(LedgerPath(kind))(); // until the read has ended
    // The change goes straight to the file with SQL, past any RecordStore and the KeptNotes, which
    // are not told of it.
    if (!change.isEmpty())
        QVERIFY(RunSql(LedgerPath(LedgerKind::Income), change.toUtf8().constData()));

    RecordStore store;
    const FindData data = TakeFindData(store, nullptr, &notes);
    FindFilter filter;
    filter.text = text;
    QCOMPARE(Names(FindRows(data, filter)), rows);
}

void KeptNotesTest::aLedgerReadInSeveralParts()
{
    std::vector<LedgerRecord> records;
    // The characters around the number make each note unique as search text: 第1条 does not occur in
    // 第11条.
    for (int i = 0; i < 9000; ++i)
        records.push_back(Record(1, QDate(2026, 1, 1), "爸爸", "工资", QStringLiteral("第%1条").arg(i)));
    WriteLedger(LedgerKind::Income, records);
    KeptNotes notes;
    notes.ReadInBackground(LedgerPath(LedgerKind::Income), FilesOf(LedgerKind::Income).noteField);
    const std::shared_ptr<const NoteColumn> read = notes.SourceOf(LedgerPath(LedgerKind::Income))();
    QVERIFY(read);
    QCOMPARE(read->rowIds.size(), size_t(9000)); // each record once, at its place
    // Row ids start at 1 and indexes at 0, so index 4096 must hold 4097; a part lost or read twice
    // would shift it.
    QCOMPARE(read->rowIds[4096], 4097);
    // One start more than there are notes: the last entry marks the end of the last note.
    QCOMPARE(read->starts.size(), size_t(9001));
    RecordStore store;
    const FindData data = TakeFindData(store, nullptr, &notes);
    FindFilter filter;
    // The first and last records and those on either side of 4096 and 8192, where a record could
    // be lost, doubled or shifted if parts are joined wrongly.
    for (const int i : {0, 4095, 4096, 8191, 8192, 8999}) {
        filter.text = QStringLiteral("第%1条").arg(i);
        QCOMPARE(Names(FindRows(data, filter)), QStringList{QStringLiteral("I%1").arg(i)});
    }
}

void KeptNotesTest::aLedgerWithoutFileFindsNothing()
{
    KeptNotes notes;
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    for (const LedgerKind kind : kLedgerKinds)
        notes.ReadInBackground(LedgerPath(kind), FilesOf(kind).noteField);
    // A missing file ends the read with null instead of leaving the caller waiting. The search
    // below then still covers the expense ledger.
    QCOMPARE(notes.SourceOf(LedgerPath(LedgerKind::Income))(), nullptr);
    RecordStore store;
    const FindData data = TakeFindData(store, nullptr, &notes);
    FindFilter filter;
    filter.text = QStringLiteral("bonus");
    QCOMPARE(Names(FindRows(data, filter)), QStringList{"E0"});
}

void KeptNotesTest::aReadStartsOnceTheReadsBeforeItEnded()
{
    const QString income = LedgerPath(LedgerKind::Income);
    QVERIFY(QFile::remove(income));
    KeptNotes notes;
    // Must be declared after notes, so that it is destroyed first: a promise destroyed without a
    // value makes its future ready, which releases the waiting read.
    std::promise<void> recordsRead; // given up before the read is waited for, should a check fail
    notes.ReadInBackground(income, FilesOf(LedgerKind::Income).noteField, {recordsRead.get_future().share()});
    // The file comes before the records read ends: a notes read that had not waited found none.
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 1, 31), "爸爸", "工资", "一月工资")});
    recordsRead.set_value();
    // A result that is not null proves the read began after the file was written, since the file
    // was missing when the read was asked for.
    QVERIFY(notes.SourceOf(income)());
    RecordStore store;
    const FindData data = TakeFindData(store, nullptr, &notes);
    FindFilter filter;
    filter.text = QStringLiteral("一月");
    QCOMPARE(Names(FindRows(data, filter)), QStringList{"I0"});
}

// A row sets a change by another program, a note written here, or neither. Each rewrite is
// searched for both its new and its old text, since a stale companion would miss the one and find
// the other.
void KeptNotesTest::aCompanionServesOnlyTheFileItWasMadeFrom_data()
{
    QTest::addColumn<QString>("change");   // by another program
    QTest::addColumn<QString>("noteHere"); // written here through the store into the second income record
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("unchanged since the companion was made")
        << QString() << QString() << "bonus" << QStringList{"I1", "E0"};
    QTest::newRow("a note rewritten at its length by another program")
        << SetIncomeNote(2, QStringLiteral("Prize Q4")) << QString() << "prize" << QStringList{"I1"};
    QTest::newRow("the old text of a note another program rewrote")
        << SetIncomeNote(2, QStringLiteral("Prize Q4")) << QString() << "bonus" << QStringList{"E0"};
    QTest::newRow("a record another program deleted")
        << QStringLiteral("DELETE FROM %1 WHERE rowid=1").arg(QuotedRecordTable()) << QString() << "bonus"
        << QStringList{"I0", "E0"};
    QTest::newRow("a note rewritten at its length here")
        << QString() << QStringLiteral("Prize Q4") << "prize" << QStringList{"I1"};
    QTest::newRow("the old text of a note rewritten here")
        << QString() << QStringLiteral("Prize Q4") << "bonus" << QStringList{"E0"};
}

// The notes kept by one run of the program, then a change, then the next run's search.
void KeptNotesTest::aCompanionServesOnlyTheFileItWasMadeFrom()
{
    QFETCH(QString, change);
    QFETCH(QString, noteHere);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    {
        // The block ends this run: before is destroyed, and by then both companions must be
        // readable, as the checks after it require.
        KeptNotes before;
        ReadBoth(before);
    }
    for (const LedgerKind kind : kLedgerKinds)
        QVERIFY(ReadNotesCompanion(LedgerPath(kind)));
    if (!change.isEmpty())
        QVERIFY(RunSql(LedgerPath(LedgerKind::Income), change.toUtf8().constData()));
    if (!noteHere.isEmpty()) {
        // The store is limited to this block, so it is gone before the next run reads. The other
        // values repeat those of the fixture, so only the note differs.
        RecordStore store;
        QVERIFY(store.Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(store.GoToRow(2));
        QVERIFY(store.Write(Record(500.5, QDate(2026, 11, 30), "妈妈", "奖金", noteHere).Values()));
    }
    // Starts with nothing in memory, so whatever it knows comes from the companions or from the
    // ledger files.
    KeptNotes after;
    ReadBoth(after);
    QCOMPARE(Found(after, text), rows);
}

// A companion that holds for its file is what the next run searches: one made by hand for the
// income file as it is now, whose notes are not the file's, is found.
void KeptNotesTest::aCompanionThatHoldsIsWhatIsSearched()
{
    {
        KeptNotes before;
        ReadBoth(before);
    }
    const QString income = LedgerPath(LedgerKind::Income);
    Outcome<KeptNoteColumn> kept = ReadNotesCompanion(income);
    QVERIFY(kept);
    // Copies the column so that it can be changed; the row ids stay those of the file, and only
    // the texts are replaced below.
    auto notes = std::make_shared<NoteColumn>(*kept->notes);
    notes->text = {u'甲', u'乙', u'丙'};
    // Note i runs from starts[i] up to starts[i + 1], so 乙 at position 1 is the whole note of I1.
    notes->starts = {0, 1, 2, 3};
    // The key is kept as it was read, so the companion still counts as made from the unchanged
    // income file.
    QVERIFY(WriteNotesCompanion(income, KeptNoteColumn{kept->key, notes}));
    KeptNotes after;
    ReadBoth(after);
    QCOMPARE(Found(after, QStringLiteral("乙")), QStringList{"I1"});
    // The income file still says Bonus Q4 in I1. That only E0 is found shows that the companion
    // was searched in place of the file.
    QCOMPARE(Found(after, QStringLiteral("bonus")), QStringList{"E0"});
}

QTEST_MAIN(KeptNotesTest)
#include "test_kept_notes.moc"
