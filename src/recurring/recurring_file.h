#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <vector>

#include "base/outcome.h"
#include "recurring/recurring_rule.h"
#include "store/change_set.h"
#include "store/field_value.h"

class RecordStore;

// data/周期记账.edb holds the rules and the log of their occurrences: one record per rule
// (种类 规则) and one per occurrence handled, appended (已记账) or skipped (已跳过), keyed by
// rule number and date. An occurrence in the log is never offered again. A removed rule's
// record stays, as 已删除, so that its number is never given to another rule.
QString RecurringPath();
Layout RecurringLayout();

enum class OccurrenceFate { Appended, Skipped };

struct LoggedOccurrence {
    qint64 ruleId = 0;
    QDate date;
    OccurrenceFate fate = OccurrenceFate::Appended;
    QDate handledOn;
};

struct Occurrence {
    RecurringRule rule;
    QDate date;
    friend bool operator==(const Occurrence& a, const Occurrence& b)
    {
        return a.rule.id == b.rule.id && a.date == b.date;
    }
};

// A rule of the file that is not applied, and why.
struct RefusedRule {
    qint64 id = 0;
    QString reason;
};

// The rules and the log as the file holds them; empty when it is missing or not ours. A rule
// another program put there is checked as a new one is (CheckRule): one that fails is refused
// with its reason and offers nothing.
struct RecurringBook {
    std::vector<RecurringRule> rules; // in file order
    std::vector<RefusedRule> refused;
    std::vector<LoggedOccurrence> log;
    qint64 highestId = 0; // over every record: rules, removed rules and the log

    static RecurringBook Load(RecordStore& store);
    // The same from the file's records, in file order, the categories of each ledger given by
    // kind; without them (numbering a new rule) no rule is checked.
    static RecurringBook FromRecords(const std::vector<FieldValues>& records,
                                     const std::map<LedgerKind, QStringList>* categories = nullptr);
    bool Logged(qint64 ruleId, const QDate& date) const;
    // The latest logged date of the rule; none when it has run never.
    QDate LastRun(qint64 ruleId) const;
    const RecurringRule* Rule(qint64 id) const;
    // Every occurrence of every rule after its last run up to `today`, by date, then rule.
    std::vector<Occurrence> Due(const QDate& today) const;
    // The next dates a rule will offer: after its last run, from today on.
    std::vector<QDate> NextDates(const RecurringRule& rule, const QDate& today, int limit = 12) const;
    std::vector<LoggedOccurrence> History(qint64 ruleId) const;

private:
    QSet<QPair<qint64, qint64>> keys_; // rule and Julian day
    std::map<qint64, QDate> lastRun_;
};

// The changes of the file, each one durable transaction; the file is created when missing.
// Afterwards no file is open in the store. A failure, with the reason, when nothing changed.
// AddRule gives the rule the next free number (the rule's own id is ignored) and returns it.
Outcome<qint64> AddRule(RecordStore& store, const RecurringRule& rule);
Outcome<> ChangeRule(RecordStore& store, const RecurringRule& rule);
Outcome<> RemoveRule(RecordStore& store, qint64 id);

// Appends the ticked occurrences to their ledgers and logs them, and logs the unticked ones as
// skipped, all in one transaction. An occurrence already in the log (handled meanwhile by
// another window or computer) is left out. Gives the occurrences appended, and the set as applied,
// whose inverse takes the records and their log entries back together.
struct OccurrenceChoice {
    Occurrence occurrence;
    bool ticked = true;
};
struct HandledOccurrences {
    std::vector<Occurrence> appended;
    ChangeSet applied;
};
Outcome<HandledOccurrences> HandleOccurrences(RecordStore& store, const std::vector<OccurrenceChoice>& choices,
                                              const QDate& today);

std::optional<LedgerKind> LedgerOfName(const QString& name);
