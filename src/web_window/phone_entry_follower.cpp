#include "web_window/phone_entry_follower.h"

#include <QFileInfo>

#include "base/text_functions.h"
#include "history/change_history.h"
#include "history/undo_sets.h"
#include "ledger/ledger_page_names.h"

namespace {

QString ChangeName(const BookedEntry& entry)
{
    return QStringLiteral("手机记账 %1%2")
        .arg(LedgerPageNamesOf(entry.kind).deleteQuestionLabels[0], NumberToText(entry.record.amount));
}

} // namespace

PhoneEntryFollower::PhoneEntryFollower(ChangeHistory& history, QObject* parent)
    : QObject(parent), history_(history), path_(QFileInfo(BookingNoticesPath()).absoluteFilePath()), reader_(path_)
{
    // The reader passes over the entries booked before the window opened: they are not changes
    // of this session.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PhoneEntryFollower::ReadNew);
    // The folder tells when the file is made or a trimmed one is put in its place, whose
    // changes only a watch of its own tells.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (watcher_.files().contains(path_))
            watcher_.removePath(path_);
        ReadNew();
    });
    Follow();
}

void PhoneEntryFollower::Follow()
{
    // Until the service first starts there is no web/ folder: the base directory tells when it is made.
    const QString folder = QFileInfo(path_).path();
    const QString watched = QFileInfo::exists(folder) ? folder : QFileInfo(folder).path();
    if (!watcher_.directories().contains(watched))
        watcher_.addPath(watched);
    if (QFileInfo::exists(path_) && !watcher_.files().contains(path_))
        watcher_.addPath(path_);
}

void PhoneEntryFollower::ReadNew()
{
    Follow();
    for (const BookedEntry& entry : reader_.ReadNew()) {
        ChangeSet applied;
        applied.File(LedgerPath(entry.kind)).inserts.push_back({entry.rowId, entry.record.Values()});
        history_.Record(ChangeMade(std::move(applied), ChangeName(entry)));
    }
}
