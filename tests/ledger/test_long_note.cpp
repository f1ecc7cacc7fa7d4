// A record whose note holds millions of characters: selecting its row shows the note's start,
// read-only, with its length; a click goes into the box; a modify of another field keeps the
// note whole. A note up to 100,000 characters is shown whole and can be edited.

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "support/page_texts.h"
#include "support/window_fixture.h"

Q_DECLARE_METATYPE(LedgerKind)

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 15));

} // namespace

class LongNoteTest final : public QObject {
    Q_OBJECT
private slots:
    void selectClickAndModify_data();
    void selectClickAndModify();
};

void LongNoteTest::selectClickAndModify_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("shown");
    const QString tail = QStringLiteral("\n…（备注共 %1 字，这里只显示前 %2 字，不能在这里修改）");
    const QString letters(10'000'000, u'a');
    QTest::newRow("income, 10M letters without a break")
        << LedgerKind::Income << letters << letters.left(100'000) + tail.arg("10,000,000", "100,000");
    const QString chinese(10'000'000, u'字');
    QTest::newRow("expense, 10M characters of Chinese")
        << LedgerKind::Expense << chinese << chinese.left(100'000) + tail.arg("10,000,000", "100,000");
    const QString lines = QStringLiteral("买菜花了 12.5 元\n").repeated(100'000);
    QTest::newRow("expense, 1.2M of words and lines")
        << LedgerKind::Expense << lines << lines.left(100'000) + tail.arg("1,200,000", "100,000");
    // A character outside the first plane is shown whole or not at all.
    const QString astral = QString(99'999, u'a') + QStringLiteral("😀") + QStringLiteral("b");
    QTest::newRow("income, cut before a character of two units")
        << LedgerKind::Income << astral << QString(99'999, u'a') + tail.arg("100,002", "99,999");
    const QString longest(100'000, u'字');
    QTest::newRow("income, 100,000 characters shown whole") << LedgerKind::Income << longest << longest;
}

void LongNoteTest::selectClickAndModify()
{
    QFETCH(LedgerKind, kind);
    QFETCH(QString, note);
    QFETCH(QString, shown);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f(kNow);
    WriteLedger(kind, {Record(10, QDate(2026, 1, 2), "妈妈", "工资", "短"),
                       Record(20, QDate(2026, 1, 3), "爸爸", "奖金", note)});
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    f.Click(n.pageButton);
    f.SelectRow(n.detailList, 1);
    auto* box = f.Find<QPlainTextEdit>(n.noteBox);
    QVERIFY(box->toPlainText() == shown);
    QCOMPARE(box->isReadOnly(), shown != note);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->textCursor().blockNumber(), 0);

    f.Type(n.amountBox, "25");
    f.Dialogs().AnswerYes();
    f.Click(n.modifyButton);
    const std::vector<LedgerRecord> records = ReadLedger(kind);
    QCOMPARE(records.size(), size_t(2));
    QCOMPARE(records[1].amount, 25.0);
    QVERIFY(records[1].note == note);
    QCOMPARE(records[0].note, QStringLiteral("短"));

    // The short note next to it is shown whole and can be edited again.
    f.SelectRow(n.detailList, 0);
    QCOMPARE(box->toPlainText(), QStringLiteral("短"));
    QVERIFY(!box->isReadOnly());
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

QTEST_MAIN(LongNoteTest)
#include "test_long_note.moc"
