// qinghe-recurring [--home DIR] [--server URI] --list | --add --ledger 收入|支出 --amount A --person P
//                  --category C [--note N] --every day|week|month|year [--interval N] --from DATE
//                  [--until DATE | --count N] | --remove ID | --due [--date DATE] |
//                  --apply [--date DATE] [--dry-run] [--yes]
// Keeps the rules of entries that repeat by themselves and appends what is due. Exit status: 0
// when done, 1 when the files could not be read or written, 2 on wrong usage.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#include "base/qt_translations.h"
#include "base/text_functions.h"
#include "base/version.h"
#include "recurring/recurring_file.h"
#include "recurring/rule_check.h"
#include "store/record_store.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/option_help.h"
#include "tools/server_option.h"

namespace {

// Adds no line end, so each text passed in carries its own.
void Print(FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

constexpr char kName[] = "qinghe-recurring";

int Usage(const QString& problem) { return UsageError(kName, problem); }

int Failure(const QString& problem) { return WorkFailed(kName, problem); }

// An empty note is printed as a dash, which keeps the number of columns the same on every line.
QString OccurrenceLine(const Occurrence& o)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 编号%7\n")
        .arg(o.date.toString(Qt::ISODate), KindName(o.rule.ledger), NumberToText(o.rule.amount), o.rule.person,
             o.rule.category, o.rule.note.isEmpty() ? QStringLiteral("—") : o.rule.note)
        .arg(o.rule.id);
}

// The pattern fixes the written form and QDate checks the calendar: 2024-3-1 fails the first,
// 2024-02-30 passes it and fails the second. Either failure gives nullopt, and the caller words
// the message.
std::optional<QDate> DateArgument(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!form.match(text).hasMatch() || !date.isValid())
        return std::nullopt;
    return date;
}

// Reads a whole number between least and most, both included. The pattern allows one to nine
// digits and no sign, so toLongLong() cannot overflow and the callers may cast the result to int.
// With a least of 1, "0" is refused, while "007" reads as 7.
std::optional<qint64> WholeArgument(const QString& text, qint64 least, qint64 most)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value < least || value > most)
        return std::nullopt;
    return value;
}

// Borrows the caller's store to read one ledger's category file. If that file does not open, the
// list comes back empty and it is left to CheckRule to judge the rule against it. CloseAll() runs
// in both cases, so the category file is not left open when AddRule takes the same store.
QStringList CategoriesOf(RecordStore& store, LedgerKind kind)
{
    QStringList categories;
    if (OpenAlone(store, CategoryPath(kind)))
        store.Scan([&](const RecordView& record) { categories << record.Text(FilesOf(kind).categoryField); });
    store.CloseAll();
    return categories;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version are ordinary options of this parser, so the application object and the
    // translations have to exist before they can be answered.
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-recurring"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));

    QCommandLineParser parser;
    const QString description = QStringLiteral("管理青禾账本的周期记账规则，并记下到期的周期记账。每次只做一件事：\n"
                                               "--list、--add、--remove、--due 或 --apply。每笔到期的记账最多记一次。");
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助。"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("显示版本。"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("账本的基本目录（默认为当前目录）。"),
                                  QStringLiteral("目录"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("列出所有规则及其下次日期。"));
    const QCommandLineOption add(QStringLiteral("add"), QStringLiteral("新增一条规则（需要下面的各项）。"));
    const QCommandLineOption ledger(QStringLiteral("ledger"), QStringLiteral("账本：收入或支出。"),
                                    QStringLiteral("账本"));
    const QCommandLineOption amount(QStringLiteral("amount"), QStringLiteral("金额，元，最多两位小数。"),
                                    QStringLiteral("金额"));
    const QCommandLineOption person(QStringLiteral("person"), QStringLiteral("家庭成员：爸爸、妈妈或乖乖。"),
                                    QStringLiteral("成员"));
    const QCommandLineOption category(QStringLiteral("category"), QStringLiteral("该账本设置页上的类别。"),
                                      QStringLiteral("类别"));
    const QCommandLineOption note(QStringLiteral("note"), QStringLiteral("备注。"), QStringLiteral("备注"));
    const QCommandLineOption every(QStringLiteral("every"), QStringLiteral("重复周期：day、week、month 或 year。"),
                                   QStringLiteral("周期"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("每几个周期一次（默认 1）。"),
                                      QStringLiteral("N"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("第一次的日期，YYYY-MM-DD。"),
                                  QStringLiteral("日期"));
    const QCommandLineOption until(QStringLiteral("until"), QStringLiteral("最后可能的日期，YYYY-MM-DD。"),
                                   QStringLiteral("日期"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("一共记几次。"), QStringLiteral("N"));
    const QCommandLineOption remove(QStringLiteral("remove"), QStringLiteral("删除编号为 ID 的规则。"),
                                    QStringLiteral("ID"));
    const QCommandLineOption due(QStringLiteral("due"), QStringLiteral("列出到日期为止到期的记账。"));
    const QCommandLineOption apply(QStringLiteral("apply"),
                                   QStringLiteral("把到日期为止到期的记账全部记入账本，并列出记下的。"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("到期的截止日期（默认为今天）。"),
                                  QStringLiteral("日期"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("与 --apply 一起：只列出，不记账。"));
    const QCommandLineOption yes(
        QStringLiteral("yes"), QStringLiteral("与 --apply 一起：到期的超过 100 笔时也全部记账（不加就什么也不记）。"));
    const QCommandLineOption server(QStringLiteral("server"), QString::fromUtf8(kServerOptionHelp),
                                    QStringLiteral("连接串"));
    // This one list feeds both the parser and OptionHelpText. An option left out of it would be
    // refused as unknown and missing from the help, and its order here is the order in the help.
    const QList<QCommandLineOption> options{help,   version,  home,  server, list,     add,  ledger, amount,
                                            person, category, note,  every,  interval, from, until,  count,
                                            remove, due,      apply, date,   dryRun,   yes};
    parser.addOptions(options);
    // Parsing comes before --help is looked at, so --help beside an unknown option is answered
    // with a usage error.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(ParserProblem(parser));
    // Help and version return before the check for exactly one action, since neither counts as
    // one.
    if (parser.isSet(help)) {
        Print(stdout, OptionHelpText(kName, description, options) + u'\n' + QString::fromUtf8(kExitRuleHelp));
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("qinghe-recurring %1\n").arg(QString::fromLatin1(kQingheVersion)));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Usage(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(u' ')));
    // Each action that is set adds 1. None gives 0 and --list with --due gives 2, and both are
    // refused, so the branches further down may assume exactly one.
    const int actions = int(parser.isSet(list)) + int(parser.isSet(add)) + int(parser.isSet(remove)) +
                        int(parser.isSet(due)) + int(parser.isSet(apply));
    if (actions != 1)
        return Usage(QStringLiteral("要在 --list、--add、--remove、--due 和 --apply 中选一个。"));
    // value() would quietly return the last of several values, so a second one is refused. The
    // flags without a value are not in this list, because repeating them changes nothing.
    for (const QCommandLineOption* option : {&home, &server, &ledger, &amount, &person, &category, &note, &every,
                                             &interval, &from, &until, &count, &remove, &date})
        if (parser.values(*option).size() > 1)
            return Usage(QStringLiteral("--%1 只能给一次。").arg(option->names().constFirst()));
    // Gathers the options that describe a rule. Used with another action, as in --list --amount 5,
    // they are refused instead of being ignored. A new rule option has to be added here as well.
    const bool ruleOptions = parser.isSet(ledger) || parser.isSet(amount) || parser.isSet(person) ||
                             parser.isSet(category) || parser.isSet(note) || parser.isSet(every) ||
                             parser.isSet(interval) || parser.isSet(from) || parser.isSet(until) || parser.isSet(count);
    if (ruleOptions && !parser.isSet(add))
        return Usage(QStringLiteral("规则的各项只能与 --add 一起用。"));
    if (parser.isSet(date) && !parser.isSet(due) && !parser.isSet(apply))
        return Usage(QStringLiteral("--date 只能与 --due 或 --apply 一起用。"));
    if ((parser.isSet(dryRun) || parser.isSet(yes)) && !parser.isSet(apply))
        return Usage(QStringLiteral("--dry-run 和 --yes 只能与 --apply 一起用。"));

    // Filled only under --add; for the other actions it stays at its defaults and is not read.
    RecurringRule rule;
    if (parser.isSet(add)) {
        // Only --note, --interval, --until and --count may be missing from a new rule.
        for (const QCommandLineOption* needed : {&ledger, &amount, &person, &category, &every, &from})
            if (!parser.isSet(*needed))
                return Usage(QStringLiteral("--add 还要 --%1。").arg(needed->names().constFirst()));
        const std::optional<LedgerKind> kind = LedgerOfName(parser.value(ledger));
        if (!kind)
            return Usage(QStringLiteral("--ledger 只能是 收入 或 支出。"));
        // The pattern shuts out signs, exponents and a third decimal, so -5, 1e3 and 35.555 fail.
        // It does let 0 and 0.00 through, which is why the value is compared with zero as well.
        static const QRegularExpression money(QStringLiteral("^\\d{1,12}(\\.\\d{1,2})?$"));
        if (!money.match(parser.value(amount)).hasMatch() || parser.value(amount).toDouble() <= 0.0)
            return Usage(QStringLiteral("--amount 要写成大于 0、最多两位小数的数，例如 3000 或 35.5。"));
        if (!Persons().contains(parser.value(person)))
            return Usage(QStringLiteral("--person 只能是 爸爸、妈妈 或 乖乖。"));
        // The position in this list is turned into a Repeat value below, so the order must stay
        // that of the enum: week is at index 1 and becomes Repeat(1).
        const QStringList everyNames{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                     QStringLiteral("year")};
        if (!everyNames.contains(parser.value(every)))
            return Usage(QStringLiteral("--every 只能是 day、week、month 或 year。"));
        const std::optional<QDate> first = DateArgument(parser.value(from));
        if (!first)
            return Usage(QStringLiteral("--from 要写成 YYYY-MM-DD。"));
        if (parser.isSet(until) && parser.isSet(count))
            return Usage(QStringLiteral("--until 和 --count 只能用一个。"));
        // Starts at 1 for a rule without --interval. The assignment inside the condition runs only
        // when the option is set, and an unusable number leaves steps empty and returns, so *steps
        // below has a value.
        std::optional<qint64> steps = 1;
        if (parser.isSet(interval) && !(steps = WholeArgument(parser.value(interval), 1, 1000)))
            return Usage(QStringLiteral("--interval 要是 1 到 1000 的整数。"));
        rule.ledger = *kind;
        rule.amount = parser.value(amount).toDouble();
        rule.person = parser.value(person);
        rule.category = parser.value(category);
        rule.note = parser.value(note);
        rule.every = Repeat(everyNames.indexOf(parser.value(every)));
        rule.interval = int(*steps);
        rule.first = *first;
        // With neither --until nor --count, both fields keep the defaults of RecurringRule.
        if (parser.isSet(until)) {
            const std::optional<QDate> last = DateArgument(parser.value(until));
            // The same day as --from is accepted: 2024-03-01 for both passes, 2024-02-29 as the
            // end does not.
            if (!last || *last < *first)
                return Usage(QStringLiteral("--until 要写成 YYYY-MM-DD，且不早于 --from。"));
            rule.until = *last;
        }
        if (parser.isSet(count)) {
            const std::optional<qint64> times = WholeArgument(parser.value(count), 1, 100000);
            if (!times)
                return Usage(QStringLiteral("--count 要是 1 到 100000 的整数。"));
            rule.count = int(*times);
        }
    }
    // Holds a value exactly when --remove was given, so further down it stands for the chosen
    // action.
    std::optional<qint64> removeId;
    if (parser.isSet(remove) && !(removeId = WholeArgument(parser.value(remove), 1, 999999999)))
        return Usage(QStringLiteral("--remove 要写规则的编号（--list 列出的数）。"));
    // The last day that counts as due, used by --due and --apply. Today is taken unless --date
    // names another day, which may lie in the past or the future.
    QDate upTo = QDate::currentDate();
    if (parser.isSet(date)) {
        const std::optional<QDate> given = DateArgument(parser.value(date));
        if (!given)
            return Usage(QStringLiteral("--date 要写成 YYYY-MM-DD。"));
        upTo = *given;
    }

    // Up to here only the command line has been looked at, so wrong usage found above leaves the
    // files and the server alone. The work that needs them starts here.
    if (const Outcome<QString> base = EnterBaseDirectory(RawOptionValue(argc, argv, "home")); !base)
        return Failure(base.Reason());
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(parser.value(server));
    if (!family)
        return Failure(family.Reason());
    // A missing file is accepted, as there may be no rules yet. One that exists must open with the
    // recurring layout, or the run ends before any action. The test uses a store of its own that
    // is gone at the end of the block, before the working store is made.
    if (QFileInfo::exists(RecurringPath())) {
        RecordStore check;
        if (!check.Open(RecurringPath(), RecurringLayout()))
            return Failure(QStringLiteral("%1 不是周期记账文件，没有读取。").arg(RecurringPath()));
    }

    RecordStore store;
    // The route points into the session, so family has to outlive store, which its earlier
    // declaration ensures. It is set before the first use of the store, so that adding, removing
    // and applying all go through it.
    if (*family)
        store.SetChangeRoute(&(*family)->Changes());
    if (parser.isSet(add)) {
        // The category can be checked only now, because the list of valid ones is read from the
        // ledger's category file. A rule that does not fit is the user's mistake and ends with the
        // usage status, while a failure in AddRule is a failure of the work.
        if (const Outcome<> fit = CheckRule(rule, CategoriesOf(store, rule.ledger)); !fit)
            return Usage(QStringLiteral("规则没有新增：%1。").arg(fit.Reason()));
        const Outcome<qint64> id = AddRule(store, rule);
        if (!id)
            return Failure(id.Reason());
        Print(stdout, QStringLiteral("已新增规则 %1\n").arg(*id));
        return 0;
    }
    if (removeId) {
        if (const Outcome<> removed = RemoveRule(store, *removeId); !removed)
            return Failure(removed.Reason());
        Print(stdout, QStringLiteral("已删除规则 %1\n").arg(*removeId));
        return 0;
    }
    // Only --list, --due and --apply get this far. Rules that could not be used are reported on
    // stderr, apart from the listing on stdout, and the remaining rules are worked with as usual.
    const RecurringBook book = RecurringBook::Load(store);
    for (const RefusedRule& refused : book.refused)
        PrintLine(stderr, QStringLiteral("%1: 规则 %2 有误，没有用它：%3")
                              .arg(QString::fromLatin1(kName))
                              .arg(refused.id)
                              .arg(refused.reason));
    if (parser.isSet(list)) {
        Print(stdout, QStringLiteral("编号 账本 金额 成员 类别 重复 下次 备注\n"));
        for (const RecurringRule& r : book.rules) {
            // Asks for one date, counted from today. An empty result means that the rule has no
            // further date, and a dash is shown for it.
            const std::vector<QDate> next = book.NextDates(r, QDate::currentDate(), 1);
            // The number is filled in first and the seven texts in a single call after it, so a
            // note that contains something like %3 is printed unchanged.
            Print(stdout, QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                              .arg(r.id)
                              .arg(KindName(r.ledger), NumberToText(r.amount), r.person, r.category, RepetitionText(r),
                                   next.empty() ? QStringLiteral("—") : next.front().toString(Qt::ISODate),
                                   r.note.isEmpty() ? QStringLiteral("—") : r.note));
        }
        return 0;
    }
    // The listing and the real run start from the same result, so --due or --dry-run with the same
    // date shows what --apply would hand on.
    const std::vector<Occurrence> dueNow = book.Due(upTo);
    // Stands before the limit below, so a list of any length can be looked at without --yes.
    if (parser.isSet(due) || parser.isSet(dryRun)) {
        for (const Occurrence& o : dueNow)
            Print(stdout, OccurrenceLine(o));
        return 0;
    }
    // The limit itself still passes: with a limit of 100, 100 entries are booked at once and 101
    // need --yes. The refusal comes before anything is written and ends with the usage status.
    if (dueNow.size() > kOccurrencesWithoutQuestion && !parser.isSet(yes))
        return Usage(QStringLiteral("到期的有 %1 笔，超过 %2 笔；什么也没有记。确认要全部记账请加 --yes。")
                         .arg(dueNow.size())
                         .arg(kOccurrencesWithoutQuestion));
    // Every due entry is marked true, since --apply takes them all and offers no choice between
    // them.
    std::vector<OccurrenceChoice> choices;
    for (const Occurrence& o : dueNow)
        choices.push_back({o, true});
    // The day handed over is today and not upTo: --date decides which entries are due, not the day
    // on which they are handled.
    const Outcome<HandledOccurrences> handled = HandleOccurrences(store, choices, QDate::currentDate());
    if (!handled)
        return Failure(handled.Reason());
    // Lists what the call reports as appended and not what was due, so the output follows what was
    // written. When nothing was due, nothing is printed and the status is 0.
    for (const Occurrence& o : handled->appended)
        Print(stdout, QStringLiteral("已记账 ") + OccurrenceLine(o));
    return 0;
}
