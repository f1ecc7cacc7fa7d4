#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

#include "support/page_texts.h"
#include "support/window_fixture.h"

// Test columns carry their values in a QVariant, which needs the type declared as a metatype.
Q_DECLARE_METATYPE(LedgerKind)

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(9, 15));

// One keyboard step of a path: a key, with modifiers, sent to the control of that name (the
// focused control when empty), or text typed into it.
struct Step {
    QString control;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // Decides the kind of step: when it is not empty the runner types it and ignores key and
    // modifiers.
    QString text;
};
using Path = QList<Step>;

// Without a control the key goes to whatever has the focus when the step runs, so the outcome then
// depends on where the earlier steps left it.
Step Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& control = {})
{
    return {control, key, modifiers, {}};
}
// The text must not be empty, because the runner tells the two kinds of step apart by it and would
// otherwise press key 0.
Step Typed(const QString& control, const QString& text) { return {control, 0, Qt::NoModifier, text}; }

} // namespace

// This stands after the unnamed namespace because the macro specialises a Qt template and has to
// be used at global scope, once Step is complete.
Q_DECLARE_METATYPE(Path)

// The keyboard's ways through adding, saving, cancelling, modifying and deleting on both ledger
// pages, driven by key presses on the real window.
class KeyboardPathsTest final : public QObject {
    Q_OBJECT
private slots:
    void ledgerKeyboardPaths_data();
    void ledgerKeyboardPaths();
    void altPAndAltCTakeTheFocus_data();
    void altPAndAltCTakeTheFocus();
    void typingADate_data();
    void typingADate();
    void f1OpensHelpAndCtrlQExits();
    void menusHaveAccessLetters();
};

void KeyboardPathsTest::ledgerKeyboardPaths_data()
{
    // Rows stream their values in this order. The number in yesAnswers is how many Yes replies are
    // queued before the first key, and noteOfLast belongs to the last record left.
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<Path>("path");
    QTest::addColumn<int>("yesAnswers");
    QTest::addColumn<QList<double>>("amountsAfter");
    QTest::addColumn<QString>("noteOfLast");
    QTest::addColumn<QString>("addButtonAfter");
    QTest::addColumn<QStringList>("messages");

    for (const LedgerKind kind : {LedgerKind::Income, LedgerKind::Expense}) {
        const LedgerPageTexts& n = LedgerTexts(kind);
        const QString side = kind == LedgerKind::Income ? "income" : "expense";
        // Starts a row with the kind already streamed, so each use goes on with the path. The side
        // in front keeps the row names of the two kinds apart; newRow copies the name, so the
        // temporary string may go.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(side + ": " + name)) << kind;
        };
        const QString added = QStringLiteral("添加成功！");
        // The Return names no control, so this row also relies on the focus being in the amount
        // box. The written record of 100 stays first and the new one follows it with an empty
        // note.
        row("Ctrl+N, amount, Enter in the amount box")
            << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "49.75"), Key(Qt::Key_Return)} << 0
            << QList<double>{100, 49.75} << ""
            << "添加" << QStringList{added};
        row("Enter in the date box") << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "5"),
                                             Key(Qt::Key_Enter, {}, n.dateBox)}
                                     << 0 << QList<double>{100, 5} << ""
                                     << "添加" << QStringList{added};
        row("Enter in the person box") << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "6"),
                                               Key(Qt::Key_Return, {}, n.personBox)}
                                       << 0 << QList<double>{100, 6} << ""
                                       << "添加" << QStringList{added};
        row("Enter in the category box") << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "7"),
                                                 Key(Qt::Key_Return, {}, n.categoryBox)}
                                         << 0 << QList<double>{100, 7} << ""
                                         << "添加" << QStringList{added};
        // Key_A without Shift types a small letter, so A, Return and B leave "a\nb" in the note.
        // Had the plain Return saved, the stored note would end after the "a".
        row("Enter in the note box is a new line, Ctrl+Enter saves")
            << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "8"),
                    Key(Qt::Key_A, {}, n.noteBox),       Key(Qt::Key_Return, {}, n.noteBox),
                    Key(Qt::Key_B, {}, n.noteBox),       Key(Qt::Key_Return, Qt::ControlModifier, n.noteBox)}
            << 0 << QList<double>{100, 8} << "a\nb"
            << "添加" << QStringList{added};
        // Nothing is stored, so the last note is still 一 from the record written at the start, and
        // the button keeps 保存添加, its caption while an add is open.
        row("Enter with an empty amount keeps the add")
            << Path{Key(Qt::Key_N, Qt::ControlModifier), Key(Qt::Key_Return)} << 0 << QList<double>{100} << "一"
            << "保存添加" << QStringList{n.emptyAmountMessage};
        row("Esc cancels the add") << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "9"),
                                           Key(Qt::Key_Escape)}
                                   << 0 << QList<double>{100} << "一"
                                   << "添加" << QStringList{};
        // The unchanged amounts and the missing message show that nothing was saved; the caption
        // 保存添加 shows that the add was not cancelled either.
        row("Ctrl+N while adding does not save")
            << Path{Key(Qt::Key_N, Qt::ControlModifier), Typed(n.amountBox, "9"), Key(Qt::Key_N, Qt::ControlModifier)}
            << 0 << QList<double>{100} << "一"
            << "保存添加" << QStringList{};
        // There is no Ctrl+N here, so 300 is typed with no add open, and the stored amount must
        // remain 100.
        row("Enter while browsing saves nothing")
            << Path{Typed(n.amountBox, "300"), Key(Qt::Key_Return, {}, n.amountBox)} << 0 << QList<double>{100} << "一"
            << "添加" << QStringList{};
        // Two texts appear but only the first is a question, hence a single Yes.
        row("modify: type, Space on 修改, Yes")
            << Path{Typed(n.amountBox, "12.5"), Key(Qt::Key_Space, {}, n.modifyButton)} << 1 << QList<double>{12.5}
            << "一"
            << "添加" << QStringList{"是否更新数据？", "修改成功！"};
        // The question repeats the record written by the runner: 100, 5 March 2008, 妈妈 and 工资,
        // each after its label, below a first line padded with 19 spaces. No record is left
        // afterwards, so the empty note in this row is not compared.
        row("Delete on the selected row asks and deletes")
            << Path{Key(Qt::Key_Delete, {}, n.detailList)} << 1 << QList<double>{} << ""
            << "添加"
            << QStringList{QStringLiteral("是否确定要删除此记录：") + QString(19, u' ') + QStringLiteral("\r\n\r\n") +
                               n.deleteQuestionLabels[0] + "100\r\n" + n.deleteQuestionLabels[1] + "2008年3月5日\r\n" +
                               n.deleteQuestionLabels[2] + "妈妈\r\n" + n.deleteQuestionLabels[3] + "工资",
                           "删除成功！"};
    }
}

void KeyboardPathsTest::ledgerKeyboardPaths()
{
    QFETCH(LedgerKind, kind);
    QFETCH(Path, path);
    QFETCH(int, yesAnswers);
    QFETCH(QList<double>, amountsAfter);
    QFETCH(QString, noteOfLast);
    QFETCH(QString, addButtonAfter);
    QFETCH(QStringList, messages);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f(kNow);
    // Written before the window opens, so that the list has a row 0 to select.
    WriteLedger(kind, {Record(100, QDate(2008, 3, 5), "妈妈", "工资", "一")});
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f.Click(n.pageButton);
    f.SelectRow(n.detailList, 0);
    // The answers must be waiting before the keys are sent, since a question can come up while
    // keyClick is still delivering its event.
    for (int i = 0; i < yesAnswers; ++i)
        f.Dialogs().AnswerYes();

    for (const Step& step : path) {
        if (!step.text.isEmpty()) {
            f.Type(step.control, step.text);
            continue;
        }
        // The focus is looked up anew at each step, because the steps before it may have moved it.
        QWidget* target = step.control.isEmpty() ? QApplication::focusWidget() : f.Find<QWidget>(step.control);
        QVERIFY(target);
        if (!step.control.isEmpty()) {
            target->setFocus();
            // An editable box takes keys in its line edit.
            if (auto* combo = qobject_cast<QComboBox*>(target))
                target = combo->lineEdit();
        }
        QTest::keyClick(target, Qt::Key(step.key), step.modifiers);
    }

    // The amounts in the table, 49.75 and 12.5 among them, have exact binary values, so the lists
    // can be compared without a tolerance.
    QList<double> amounts;
    for (const LedgerRecord& record : ReadLedger(kind))
        amounts << record.amount;
    QCOMPARE(amounts, amountsAfter);
    // back() must not be called on an empty list, which is what the deleting row leaves.
    if (!amountsAfter.isEmpty())
        QCOMPARE(ReadLedger(kind).back().note, noteOfLast);
    QCOMPARE(f.Text(n.addButton), addButtonAfter);
    QCOMPARE(f.Dialogs().Texts(), messages);
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void KeyboardPathsTest::altPAndAltCTakeTheFocus_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<bool>("adding");
    QTest::newRow("income, browsing") << LedgerKind::Income << false;
    QTest::newRow("income, adding") << LedgerKind::Income << true;
    QTest::newRow("expense, browsing") << LedgerKind::Expense << false;
    QTest::newRow("expense, adding") << LedgerKind::Expense << true;
}

// Alt+P and Alt+C reach the person and category boxes on both pages, also on the expense page,
// where Tab passes them by.
void KeyboardPathsTest::altPAndAltCTakeTheFocus()
{
    QFETCH(LedgerKind, kind);
    QFETCH(bool, adding);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f(kNow);
    WriteLedger(kind, {Record(100, QDate(2008, 3, 5), "妈妈", "工资", "一")});
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f.Click(n.pageButton);
    if (adding)
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    f.Find<QWidget>(n.amountBox)->setFocus();
    const auto* person = f.Find<QComboBox>(n.personBox);
    const auto* category = f.Find<QComboBox>(n.categoryBox);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(person->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(category->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(person->hasFocus());
    if (kind == LedgerKind::Expense) {
        f.Find<QWidget>(n.dateBox)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!person->hasFocus());
        QVERIFY(!category->hasFocus());
    }
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void KeyboardPathsTest::typingADate_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QDate>("date");
    QTest::newRow("income 2026, 12, 10") << LedgerKind::Income << QStringList{"2026", "12", "10"}
                                         << QDate(2026, 12, 10);
    QTest::newRow("expense 2026, 12, 10")
        << LedgerKind::Expense << QStringList{"2026", "12", "10"} << QDate(2026, 12, 10);
    QTest::newRow("income 2025, 1, 31") << LedgerKind::Income << QStringList{"2025", "1", "31"} << QDate(2025, 1, 31);
    QTest::newRow("expense 2024, 2, 29") << LedgerKind::Expense << QStringList{"2024", "2", "29"} << QDate(2024, 2, 29);
    QTest::newRow("expense 2026, 11, 2") << LedgerKind::Expense << QStringList{"2026", "11", "2"} << QDate(2026, 11, 2);
}

// Year, Right, month, Right, day typed into the date box of an add give that date, saved.
void KeyboardPathsTest::typingADate()
{
    QFETCH(LedgerKind, kind);
    QFETCH(QStringList, parts);
    QFETCH(QDate, date);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f(kNow);
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f.Click(n.pageButton);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    f.Type(n.amountBox, "5");
    auto* box = f.Find<QDateEdit>(n.dateBox);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(box->hasFocus());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QTest::keyClick(box, Qt::Key_Right);
        QTest::keyClicks(box, parts[i]);
    }
    QCOMPARE(box->date(), date);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(ReadLedger(kind).size(), size_t(1));
    QCOMPARE(ReadLedger(kind).back().date, date);
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void KeyboardPathsTest::f1OpensHelpAndCtrlQExits()
{
    WindowFixture f(kNow);
    MainWindow& window = f.Open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    // Page 7 is also the one that the help button 按钮9 shows.
    QCOMPARE(f.Find<QStackedWidget>("选择夹1")->currentIndex(), 7);
    bool exited = false;
    // The exit is observed through the signal, so the test goes on running and can look at the
    // store afterwards.
    QObject::connect(&window, &MainWindow::exitRequested, [&] { exited = true; });
    // Ctrl+Q ends the program also in the middle of an add, as the exit button does.
    f.Click("按钮1");
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    // Makes sure an add really is open; without this the Ctrl+Q below could pass while merely
    // browsing.
    QCOMPARE(f.Text("按钮5"), QStringLiteral("保存添加"));
    // Sent to the focused control and not to the window, so the shortcut has to work while an
    // input has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(exited);
    QVERIFY(!f.Store().IsOpen());
}

void KeyboardPathsTest::menusHaveAccessLetters()
{
    WindowFixture f(kNow);
    MainWindow& window = f.Open();
    QStringList withoutLetter;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text().isEmpty() || action->isSeparator())
            continue;
        // Accepts an ampersand and one capital letter in ASCII parentheses, such as (&F), anywhere
        // in the text; a bare &F does not count. Captions that fail are collected, so one
        // comparison covers every action.
        if (!QRegularExpression(QStringLiteral("\\(&[A-Z]\\)")).match(action->text()).hasMatch())
            withoutLetter << action->text();
    }
    QCOMPARE(withoutLetter, QStringList());
}

QTEST_MAIN(KeyboardPathsTest)
#include "test_keyboard_paths.moc"
