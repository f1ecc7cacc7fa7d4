/*
 * Checks which button is the default in the questions asked before data is changed. Each data row
 * names one action; the test prepares the ledgers, the categories and an export file, carries out
 * the action through the window and looks at the one box that was recorded. The boxes are answered
 * with No, so the rows also go through the refusal path.
 */
#include <QTemporaryDir>
#include <QTest>

#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

// Needed to pass MessageButtons through a test data column and QFETCH.
Q_DECLARE_METATYPE(MessageButtons)

// A question whose Yes deletes or replaces something has No as its default button, so that a
// hasty Enter keeps the data; the other questions keep Yes.
class DestructiveQuestionsTest final : public QObject {
    Q_OBJECT
private slots:
    void defaultButtonOfEachQuestion_data();
    void defaultButtonOfEachQuestion();
};

// The question column is more than a label: the test picks its page and button from the words at
// its start and end, so a new row must follow the same wording.
void DestructiveQuestionsTest::defaultButtonOfEachQuestion_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::newRow("delete an income record") << "income record" << MessageButtons::YesNoDefaultNo;
    QTest::newRow("delete an expense record") << "expense record" << MessageButtons::YesNoDefaultNo;
    QTest::newRow("delete an income category") << "income category" << MessageButtons::YesNoDefaultNo;
    QTest::newRow("delete an expense category") << "expense category" << MessageButtons::YesNoDefaultNo;
    QTest::newRow("export over an existing file") << "export over" << MessageButtons::YesNoDefaultNo;
    QTest::newRow("modify a record keeps Yes") << "modify record" << MessageButtons::YesNo;
    QTest::newRow("add a category keeps Yes") << "add category" << MessageButtons::YesNo;
}

void DestructiveQuestionsTest::defaultButtonOfEachQuestion()
{
    QFETCH(QString, question);
    QFETCH(MessageButtons, buttons);
    WindowFixture f;
    // Both ledgers get a record and two categories, so that every row finds something to select,
    // whichever kind it works on.
    for (const LedgerKind kind : {LedgerKind::Income, LedgerKind::Expense}) {
        WriteLedger(kind, {Record(100, QDate(2008, 3, 5))});
        WriteCategories(kind, {"工资", "奖金"});
    }
    QTemporaryDir elsewhere;
    const QString existing = elsewhere.filePath(QStringLiteral("导出.csv"));
    // The export question depends on this file being there, and its content shows afterwards
    // whether it was overwritten.
    QVERIFY(WriteFileBytes(existing, "old"));
    MainWindow& window = f.Open();
    // Supplies the path directly, so no file dialog opens and waits for a user.
    window.SetExportPathChooser([&](QWidget*) { return existing; });
    f.Dialogs().AnswerNo();

    if (question.endsWith(QStringLiteral(" record"))) {
        // Anything that does not start with "income" goes to the expense page, so "modify record"
        // is tried there.
        const LedgerPageTexts& n =
            LedgerTexts(question.startsWith("income") ? LedgerKind::Income : LedgerKind::Expense);
        f.Click(n.pageButton);
        f.SelectRow(n.detailList, 0);
        f.Click(question.startsWith("modify") ? n.modifyButton : n.deleteButton);
    } else if (question.endsWith(QStringLiteral(" category"))) {
        f.Click("按钮15");
        if (question.startsWith("add")) {
            f.Type("编辑框2", "利息");
            f.Click("按钮28");
        } else {
            const bool income = question.startsWith("income");
            f.SelectRow(income ? "收入内容列表框" : "支出内容列表框", 1);
            f.Click(income ? "按钮30" : "按钮31");
        }
    } else {
        // Reached only by the "export over" row, which ends in neither " record" nor " category".
        window.ExportEverything();
    }
    // Exactly one box must have appeared. This also guards the index below, and catches a click
    // that asked nothing.
    QCOMPARE(f.Dialogs().Boxes().size(), 1);
    QCOMPARE(f.Dialogs().Boxes()[0].buttons, buttons);
    QCOMPARE(f.Dialogs().Problems(), QStringList());
    // Matters for the export row, where the answer No must leave the old bytes in place; the other
    // rows never touch this file.
    QCOMPARE(FileBytes(existing), QByteArray("old"));
}

QTEST_MAIN(DestructiveQuestionsTest)
#include "test_destructive_questions.moc"
