#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "base/clock.h"
#include "recurring_window/due_dialog.h"

class ChangeHistory;
class Dialogs;
class QWidget;
class RecordStore;

// The occurrences of recurring entries due since each rule's last run: looked for once the
// window has been painted for the first time (so that the look never delays it) and again
// whenever the date changes, and offered in one dialog; more than a hundred at once are offered
// as one question instead, all of them or none. What it books is one step to undo.
class DueCheck final : public QObject {
    Q_OBJECT
public:
    // tell shows a line in the main window's status bar.
    DueCheck(QWidget& window, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
             std::function<void(const QString&)> tell);

    void StartAfterFirstPaint();
    // Offers what is due now, unless the dialog is open already.
    void CheckNow();
    // The dialog while it is shown; null otherwise.
    DueDialog* Dialog() const { return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr; }

signals:
    // Records were appended to the ledgers: what the window shows is to be read again.
    void recordsAppended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Handle(const std::vector<OccurrenceChoice>& choices);
    void WaitForNextDay();

    QWidget& window_;
    RecordStore& store_;
    Dialogs& dialogs_;
    ChangeHistory& history_;
    Clock clock_;
    std::function<void(const QString&)> tell_;
    QPointer<DueDialog> dialog_;
    QTimer nextDay_;
    bool painted_ = false;
};
