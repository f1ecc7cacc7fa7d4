/*
 * Lets the user pick where a backup goes and which one to restore. FileDialogPlaces wraps the
 * system's file dialogs and remembers the folder last used. RestoreWindow lists the automatic
 * backups and offers a folder or a zip file instead; whichever way is taken, it closes itself and
 * emits restoreRequested with one path. It restores nothing itself, and a cancel emits no path.
 */
#include "backup_window/backup_window.h"
#include "base/dialog_folders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "backup/daily_backup.h"
#include "base/text_functions.h"

namespace {

// A ledger the backup has no summary for shows as 0 records. `contents` must be long enough to
// hold the ledger's index, which is not checked here.
QString RecordsText(const HeldContents& contents, LedgerKind kind)
{
    const auto& ledger = contents[DataFileIndex(DataFileUse::Ledger, kind)];
    return QStringLiteral("%1 条").arg(CountText(ledger ? ledger->records : 0));
}

} // namespace

QString FileDialogPlaces::BackupTarget(QWidget* parent, const QString& suggestedName)
{
    const QString zipFilter = QStringLiteral("压缩包 (*.zip)");
    // Passed in as the filter to start with and overwritten by the dialog with the one the user
    // ends on.
    QString selected = zipFilter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("备份数据"),
        QDir(DialogFolder(FolderPurpose::Backup)).filePath(suggestedName + QStringLiteral(".zip")),
        zipFilter + QStringLiteral(";;文件夹 (*)"), &selected);
    RememberDialogFolder(FolderPurpose::Backup, path);
    // With the zip filter, a typed "a" becomes "a.zip" and "a.ZIP" stays as it is. With the folder
    // filter "a" is kept, and the missing ending makes BackUp write a folder.
    if (!path.isEmpty() && selected == zipFilter && !path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    return path;
}

// A zip needs a file dialog and a folder a directory dialog, hence the flag. Gives an empty string
// when the user cancels, and the remembered folder then stays as it was.
QString FileDialogPlaces::RestoreSource(QWidget* parent, bool zip)
{
    const QString start = DialogFolder(FolderPurpose::Backup);
    const QString source = zip ? QFileDialog::getOpenFileName(parent, QStringLiteral("选择备份压缩包"), start,
                                                              QStringLiteral("压缩包 (*.zip)"))
                               : QFileDialog::getExistingDirectory(parent, QStringLiteral("选择备份文件夹"), start);
    // A backup folder's own folder is where the next one is looked for.
    if (!source.isEmpty())
        RememberDialogFolder(FolderPurpose::Backup, zip ? source : QFileInfo(source).absolutePath());
    return source;
}

RestoreWindow::RestoreWindow(const QString& base, BackupPlaces& places, QWidget* parent)
    : QDialog(parent), places_(places)
{
    setObjectName(QStringLiteral("恢复数据窗口"));
    setWindowTitle(QStringLiteral("恢复数据"));
    // The caller opens the window without waiting and keeps no pointer, so it has to free itself.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("自动备份：")));
    list_ = new QTableWidget(this);
    list_->setObjectName(QStringLiteral("自动备份列表"));
    list_->setAccessibleName(QStringLiteral("自动备份"));
    // Read-only: Tab goes on to the buttons, the arrows walk the backups.
    list_->setTabKeyNavigation(false);
    list_->setColumnCount(5);
    list_->setHorizontalHeaderLabels({QStringLiteral("备份"), QStringLiteral("时间"), QStringLiteral("收入"),
                                      QStringLiteral("支出"), QStringLiteral("最后一条记录")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    // Read once, while the window is built; a backup made later shows up only when the window is
    // opened again.
    const std::vector<ListedBackup> backups = ListAutomaticBackups(base);
    list_->setRowCount(int(backups.size()));
    for (int row = 0; row < int(backups.size()); ++row) {
        const ListedBackup& backup = backups[size_t(row)];
        const QDate last = LastRecordDate(backup.manifest.contents);
        const QStringList cells{backup.name, backup.manifest.made.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                RecordsText(backup.manifest.contents, LedgerKind::Income),
                                RecordsText(backup.manifest.contents, LedgerKind::Expense),
                                last.isValid() ? DateText(last) : QStringLiteral("无")};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Every cell carries its row's folder, so RestoreSelected can take whichever selected
            // item comes first.
            item->setData(Qt::UserRole, backup.folder);
            list_->setItem(row, column, item);
        }
    }
    list_->resizeColumnsToContents();
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter in the list
        // would then press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* restore = button(QStringLiteral("恢复所选按钮"), QStringLiteral("恢复所选备份"));
    QPushButton* folder = button(QStringLiteral("从文件夹按钮"), QStringLiteral("从文件夹…"));
    QPushButton* zip = button(QStringLiteral("从压缩包按钮"), QStringLiteral("从压缩包…"));
    QPushButton* cancel = button(QStringLiteral("取消按钮"), QStringLiteral("取消"));
    // Nothing is selected yet. The connection below enables the button with a selection and
    // disables it again when the selection is cleared.
    restore->setEnabled(false);
    layout->addLayout(buttons);
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            [this, restore] { restore->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(restore, &QPushButton::clicked, this, &RestoreWindow::RestoreSelected);
    connect(folder, &QPushButton::clicked, this, [this] { RestoreOther(false); });
    connect(zip, &QPushButton::clicked, this, [this] { RestoreOther(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 320);
}

void RestoreWindow::RestoreSelected()
{
    const QList<QTableWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    // Copied out before the window closes, since the item belongs to the table.
    const QString folder = selected.front()->data(Qt::UserRole).toString();
    // Closing comes first, so this window is gone from the screen before the receiver shows its
    // progress bar. Deletion on close is deferred to the event loop, so emitting afterwards still
    // works on a live object.
    accept();
    emit restoreRequested(folder);
}

void RestoreWindow::RestoreOther(bool zip)
{
    const QString source = places_.RestoreSource(this, zip);
    // A cancelled file dialog leaves this window open, so the user can choose another way.
    if (source.isEmpty())
        return;
    accept();
    emit restoreRequested(source);
}
