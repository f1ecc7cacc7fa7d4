/*
 * Types and pastes amounts into the box on either ledger page, then saves and checks the stored
 * record, the form and the list. One table of cases is built for both kinds, and the test runs
 * once for each row with a new window. A row whose box ends up empty stops before saving. As a
 * side effect, saving 49.75 as income also writes a screenshot.
 */
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

// Needed for a LedgerKind to be a column of the test table and to be read back with QFETCH.
Q_DECLARE_METATYPE(LedgerKind)

namespace {
// Lies beside the test's build folder and is created when the picture is taken. Two income rows
// hold 49.75, one typed and one pasted, so the later one overwrites the picture.
const QString kScreenshots = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
} // namespace

// The amount box of both ledger pages: what it takes when typed and pasted, what it then holds,
// and how the saved amount is listed and stored.
class AmountBoxTest final : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs this with the test by name: it must be the test's name followed by _data.
    void typedAndPastedAmounts_data();
    void typedAndPastedAmounts();
};

// Values are streamed in the order of these columns and must have their types. That is why the
// last one is written 3000.0 and not 3000.
void AmountBoxTest::typedAndPastedAmounts_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted"); // put in after the typing; empty for none
    QTest::addColumn<QString>("held");
    QTest::addColumn<double>("stored"); // not saved when the box is left empty

    // Typing is judged key by key and a paste as a whole. Typed "-1a2.5e3" loses '-', 'a' and 'e'
    // and leaves 12.53; typed "1.234" stops at 1.23, while the same text pasted leaves the box
    // empty. A paste is judged together with what is already there: "12.5" after "3" gives 312.5,
    // but "1.5" after "2.5" would make 2.51.5 and is refused. The limits are 12 digits before the
    // point and two after it.
    const auto rows = [](LedgerKind kind, const char* side) {
        // Returns a pointer because a lambda's deduced return type would drop the reference
        // newRow() gives, and a QTestData cannot be copied.
        const auto row = [&](const char* name) {
            // Puts the side in front, as in "income, whole yuan", so that the names stay distinct
            // between the two kinds.
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(side, name)));
        };
        *row("whole yuan") << kind << "3000"
                           << ""
                           << "3000" << 3000.0;
        *row("two decimals") << kind << "49.75"
                             << ""
                             << "49.75" << 49.75;
        *row("one decimal") << kind << "12.5"
                            << ""
                            << "12.5" << 12.5;
        *row("below one yuan") << kind << "0.35"
                               << ""
                               << "0.35" << 0.35;
        *row("a third decimal is refused") << kind << "1.234"
                                           << ""
                                           << "1.23" << 1.23;
        *row("a second point is refused") << kind << "1.2.3"
                                          << ""
                                          << "1.23" << 1.23;
        *row("letters, signs and exponent refused") << kind << "-1a2.5e3"
                                                    << ""
                                                    << "12.53" << 12.53;
        *row("full-width digits refused") << kind << "１２"
                                          << ""
                                          << "" << 0.0;
        *row("a 13th digit is refused") << kind << "1234567890123"
                                        << ""
                                        << "123456789012" << 123456789012.0;
        *row("twelve digits and two decimals") << kind << "123456789012.99"
                                               << ""
                                               << "123456789012.99" << 123456789012.99;
        *row("pasted amount") << kind << ""
                              << "49.75"
                              << "49.75" << 49.75;
        *row("pasted after typed digits") << kind << "3"
                                          << "12.5"
                                          << "312.5" << 312.5;
        *row("paste with a unit refused whole") << kind << "5"
                                                << "12元"
                                                << "5" << 5.0;
        *row("paste with three decimals refused whole") << kind << ""
                                                        << "1.234"
                                                        << "" << 0.0;
        *row("paste giving a second point refused") << kind << "2.5"
                                                    << "1.5"
                                                    << "2.5" << 2.5;
        *row("pasted full-width digits refused") << kind << ""
                                                 << "１２"
                                                 << "" << 0.0;
        *row("pasted 13 digits refused whole") << kind << ""
                                               << "1234567890123"
                                               << "" << 0.0;
        *row("pasted leading space refused") << kind << "7"
                                             << " 1"
                                             << "7" << 7.0;
    };
    rows(LedgerKind::Income, "income");
    rows(LedgerKind::Expense, "expense");
}

void AmountBoxTest::typedAndPastedAmounts()
{
    QFETCH(LedgerKind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, held);
    QFETCH(double, stored);
    const LedgerPageTexts& n = LedgerTexts(kind);
    // A new fixture for each row starts from a ledger without earlier saves, so the saved record
    // is both the last in the file and row 0 of the list.
    WindowFixture f;
    f.Open();
    f.Click(n.pageButton);
    // The same button is used twice: here it starts a new record, and after the amount is entered
    // it saves it.
    f.Click(n.addButton);
    auto* amount = f.Find<QLineEdit>(n.amountBox);
    f.Type(n.amountBox, typed);
    // The paste goes through the clipboard and Ctrl+V, as a user's would, and lands at the cursor
    // behind the typed text. Setting the text directly would bypass the box's check of input.
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(amount, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(f.Text(n.amountBox), held);
    // An empty amount is not saved, so there is no record to compare and the row's stored value is
    // not looked at.
    if (held.isEmpty())
        return;

    f.Click(n.addButton);
    // Checks the number in the file; the two checks after it cover how that number is written out
    // again in the form and in the list.
    QCOMPARE(ReadLedger(kind).back().amount, stored);
    // Shown back and listed as the figure typed, without trailing zeros or a point of its own.
    QCOMPARE(f.Text(n.amountBox), held);
    QCOMPARE(f.Find<ListBox>(n.detailList)->CellText(0, 0), held);
    QCOMPARE(f.Dialogs().Problems(), QStringList());
    // For the README: the income page after 49.75 was saved.
    if (kind == LedgerKind::Income && held == QStringLiteral("49.75") && QDir().mkpath(kScreenshots))
        f.Window().grab().save(kScreenshots + QStringLiteral("/ledger-fraction.png"));
}

QTEST_MAIN(AmountBoxTest)
#include "test_amount_box.moc"
