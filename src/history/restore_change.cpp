/*
 * Undoes and redoes a restore by swapping whole data files. Both directions run the same PutBack,
 * which commits the files in putBack_ and then remembers the folder and the file states the commit
 * gave back, so the next call goes the other way. RestoreDescription, apart from this, makes the
 * menu text.
 */
#include "history/restore_change.h"

#include <QFileInfo>

#include "backup/backup_manifest.h"
#include "store/record_store.h"

namespace {

class MadeRestore final : public UndoableChange {
public:
    MadeRestore(QString base, QString kept, DataFileStates left, QString description, Clock clock)
        : base_(std::move(base)), putBack_(std::move(kept)), left_(std::move(left)),
          description_(std::move(description)), clock_(std::move(clock))
    {
    }
    QString Description() const override { return description_; }
    Outcome<> Undo(RecordStore& store) override { return PutBack(store); }
    Outcome<> Redo(RecordStore& store) override { return PutBack(store); }

private:
    // Puts back the files the last step kept, and keeps the ones it replaces for the next step.
    Outcome<> PutBack(RecordStore& store)
    {
        // The renames replace the files under every connection; the store reads them afresh.
        store.CloseAll();
        const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(base_, putBack_);
        if (!restore)
            return FailureReason{restore.Reason()};
        RestoreStates states;
        // The commit compares against what the last step left; changedElsewhere then tells that
        // refusal from other failures.
        states.expected = left_;
        const Outcome<QString> kept = (*restore)->Commit(clock_(), &states);
        if (!kept)
            return FailureReason{states.changedElsewhere ? ChangedElsewhereReason() : kept.Reason()};
        // Replaced together and only after a successful commit, so a refused step can be tried
        // again unchanged. After an undo they stand for the restored files, which redo then puts
        // back.
        putBack_ = *kept;
        left_ = std::move(states.left);
        return {};
    }

    QString base_;
    QString putBack_; // the folder whose files the next step puts in place
    DataFileStates left_;
    QString description_;
    Clock clock_;
};

} // namespace

std::unique_ptr<UndoableChange> RestoreMade(QString base, QString kept, DataFileStates left, QString description,
                                            Clock clock)
{
    return std::make_unique<MadeRestore>(std::move(base), std::move(kept), std::move(left), std::move(description),
                                         std::move(clock));
}

QString RestoreDescription(const QString& source)
{
    const QFileInfo info(source);
    // Only a folder is asked for a manifest. A .zip, or a folder whose manifest is missing or has
    // no valid time, falls back to its last modification date.
    const std::optional<BackupManifest> manifest = info.isDir() ? ReadManifest(source) : std::nullopt;
    const QDate day = manifest && manifest->made.isValid() ? manifest->made.date() : info.lastModified().date();
    return QStringLiteral("恢复 %1 的备份").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}
