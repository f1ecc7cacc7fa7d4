/*
 * Reads bill files, shows what they would add to the ledgers and writes the ticked rows.
 * OpenBillImport reads the files, builds a preview from the readable ones and moves it into the
 * window. The table model, the person box and the totals all work on that one preview_, so Import
 * hands over the choices as they stand. After writing, Import records the undo step, signals the
 * change and tells the result before it closes the window.
 */
#include "import_window/import_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "bills/bill_reader.h"
#include "history/change_history.h"
#include "history/undo_sets.h"
#include "import_window/import_model.h"
#include "screen/dialogs.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

QString BillsText(const std::vector<Bill>& bills)
{
    QStringList lines;
    // A bill without an account shows 不详, and a notice follows the line after a colon only when
    // there is one.
    for (const Bill& bill : bills)
        lines << QStringLiteral("%1（%2，账户 %3，%4 行）")
                         .arg(QFileInfo(bill.path).fileName(), bill.shape,
                              bill.account.isEmpty() ? QStringLiteral("不详") : bill.account)
                         .arg(bill.rows.size()) +
                     (bill.notice.isEmpty() ? QString() : QStringLiteral("：") + bill.notice);
    return lines.join(u'\n');
}

} // namespace

ImportWindow::ImportWindow(ImportPreview preview, RecordStore& store, Dialogs& dialogs, ChangeHistory& history,
                           Clock clock, QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)), store_(store), dialogs_(dialogs), history_(history),
      clock_(std::move(clock))
{
    setObjectName(QStringLiteral("导入账单窗口"));
    setWindowTitle(QStringLiteral("账单预览"));
    resize(960, 600);

    auto* bills = new QLabel(BillsText(preview_.bills));
    bills->setObjectName(QStringLiteral("账单标签"));
    // The label shows file names and notices, so plain text keeps a "<" in them from being read as
    // markup.
    bills->setTextFormat(Qt::PlainText);

    auto* personCaption = new QLabel(QStringLiteral("账单是谁的："));
    personBox_ = new QComboBox;
    personBox_->setObjectName(QStringLiteral("人员框"));
    personCaption->setBuddy(personBox_);
    // Filled and set before the connect below: adding the first item already changes the current
    // text, which would overwrite preview_.person before it is read.
    personBox_->addItems(Persons());
    personBox_->setCurrentText(preview_.person);
    connect(personBox_, &QComboBox::currentTextChanged, this,
            [this](const QString& person) { preview_.person = person; });
    auto* personRow = new QHBoxLayout;
    personRow->addWidget(personCaption);
    personRow->addWidget(personBox_);
    personRow->addStretch();

    totalsLabel_ = new QLabel;
    totalsLabel_->setObjectName(QStringLiteral("汇总标签"));
    totalsLabel_->setTextFormat(Qt::PlainText);
    totalsLabel_->setWordWrap(true);

    // The model refers to the member preview_, not to the constructor's argument, which has been
    // moved from.
    model_ = new ImportPreviewModel(preview_, this);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("预览列表"));
    table_->setAccessibleName(QStringLiteral("账单预览"));
    table_->setModel(model_);
    // A view does not take ownership of its delegate, so the table is made its parent.
    table_->setItemDelegateForColumn(ImportPreviewModel::Category, new CategoryDelegate(table_));
    // Merely moving to a category cell opens its combo; cells without the editable flag are
    // unaffected.
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The first entry spells out std::pair because the type of the others is taken from it. The
    // outcome column has no width here, since the last section stretches.
    for (const auto& [column, width] : {std::pair{ImportPreviewModel::Tick, 44},
                                        {ImportPreviewModel::Date, 92},
                                        {ImportPreviewModel::Time, 72},
                                        {ImportPreviewModel::Direction, 64},
                                        {ImportPreviewModel::Amount, 80},
                                        {ImportPreviewModel::Category, 100},
                                        {ImportPreviewModel::Note, 280}})
        table_->setColumnWidth(column, width);
    connect(model_, &ImportPreviewModel::choicesChanged, this, &ImportWindow::ShowTotals);

    auto* importButton = new QPushButton(QStringLiteral("导入"));
    importButton->setObjectName(QStringLiteral("导入按钮"));
    importButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"));
    cancelButton->setObjectName(QStringLiteral("取消按钮"));
    connect(importButton, &QPushButton::clicked, this, &ImportWindow::Import);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);

    // Widgets created above without a parent get this window as theirs through the layout, and are
    // deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bills);
    layout->addLayout(personRow);
    layout->addWidget(totalsLabel_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    ShowTotals();
}

void ImportWindow::ShowTotals() { totalsLabel_->setText(TotalsText(PreviewTotalsOf(preview_))); }

void ImportWindow::Import()
{
    // Counted at the click, so it reflects the current ticks. A refusal returns with the window
    // still open and every choice kept.
    const qint64 again = PreviewTotalsOf(preview_).importedAgain;
    // A row imported before would be in its ledger twice: 否 is the default.
    if (again > 0 &&
        !dialogs_.AskBeforeDestroying(
            QStringLiteral("勾选的记录中有 %1 笔已导入过，再导入一次会在账本里记两遍。仍然导入吗？").arg(again)))
        return;
    // The day is taken at the click: a window opened before midnight and confirmed after it passes
    // the new day.
    const Outcome<ImportMade> outcome = RunImport(store_, preview_, clock_().date());
    if (!outcome) {
        dialogs_.Tell(outcome.Reason(), MessageIcon::Error);
        accept();
        return;
    }
    const ImportMade& made = *outcome;
    // Runs whether or not the import succeeded in full, so that whatever was written can be
    // undone.
    RememberImport(made);
    if (std::any_of(made.ledgers.cbegin(), made.ledgers.cend(), [](const LedgerOutcome& l) { return l.written; }))
        emit imported();
    dialogs_.Tell(made.Message(), made.Succeeded() ? MessageIcon::Information : MessageIcon::Error);
    accept();
}

void ImportWindow::RememberImport(const ImportMade& made)
{
    qint64 count = 0;
    // The menu names the sum over the ledgers: counts of 12 and 3 give 导入账单 15 笔.
    for (const LedgerOutcome& ledger : made.ledgers)
        count += ledger.count;
    // An empty set is not recorded: it would give an undo step that does nothing and clear the
    // changes that can be redone.
    if (!made.applied.Empty())
        history_.Record(ChangeMade(made.applied, QStringLiteral("导入账单 %1 笔").arg(count)));
}

ImportWindow* OpenBillImport(QWidget* parent, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
                             const QStringList& files)
{
    // One step per file and one for building the preview. With 3 files the range is 0 to 4: 0 to 2
    // while reading, 3 before the preview is built, 4 when it is done.
    QProgressDialog progress(QStringLiteral("正在读取账单…"), QString(), 0, int(files.size()) + 1, parent);
    progress.setWindowTitle(QStringLiteral("导入账单"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setObjectName(QStringLiteral("读取进度"));
    std::vector<Bill> bills;
    QStringList refusals;
    for (int i = 0; i < files.size(); ++i) {
        progress.setValue(i);
        BillReading reading = ReadBill(files[i]);
        // A refused file does not stop the others; its reason is collected for a single message at
        // the end.
        if (reading.bill)
            bills.push_back(std::move(*reading.bill));
        else
            refusals << QStringLiteral("无法导入 %1：%2。").arg(QFileInfo(files[i]).fileName(), reading.error);
    }
    progress.setValue(int(files.size()));
    // Without a readable bill the preview stays empty, and the function returns nullptr after the
    // refusals have been told.
    ImportPreview preview = bills.empty() ? ImportPreview() : BuildPreview(store, clock().date(), std::move(bills));
    // Reaching the maximum resets and hides the progress dialog, so it is gone before a message or
    // the preview appears.
    progress.setValue(int(files.size()) + 1);
    if (!refusals.isEmpty())
        dialogs.Tell(refusals.join(u'\n') + QStringLiteral("\n这些文件的内容一笔也没有写入。"), MessageIcon::Error);
    if (preview.bills.empty())
        return nullptr;
    auto* window = new ImportWindow(std::move(preview), store, dialogs, history, std::move(clock), parent);
    // The window deletes itself once closed, so the returned pointer must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    // Unlike exec, open returns at once, so the caller can still connect to the window's signals.
    window->open();
    return window;
}
