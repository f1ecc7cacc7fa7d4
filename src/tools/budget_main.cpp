// qinghe-budget [--home DIR] [--server URI] [--month YYYY-MM] [--set CATEGORY AMOUNT | --set-total AMOUNT |
//               --unset CATEGORY | --rollover CATEGORY on|off | --copy-last]
// Changes a month's budgets, then prints the month's table. Exit status: 0 when done, 1 when
// the files could not be read or written, 2 on wrong usage.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "base/qt_translations.h"
#include "base/version.h"
#include "budget/budget_file.h"
#include "budget/budget_reading.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/option_help.h"
#include "tools/server_option.h"

namespace {

// Adds no line break and does not flush, unlike PrintLine: callers bring their own line ends.
void Print(FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

constexpr char kName[] = "qinghe-budget";

int Usage(const QString& problem) { return UsageError(kName, problem); }

int Failure(const QString& problem) { return WorkFailed(kName, problem); }

// A missing sum shows as a dash, which keeps "no budget" apart from a budget of 0.
QString Figure(const std::optional<MoneySum>& sum) { return sum ? sum->Text() : QStringLiteral("—"); }

// A category as one line of the table: its line breaks and other control characters shown as ↵.
QString OneLine(QString text)
{
    // Pairs are folded first so that one break gives one mark: "a\r\nb" becomes "a↵b". Without
    // this step the loop would turn both characters into marks and give "a↵↵b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u'↵';
    return text;
}

// Each row stays on one line because the category passes through OneLine. The texts go into a
// single arg() call, which replaces all places in one pass, so a category that itself contains
// "%2" is printed as it stands. In "%1%" the last sign is literal: 85 gives "85%".
void PrintTable(const QList<BudgetRow>& rows)
{
    Print(stdout, QStringLiteral("类别 预算 已用 剩余 占比\n"));
    for (const BudgetRow& row : rows)
        Print(stdout, QStringLiteral("%1 %2 %3 %4 %5\n")
                          .arg(OneLine(RowName(row.category)), Figure(row.budget), row.spent.Text(), Figure(row.left),
                               row.percent ? QStringLiteral("%1%").arg(*row.percent) : QStringLiteral("—")));
}

} // namespace

// Checks run from cheap to costly: the wording of the command line first, then the base directory,
// then the server, and last the category, which can be checked only against the list read from the
// store. At most one change follows, and then the table is printed. A usage error at any of these
// points returns before a budget is changed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-budget"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));

    QCommandLineParser parser;
    const QString description =
        QStringLiteral("设置青禾账本某月的预算，然后列出该月的预算表（类别 预算 已用 剩余 占比，\n"
                       "每个类别一行，全部支出在最后）。一次最多做一项修改。");
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助。"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("显示版本。"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("账本的基本目录（默认为当前目录）。"),
                                  QStringLiteral("目录"));
    const QCommandLineOption server(QStringLiteral("server"), QString::fromUtf8(kServerOptionHelp),
                                    QStringLiteral("连接串"));
    const QCommandLineOption month(QStringLiteral("month"), QStringLiteral("月份，YYYY-MM（默认为本月）。"),
                                   QStringLiteral("月份"));
    // The parser gives an option one value, so the amount arrives as a positional argument: "--set
    // 餐饮 2000" leaves 餐饮 as the value and 2000 in `rest`. --rollover takes its on or off the same
    // way.
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("把支出类别的预算设为金额（类别之后再写金额，最多两位小数）。"),
                                 QStringLiteral("类别"));
    const QCommandLineOption setTotal(QStringLiteral("set-total"), QStringLiteral("把全部支出的预算设为金额。"),
                                      QStringLiteral("金额"));
    const QCommandLineOption unset(QStringLiteral("unset"), QStringLiteral("删除该类别这个月的预算。"),
                                   QStringLiteral("类别"));
    const QCommandLineOption rollover(QStringLiteral("rollover"),
                                      QStringLiteral("打开或关闭该类别的结转（类别之后再写 on 或 off）。"),
                                      QStringLiteral("类别"));
    const QCommandLineOption copyLast(QStringLiteral("copy-last"),
                                      QStringLiteral("沿用上月预算：把上个月的预算复制到还没有预算的这个月。"));
    const QList<QCommandLineOption> options{help, version,  home,  server,   month,
                                            set,  setTotal, unset, rollover, copyLast};
    parser.addOptions(options);
    // Help and version are ordinary options here and are looked at after parsing, so an unknown
    // option beside --help is still a usage error.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(ParserProblem(parser));
    if (parser.isSet(help)) {
        Print(stdout, OptionHelpText(kName, description, options) + u'\n' + QString::fromUtf8(kExitRuleHelp));
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("qinghe-budget %1\n").arg(QString::fromLatin1(kQingheVersion)));
        return 0;
    }
    // Counts kinds of change, not uses: an option given twice adds 1. A count of 0 is allowed and
    // just prints the table.
    const int changes = int(parser.isSet(set)) + int(parser.isSet(setTotal)) + int(parser.isSet(unset)) +
                        int(parser.isSet(rollover)) + int(parser.isSet(copyLast));
    if (changes > 1)
        return Usage(QStringLiteral("--set、--set-total、--unset、--rollover 和 --copy-last 一次只能用一个。"));
    // value() gives the last of several values, so a repeat would silently drop the earlier ones.
    // The count above misses this: "--set 餐饮 100 --set 交通 50" is one kind of change. Options
    // without a value are left out, since repeating them alters nothing.
    for (const QCommandLineOption* option : {&home, &server, &month, &set, &setTotal, &unset, &rollover})
        if (parser.values(*option).size() > 1)
            return Usage(QStringLiteral("--%1 只能给一次。").arg(option->names().constFirst()));
    const QStringList rest = parser.positionalArguments();
    const bool takesSecond = parser.isSet(set) || parser.isSet(rollover);
    // This also guards the later rest.front() calls, which need exactly one element when --set or
    // --rollover is given.
    if (rest.size() != (takesSecond ? 1 : 0))
        return Usage(takesSecond ? QStringLiteral("--%1 之后要写类别和%2。")
                                       .arg(parser.isSet(set) ? QStringLiteral("set") : QStringLiteral("rollover"),
                                            parser.isSet(set) ? QStringLiteral("金额") : QStringLiteral(" on 或 off"))
                                 : QStringLiteral("多余的参数：%1").arg(rest.join(u' ')));
    BudgetMonth chosen = BudgetMonth::Of(QDate::currentDate());
    if (parser.isSet(month)) {
        chosen = BudgetMonth::Parse(parser.value(month));
        if (!chosen.IsValid())
            return Usage(QStringLiteral("月份要写成 YYYY-MM，例如 2026-03。"));
    }
    std::optional<double> amount;
    if (parser.isSet(set) || parser.isSet(setTotal)) {
        const QString given = parser.isSet(set) ? rest.front() : parser.value(setTotal);
        // Checked before any file is opened. A refused text that starts with a minus, as in
        // --set-total=-5, gets the message about negative amounts; other refused texts get the
        // rule for writing one.
        amount = BudgetAmount(given);
        if (!amount)
            return Usage(given.startsWith(u'-')
                             ? NegativeAmountProblem(given)
                             : QStringLiteral("金额要写成不小于 0、最多两位小数的数，例如 2000 或 35.5。"));
    }
    // The comparison is exact, so "On" or "ON" is refused.
    if (parser.isSet(rollover) && rest.front() != u"on" && rest.front() != u"off")
        return Usage(QStringLiteral("--rollover 的类别之后要写 on 或 off。"));

    // Takes --home as raw bytes, not from the parser, so that a directory name that is not UTF-8
    // still works. This can change the working directory, so it waits until the options have
    // passed their checks.
    if (const Outcome<QString> base = EnterBaseDirectory(RawOptionValue(argc, argv, "home")); !base)
        return Failure(base.Reason());
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(parser.value(server));
    if (!family)
        return Failure(family.Reason());

    // Declared after `family` and so destroyed before it: the store holds a pointer to a route
    // that is a member of the session. The route is set before the store is first used; without a
    // session the store keeps its default.
    RecordStore store;
    if (*family)
        store.SetChangeRoute(&(*family)->Changes());
    const QStringList categories = ReadBudgetFigures(store, chosen).categories;
    const QString category = parser.isSet(set)        ? parser.value(set)
                             : parser.isSet(unset)    ? parser.value(unset)
                             : parser.isSet(rollover) ? parser.value(rollover)
                                                      : QString();
    // --unset is exempt, so a budget can still be removed when its category is no longer on the
    // list. --set-total and --copy-last name no category and pass by.
    if (!category.isEmpty() && !categories.contains(category) && !parser.isSet(unset))
        return Usage(QStringLiteral("“%1”不是设置页上的支出类别。").arg(category));
    // Stays a success when no change was asked for, and control falls through to the table.
    // Dereferencing `amount` below is sound because both options that lead there have had it
    // checked above.
    Outcome<> done;
    if (parser.isSet(set) || parser.isSet(setTotal))
        done = SetBudget(store, category, chosen, *amount);
    else if (parser.isSet(unset))
        done = UnsetBudget(store, category, chosen);
    else if (parser.isSet(rollover))
        done = SetRollover(store, category, rest.front() == u"on");
    else if (parser.isSet(copyLast))
        done = CopyLastMonth(store, chosen);
    if (!done)
        return Failure(done.Reason());
    // Read again instead of reusing the figures from before, so that the table includes the change
    // just made.
    PrintTable(ReadBudgetFigures(store, chosen).rows);
    store.CloseAll();
    return 0;
}
