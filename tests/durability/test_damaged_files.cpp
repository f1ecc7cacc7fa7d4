/*
 * Damages a ledger or category file in one of many ways, drives the real window over it and checks
 * that the program either uses the file or refuses it and leaves its bytes alone. Each data row
 * names a target, a kind of damage, a number for it and whether refusal is required. The test
 * writes good records, spoils the file, notes its bytes, then opens the window and tries to add an
 * entry while standard error is captured. The dialogs decide whether the file was refused; the
 * bytes and the log are checked after that.
 */
#include <QComboBox>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

#include <cstdio>
#include <unistd.h>

#include "support/file_helpers.h"
#include "support/ordinary_user.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

namespace {

// Standard error, caught while an object of this lives.
class CapturedStderr final {
public:
    // Keeps a duplicate of the real standard error before dup2 points the descriptor at a
    // temporary file, so that Release can put it back.
    CapturedStderr() : file_(std::tmpfile()), saved_(dup(fileno(stderr)))
    {
        // Text buffered before the capture goes to the old destination; without the flush it would
        // turn up in the captured text.
        std::fflush(stderr);
        dup2(fileno(file_), fileno(stderr));
    }
    ~CapturedStderr() { Release(); }
    QString Text()
    {
        // Ends the capture before reading. The temporary file and the redirected descriptor share
        // one file position, so rewinding during the capture would also move where new errors are
        // written.
        Release();
        std::rewind(file_);
        QByteArray text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, qsizetype(n));
        return QString::fromUtf8(text);
    }

private:
    void Release()
    {
        // A saved_ of -1 means the stream is already restored, so the destructor does nothing
        // after Text has run.
        if (saved_ < 0)
            return;
        // Flushed while the descriptor still leads to the temporary file, or the last buffered
        // errors would miss it.
        std::fflush(stderr);
        dup2(saved_, fileno(stderr));
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

enum class Target { IncomeLedger, ExpenseLedger, IncomeCategories, ExpenseCategories };

} // namespace

// Lets the enum travel through a test data column and QFETCH. The macro specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Target)

class DamagedFilesTest final : public QObject {
    Q_OBJECT
private slots:
    void pagesRefuseDamagedFilesAndLeaveThemAlone_data();
    void pagesRefuseDamagedFilesAndLeaveThemAlone();
};

void DamagedFilesTest::pagesRefuseDamagedFilesAndLeaveThemAlone_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("detail");
    QTest::addColumn<bool>("refused"); // else the store may refuse it or read what is left
    const QList<std::pair<Target, const char*>> targets{{Target::IncomeLedger, "income ledger"},
                                                        {Target::ExpenseLedger, "expense ledger"},
                                                        {Target::IncomeCategories, "income categories"},
                                                        {Target::ExpenseCategories, "expense categories"}};
    for (const auto& [target, name] : targets) {
        for (const char* damage : {"missing", "empty", "text", "foreign", "layout", "directory", "read-only"})
            QTest::addRow("%s, %s", name, damage) << target << QString::fromLatin1(damage) << 0 << true;
        // The cuts sit around borders: 99 bytes is one short of the 100-byte SQLite header and 100
        // just holds it; 4095 and 4096 do the same for the first 4096 bytes.
        for (const int offset : {16, 99, 100, 1024, 4095, 4096, 5000, 8191})
            QTest::addRow("%s, truncated at %d", name, offset)
                << target << QStringLiteral("truncated") << offset << false;
        // The seed travels in the detail column and feeds the random generator, so a row flips the
        // same places again for a file of the same size.
        for (int seed = 1; seed <= 4; ++seed)
            QTest::addRow("%s, flipped bytes %d", name, seed) << target << QStringLiteral("flipped") << seed << false;
        // Files of ours that another program made hostile.
        for (const char* hostile :
             {"trigger wiping the records", "renamed column", "extra table", "view", "index of another's"})
            QTest::addRow("%s, %s", name, hostile) << target << QString::fromLatin1(hostile) << 0 << true;
        // Only for ledgers, since the reordering swaps the person and category columns and
        // addresses columns 0 to 4.
        if (target == Target::IncomeLedger || target == Target::ExpenseLedger)
            QTest::addRow("%s, reordered columns", name) << target << QStringLiteral("reordered columns") << 0 << true;
    }
}

void DamagedFilesTest::pagesRefuseDamagedFilesAndLeaveThemAlone()
{
    QFETCH(Target, target);
    QFETCH(QString, damage);
    QFETCH(int, detail);
    QFETCH(bool, refused);
    WindowFixture f;
    const bool ledger = target == Target::IncomeLedger || target == Target::ExpenseLedger;
    const LedgerKind kind =
        target == Target::IncomeLedger || target == Target::IncomeCategories ? LedgerKind::Income : LedgerKind::Expense;
    std::vector<LedgerRecord> records;
    // Sixty notes of 40 Chinese characters, 120 bytes each in UTF-8, make 7200 bytes of notes
    // alone, so a ledger reaches well past its first 4096 bytes. The day, 1 + i % 28, stays valid
    // in January.
    for (int i = 0; i < 60; ++i)
        records.push_back(Record(i, QDate(2008, 1, 1 + i % 28), "妈妈", "工资", QString(40, QChar(u'备'))));
    WriteLedger(kind, records);
    const QString path = ledger ? LedgerPath(kind) : CategoryPath(kind);
    const QByteArray original = FileBytes(path);
    const Layout layout = ledger ? LedgerLayout(kind) : CategoryLayout(kind);
    const auto column = [&layout](int i) { return QStringLiteral("\"%1\"").arg(layout[i].name); };
    const auto runSql = [&path](const QString& sql) { return RunSql(path, sql.toUtf8().constData()); };

    if (damage == u"missing") {
        QVERIFY(QFile::remove(path));
    } else if (damage == u"empty") {
        QVERIFY(WriteFileBytes(path, {}));
    } else if (damage == u"text") {
        QVERIFY(WriteFileBytes(path, "本次进帐,进帐时间\r\n100,2008-03-05\r\n"));
    } else if (damage == u"foreign") {
        QVERIFY(QFile::remove(path));
        QVERIFY(RunSql(
            path, "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO accounts(name) VALUES('x');"));
    } else if (damage == u"layout") {
        QVERIFY(RunSql(path, "ALTER TABLE \"记录\" ADD COLUMN \"照片\" BLOB;"));
    } else if (damage == u"directory") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    } else if (damage == u"read-only") {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    } else if (damage == u"truncated") {
        QVERIFY(WriteFileBytes(path, original.left(detail)));
    } else if (damage == u"trigger wiping the records") {
        // If such a file were accepted, the first record added would delete every record in the
        // table, the new one included.
        QVERIFY(runSql(
            QStringLiteral("CREATE TRIGGER \"清空\" AFTER INSERT ON \"记录\" BEGIN DELETE FROM \"记录\"; END;")));
    } else if (damage == u"renamed column") {
        QVERIFY(runSql(QStringLiteral("ALTER TABLE \"记录\" RENAME COLUMN %1 TO \"金额\";").arg(column(0))));
    } else if (damage == u"reordered columns") {
        // The category column before the person column, every other column in its place.
        const QString columns = QStringList{column(0), column(1), column(3), column(2), column(4)}.join(u',');
        // The SELECT lists the columns in their new order, so values stay under their own names.
        // Both moved columns are TEXT here, so types by position do not show the swap; names do.
        QVERIFY(runSql(QStringLiteral("CREATE TABLE \"新\"(%1 REAL,%2 DATETEXT,%3 TEXT,%4 TEXT,%5 TEXT); "
                                      "INSERT INTO \"新\" SELECT %6 FROM \"记录\"; DROP TABLE \"记录\"; "
                                      "ALTER TABLE \"新\" RENAME TO \"记录\";")
                           .arg(column(0), column(1), column(3), column(2), column(4), columns)));
    } else if (damage == u"extra table") {
        QVERIFY(runSql(QStringLiteral("CREATE TABLE \"附表\"(x); INSERT INTO \"附表\" VALUES(1);")));
    } else if (damage == u"view") {
        QVERIFY(runSql(QStringLiteral("CREATE VIEW \"视图\" AS SELECT * FROM \"记录\";")));
    } else if (damage == u"index of another's") {
        QVERIFY(runSql(QStringLiteral("CREATE INDEX \"索引\" ON \"记录\"(%1);").arg(column(0))));
    } else if (damage == u"flipped") {
        QByteArray bytes = original;
        // Eight flips of one bit each, at offsets from 4096 up to the last byte: a drawn bit
        // number 3 gives the mask 8. The file must be longer than 4096 bytes for the range to hold
        // anything.
        QRandomGenerator random{quint32(detail)};
        // Inside the data pages, beyond the header and the schema page.
        for (int i = 0; i < 8; ++i)
            bytes[qsizetype(4096 + random.bounded(int(bytes.size()) - 4096))] ^= char(1 << random.bounded(8));
        QVERIFY(WriteFileBytes(path, bytes));
    }
    // Taken after the damage: a refused file must stay exactly as damaged, not return to its
    // original state.
    const QByteArray before = FileBytes(path);

    // Must start before the window opens, so that a refusal logged at any point from there on is
    // caught.
    CapturedStderr errors;
    // As root, who may write any file, the program runs as an ordinary user for this case.
    std::optional<AsOrdinaryUser> user;
    if (damage == u"read-only")
        user.emplace(QStringList{f.Base().Path()});
    f.Open();
    if (ledger) {
        f.Click(LedgerTexts(kind).pageButton);
        // Whether the page took the file is read from the store, as opening a ledger page shows no
        // message either way. The failure message is demanded only if the file was not opened; an
        // opened one may still fail to add.
        const bool opened = f.Store().OpenPath() == path;
        QVERIFY(f.Dialogs().Boxes().isEmpty());
        f.Click(LedgerTexts(kind).addButton);
        f.Type(LedgerTexts(kind).amountBox, "5");
        f.Click(LedgerTexts(kind).addButton);
        if (!opened)
            QCOMPARE(f.Dialogs().Texts(), QStringList{"添加失败！"});
    } else {
        f.Click(LedgerTexts(kind).pageButton);
        const QStringList entry = f.Dialogs().Texts();
        // Hides the row's `refused` within this branch: here it means that entering the page
        // showed the cannot-open message. Any other message fails the test.
        const bool refused = entry == QStringList{"无法打开系统数据库，请检查！"};
        QVERIFY(refused || entry.isEmpty());
        f.Click("按钮15");
        f.Type(CategoryTexts(kind).settingsEdit, "新类别");
        f.Dialogs().AnswerYes();
        f.Click(CategoryTexts(kind).settingsAddButton);
        if (refused)
            QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("数据库原因，添加失败！"));
    }
    // Gives up the ordinary user before the files are read back and compared.
    user.reset();
    const QString logged = errors.Text();
    const bool refusedSomewhere =
        f.Dialogs().Texts().contains("添加失败！") || f.Dialogs().Texts().contains("数据库原因，添加失败！");
    qInfo("%s", refusedSomewhere ? "refused and left alone" : "damage not seen; the file was usable");
    // Rows marked refused must end in a failed add. Truncated and flipped files may go either way,
    // but a failed add binds them to the same checks below.
    if (refused)
        QVERIFY(refusedSomewhere);
    if (refusedSomewhere) {
        QCOMPARE(FileBytes(path), before);
        // A read-only file opens and shows; only its changes fail, with the page's message.
        if (damage != u"read-only")
            QVERIFY2(logged.contains(QStringLiteral("qinghe: refused ") + path), qPrintable(logged));
    }
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

QTEST_MAIN(DamagedFilesTest)
#include "test_damaged_files.moc"
