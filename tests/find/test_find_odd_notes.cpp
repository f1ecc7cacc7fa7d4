// The find window's sorts and text search over notes that are empty, hold emoji, full-width
// letters or letters in either case, with records that tie; the notes read from the files by
// the find window itself and kept from a read made beforehand.
#include <QTest>

#include "find/find_filter.h"
#include "find/find_sort.h"
#include "find/kept_notes.h"
#include "support/temp_base.h"

namespace {

const QDate kDay(2026, 12, 1);

// Income I0..I4 and expense E0..E3.
void WriteFixture()
{
    WriteLedger(LedgerKind::Income, {Record(10, kDay, "爸爸", "工资", ""), Record(20, kDay, "妈妈", "工资", "😀早餐"),
                                     Record(10, kDay, "爸爸", "奖金", "ＡＢ超市"),
                                     Record(30, kDay, "乖乖", "奖金", "Tea"), Record(20, kDay, "妈妈", "工资", "")});
    WriteLedger(LedgerKind::Expense,
                {Record(10, kDay, "爸爸", "餐饮", "tea"), Record(20, kDay, "妈妈", "餐饮", "😀早餐"),
                 Record(5, kDay, "乖乖", "服装", "Ａ"), Record(10, kDay, "爸爸", "餐饮", "中")});
}

QStringList Names(const std::vector<RowRef>& rows)
{
    QStringList names;
    for (const RowRef row : rows)
        names << (row.Kind() == LedgerKind::Income ? u'I' : u'E') + QString::number(row.Index());
    return names;
}

// Each row twice: the notes read by the find window, and kept from a read beforehand.
template <typename... Values> void BothSources(const char* name, Values... values)
{
    for (const bool kept : {false, true}) {
        const QString source = kept ? QStringLiteral("kept") : QStringLiteral("read here");
        QTestData& row = QTest::newRow(qPrintable(QStringLiteral("%1, notes %2").arg(QString::fromUtf8(name), source)));
        row << kept;
        ((row << values), ...);
    }
}

} // namespace

class FindOddNotesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sorts_data();
    void sorts();
    void textSearch_data();
    void textSearch();

private:
    FindData Data(bool kept);

    std::unique_ptr<TempBaseDirectory> base_;
    RecordStore store_;
    KeptNotes notes_;
};

void FindOddNotesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    WriteFixture();
}

void FindOddNotesTest::cleanup()
{
    store_.CloseAll();
    base_.reset();
}

FindData FindOddNotesTest::Data(bool kept)
{
    if (!kept)
        return TakeFindData(store_);
    for (const LedgerKind kind : kLedgerKinds)
        notes_.ReadInBackground(LedgerPath(kind), FilesOf(kind).noteField);
    return TakeFindData(store_, nullptr, &notes_);
}

void FindOddNotesTest::sorts_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("firstColumn"); // -1: none; the rows come in record order
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    // Notes by their UTF-16 units: empty first, ASCII by case (T before t), Chinese, emoji
    // (a surrogate pair), then full-width letters; a note before the longer one it begins.
    // Equal notes in record order, income first, whichever way.
    BothSources("备注 up", -1, int(FindColumn::Note), true,
                QStringList{"I0", "I4", "I3", "E0", "E3", "I1", "E1", "E2", "I2"});
    BothSources("备注 down", -1, int(FindColumn::Note), false,
                QStringList{"I2", "E2", "I1", "E1", "E3", "E0", "I3", "I0", "I4"});
    BothSources("金额 up, ties in record order", -1, int(FindColumn::Amount), true,
                QStringList{"E2", "I0", "I2", "E0", "E3", "I1", "I4", "E1", "I3"});
    BothSources("金额 down, ties in record order", -1, int(FindColumn::Amount), false,
                QStringList{"I3", "I1", "I4", "E1", "I0", "I2", "E0", "E3", "E2"});
    BothSources("金额 down after 备注 up, ties in note order", int(FindColumn::Note), int(FindColumn::Amount), false,
                QStringList{"I3", "I4", "I1", "E1", "I0", "E0", "E3", "I2", "E2"});
    BothSources("家庭成员 up after 金额 up", int(FindColumn::Amount), int(FindColumn::Person), true,
                QStringList{"I0", "I2", "E0", "E3", "E2", "I3", "I1", "I4", "E1"});
}

void FindOddNotesTest::sorts()
{
    QFETCH(bool, kept);
    QFETCH(int, firstColumn);
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    const FindData data = Data(kept);
    std::vector<RowRef> rows = FindRows(data, {});
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (firstColumn < 0) {
        PutInRankOrder(*RanksOf(data, FindColumn(column)), rows, order);
    } else {
        SortRows(data, rows, FindColumn(firstColumn), Qt::AscendingOrder);
        SortRows(data, rows, FindColumn(column), order);
    }
    QCOMPARE(Names(rows), expected);
}

void FindOddNotesTest::textSearch_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    BothSources("Latin letters in either case", QStringLiteral("tEA"), QStringList{"I3", "E0"});
    BothSources("full-width letters in either case", QStringLiteral("ａｂ"), QStringList{"I2"});
    BothSources("a full-width letter is not its ASCII one", QStringLiteral("B"), QStringList{});
    BothSources("a full-width letter alone", QStringLiteral("Ａ"), QStringList{"I2", "E2"});
    BothSources("an emoji", QStringLiteral("😀"), QStringList{"I1", "E1"});
    BothSources("the Chinese after an emoji", QStringLiteral("早餐"), QStringList{"I1", "E1"});
    BothSources("the last character of a note", QStringLiteral("市"), QStringList{"I2"});
    BothSources("no match across two notes", QStringLiteral("Tea😀"), QStringList{});
}

void FindOddNotesTest::textSearch()
{
    QFETCH(bool, kept);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    FindFilter filter;
    filter.text = text;
    QCOMPARE(Names(FindRows(Data(kept), filter)), expected);
}

QTEST_GUILESS_MAIN(FindOddNotesTest)
#include "test_find_odd_notes.moc"
