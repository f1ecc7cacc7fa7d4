/*
 * Makes the find and export actions and carries them out for the owning window. The find window is
 * made on first use and shown again after that, while exporting everything reads the store
 * directly and needs no find window. Both ways of exporting use the same path chooser.
 */
#include "find_window/find_actions.h"

#include <QAction>
#include <QWidget>

#include "find/kept_notes.h"
#include "find_window/find_window.h"

FindActions::FindActions(QWidget& window, RecordStore& store, Dialogs& dialogs, Clock clock, const KeptNotes& notes)
    : QObject(&window), window_(window), store_(store), dialogs_(dialogs), clock_(std::move(clock)), notes_(notes)
{
    find_ = new QAction(QStringLiteral("查找记录(&F)…"), &window);
    find_->setObjectName(QStringLiteral("查找记录"));
    find_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find_, &QAction::triggered, this, [this] { OpenFindWindow(); });
    export_ = new QAction(QStringLiteral("导出记录(&E)…"), &window);
    export_->setObjectName(QStringLiteral("导出记录"));
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(export_, &QAction::triggered, this, &FindActions::ExportEverything);
    // The menus are pop-ups; held by the window too, the shortcuts work wherever its focus is.
    window.addActions({find_, export_});
}

FindWindow& FindActions::OpenFindWindow()
{
    if (!findWindow_) {
        findWindow_ = new FindWindow(store_, dialogs_, clock_, &window_);
        findWindow_->UseKeptNotes(&notes_);
        findWindow_->SetExportPathChooser(choosePath_);
        connect(findWindow_, &FindWindow::recordChosen, this, &FindActions::recordChosen);
    }
    // Showing a window that is already visible changes nothing, so it is also raised and given the
    // focus.
    findWindow_->show();
    findWindow_->raise();
    findWindow_->activateWindow();
    return *findWindow_;
}

void FindActions::ExportEverything()
{
    const FindData data = TakeFindData(store_, nullptr, &notes_);
    ExportWithQuestions(&window_, dialogs_, choosePath_, data, FindRows(data, {}));
}

void FindActions::SetExportPathChooser(ExportPathChooser chooser)
{
    choosePath_ = std::move(chooser);
    // Before the first OpenFindWindow there is no window to tell; it gets the stored chooser when
    // it is made.
    if (findWindow_)
        findWindow_->SetExportPathChooser(choosePath_);
}

void FindActions::SetEnabled(bool enabled)
{
    // A disabled action ignores its shortcut as well as its menu entry.
    find_->setEnabled(enabled);
    export_->setEnabled(enabled);
}
