// How the ledger pages look to the user: the selected row's legibility, read from the drawn
// list, and the note box's kind.

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include "support/drawn_image.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

Q_DECLARE_METATYPE(LedgerKind)

class LedgerLookTest final : public QObject {
    Q_OBJECT
private slots:
    void selectedRowKeepsItsContrast_data();
    void selectedRowKeepsItsContrast();
    void noteBoxIsPlainText();
};

// Qt palettes have separate colours for active and inactive states, so a selected row can be
// legible with focus and hard to read without it. Both states are tried on both pages.
void LedgerLookTest::selectedRowKeepsItsContrast_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<bool>("listHasFocus");
    QTest::newRow("income, list focused") << LedgerKind::Income << true;
    QTest::newRow("income, focus elsewhere") << LedgerKind::Income << false;
    QTest::newRow("expense, list focused") << LedgerKind::Expense << true;
    QTest::newRow("expense, focus elsewhere") << LedgerKind::Expense << false;
}

void LedgerLookTest::selectedRowKeepsItsContrast()
{
    QFETCH(LedgerKind, kind);
    QFETCH(bool, listHasFocus);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f;
    WriteLedger(kind, {Record(1234.5, QDate(2026, 3, 5), "妈妈", "工资", "备注文字"),
                       Record(88, QDate(2026, 3, 6), "爸爸", "奖金", "第二条")});
    f.Open();
    // In an inactive window the focused case could be drawn with the inactive colours and would
    // test the same thing twice.
    f.Window().activateWindow();
    f.Click(n.pageButton);
    for (const int row : {1, 0}) { // a row below the selected one shows the other row colour
        f.SelectRow(n.detailList, row);
        if (!listHasFocus)
            f.Find<QPlainTextEdit>(n.noteBox)->setFocus();
        auto* list = f.Find<ListBox>(n.detailList);
        // Drawn after the selection and the focus change, so the image shows the state under test.
        const QImage image = Drawn(list->viewport());
        for (int column = 0; column < 5; ++column) {
            // A cell can reach past the viewport, so it is clipped to the image. A column with no
            // visible part fails here, since there would be no pixels to measure.
            const QRect cell = list->visualRect(list->model()->index(row, column)).intersected(image.rect());
            QVERIFY(!cell.isEmpty());
            const QColor background = BackgroundOf(image, cell);
            const QColor text = StrongestInk(image, cell);
            const double ratio = ContrastRatio(text, background);
            // The two-argument arg() fills %3 and %4 in one go. A ratio of 3.1 is printed as
            // 3.10:1.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("row %1 column %2: %3 on %4, %5:1")
                                                  .arg(row)
                                                  .arg(column)
                                                  .arg(text.name(), background.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
    }
    // This class has no cleanup(), so each test makes this check itself.
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void LedgerLookTest::noteBoxIsPlainText()
{
    // A long note is laid out as plain text: a rich-text box re-parses and re-lays out the
    // whole document on every change.
    WindowFixture f;
    // The character takes one UTF-16 unit, so 100000 copies give a size() of exactly 100000.
    WriteLedger(LedgerKind::Income, {Record(1, QDate(2026, 3, 5), "妈妈", "工资", QString(100000, u'字'))});
    f.Open();
    f.Click("按钮1");
    auto* box = f.Find<QPlainTextEdit>(LedgerTexts(LedgerKind::Income).noteBox);
    QVERIFY(box);
    QCOMPARE(box->toPlainText().size(), 100000);
    // inherits() compares class names through the meta-object, so no header for the layout class
    // is needed.
    QVERIFY(box->document()->documentLayout()->inherits("QPlainTextDocumentLayout"));
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

QTEST_MAIN(LedgerLookTest)
#include "test_ledger_look.moc"
