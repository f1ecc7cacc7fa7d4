/*
 * Finds the recurring entries that are due and has the user settle them, first after the window's
 * first paint and then once per day by a timer that is set anew after each check. A check loads
 * the book, then offers the result in a dialog or, for a long list, as one question. Both ways
 * lead to Handle, which books through the window's shared store, records an undo step when
 * something was appended and signals the window to read again. Leaving the offer unanswered logs
 * nothing, so the same occurrences are due at the next check.
 */
#include "recurring_window/due_check.h"

#include <QEvent>
#include <QWidget>

#include "history/change_history.h"
#include "history/undo_sets.h"
#include "recurring/recurring_file.h"
#include "recurring/rule_check.h"
#include "recurring_window/due_dialog.h"
#include "screen/dialogs.h"
#include "store/record_store.h"

DueCheck::DueCheck(QWidget& window, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
                   std::function<void(const QString&)> tell)
    : QObject(&window), window_(window), store_(store), dialogs_(dialogs), history_(history), clock_(std::move(clock)),
      tell_(std::move(tell))
{
    nextDay_.setSingleShot(true);
    connect(&nextDay_, &QTimer::timeout, this, [this] {
        CheckNow();
        WaitForNextDay();
    });
}

void DueCheck::StartAfterFirstPaint() { window_.installEventFilter(this); }

bool DueCheck::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // One paint is enough; the flag and the removal together keep later paints from starting
        // further checks.
        window_.removeEventFilter(this);
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            CheckNow();
            WaitForNextDay();
        });
    }
    // The event is only watched: the window must still get it to paint itself.
    return false;
}

void DueCheck::WaitForNextDay()
{
    const QDateTime now = clock_();
    // Aims one second past midnight so that the date has changed when the timer fires. At 23:59:50
    // the wait is 11 seconds. The upper bound keeps the value within int; on a day of 25 hours the
    // timer may fire early, and the wait is then measured again from the clock.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0, 1));
    nextDay_.start(int(std::clamp<qint64>(now.msecsTo(midnight), 1000, 24 * 3600 * 1000)));
}

void DueCheck::CheckNow()
{
    if (dialog_ && dialog_->isVisible())
        return;
    // A store of its own: the file and record the pages left open stay as they are.
    RecordStore own;
    const std::vector<Occurrence> due = RecurringBook::Load(own).Due(clock_().date());
    if (due.empty())
        return;
    // 100 occurrences still open the dialog, 101 bring the question.
    if (due.size() > kOccurrencesWithoutQuestion) {
        // A list of that many ticks is read by nobody: one question, all or nothing.
        if (!dialogs_.Ask(QStringLiteral("有 %1 笔周期记账到期，超过 %2 笔。全部记入账本吗？选“否”则这次什么也不记。")
                              .arg(due.size())
                              .arg(kOccurrencesWithoutQuestion),
                          QStringLiteral("周期记账到期")))
            return;
        std::vector<OccurrenceChoice> all;
        for (const Occurrence& o : due)
            all.push_back({o, true});
        Handle(all);
        return;
    }
    // open() returns at once, so the answer arrives through the accepted signal. The dialog
    // deletes itself after closing and the QPointer then turns null; the deletion waits for the
    // event loop, so its choices can still be read in the handler.
    dialog_ = new DueDialog(due, &window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    DueDialog* dialog = dialog_;
    connect(dialog, &QDialog::accepted, this, [this, dialog] { Handle(dialog->Choices()); });
    dialog->open();
}

void DueCheck::Handle(const std::vector<OccurrenceChoice>& choices)
{
    // The clock is read again because the dialog may have stood open past midnight.
    Outcome<HandledOccurrences> handled = HandleOccurrences(store_, choices, clock_().date());
    if (!handled) {
        tell_(handled.Reason());
        emit recordsAppended();
        return;
    }
    // Counted from the outcome and not from the ticks, as occurrences already in the log are left
    // out.
    const qsizetype appended = qsizetype(handled->appended.size());
    // The records and their log entries are taken back together; a skip alone stays for good.
    if (appended > 0)
        history_.Record(ChangeMade(std::move(handled->applied), QStringLiteral("周期记账 %1 笔").arg(appended)));
    const auto skipped = std::count_if(choices.cbegin(), choices.cend(), [](const auto& c) { return !c.ticked; });
    tell_(QStringLiteral("已记下 %1 笔周期记账，跳过 %2 笔。").arg(appended).arg(skipped));
    emit recordsAppended();
}
