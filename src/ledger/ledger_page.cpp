#include "ledger/ledger_page.h"

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/text_functions.h"
#include "history/change_history.h"
#include "history/undo_sets.h"
#include "ledger/ledger_form_texts.h"
#include "ledger/ledger_rows.h"
#include "screen/date_section_keys.h"
#include "screen/dialogs.h"
#include "screen/layout.h"
#include "screen/list_box.h"
#include "stats/kept_sums.h"
#include "store/ledger_summary.h"
#include "store/record_store.h"

namespace {

const QString kAdd = QStringLiteral("添加");
const QString kSaveAdd = QStringLiteral("保存添加");
const QString kCancel = QStringLiteral("取消");
const QString kCancelAdd = QStringLiteral("取消添加");
const QString kDefaultPerson = QStringLiteral("爸爸");
const QString kDefaultIncomeCategory = QStringLiteral("工资");
const QString kCategoryFileMissing = QStringLiteral("无法打开系统数据库，请检查！");
const QString kModifyQuestionTitle = QStringLiteral("询问");
const QString kDeleteQuestionTitle = QStringLiteral("警告：删除后无法恢复！");
// The first line of the delete question ends in 19 half-width spaces, which widen its box.
const QString kDeletePadding(19, u' ');
// Up to 12 digits of yuan, then optionally a point and 角 and 分.
constexpr int kAmountDigits = 12;
constexpr int kAmountDecimals = 2;
// The earliest date a date box can hold stands for "no date".
const QDate kNoDateInBox(100, 1, 1);
const QString kNoDateText = QStringLiteral("无日期");
} // namespace

LedgerPage::LedgerPage(LedgerKind kind, RecordStore& store, Dialogs& dialogs, ChangeHistory& history, Clock clock,
                       PageSwitcher showPage, QWidget* parent)
    : QWidget(parent), kind_(kind), names_(LedgerPageNamesOf(kind)), store_(store), dialogs_(dialogs),
      history_(history), clock_(std::move(clock)), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(names_.page));
    // BuildKeys has to stay last: it installs filters on the form's boxes and attaches its
    // shortcut to the list, all created by the steps before it. No record is read yet; that waits
    // for EnterLedgerPage.
    BuildForm();
    BuildButtons();
    BuildList();
    BuildKeys();
}

void LedgerPage::BuildKeys()
{
    // Enter in a one-line box saves the add under way; the note box keeps Enter for a new line
    // and saves on Ctrl+Enter.
    for (QWidget* box : std::initializer_list<QWidget*>{amountBox_, dateBox_, personBox_, personBox_->lineEdit(),
                                                        categoryBox_, categoryBox_->lineEdit(), noteBox_})
        box->installEventFilter(this);
    // Alt+P and Alt+C reach the person and category boxes, also where Tab passes them by.
    const std::pair<const char*, QComboBox*> jumps[] = {{"Alt+P", personBox_}, {"Alt+C", categoryBox_}};
    for (const auto& [keys, box] : jumps) {
        auto* jump = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        jump->setContext(Qt::WidgetWithChildrenShortcut);
        connect(jump, &QShortcut::activated, box, [box] { box->setFocus(Qt::ShortcutFocusReason); });
    }
    // Right and Left step from the part of the date last typed into, as the user counts them.
    new DateSectionKeys(dateBox_);
    // The Delete key on the list asks to delete the record its selected row shows.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, detailList_);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (deleteButton_->isEnabled() && detailList_->SelectedRow() >= 0)
            DeleteRecord();
    });
}

bool LedgerPage::eventFilter(QObject* watched, QEvent* event)
{
    // Outside an add all keys keep their usual meaning, so Enter cannot save by accident while
    // records are being browsed.
    if (event->type() != QEvent::KeyPress || !Adding())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter, so both are
    // accepted.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    const bool inNote = watched == noteBox_;
    if (inNote && !(key->modifiers() & Qt::ControlModifier))
        return QWidget::eventFilter(watched, event);
    // Returning true afterwards swallows the key, so the box does not act on it as well. In the
    // note box, for instance, Ctrl+Enter adds nothing to the text.
    SaveAdd();
    return true;
}

bool LedgerPage::Adding() const { return addButton_->text() != kAdd; }

// Unlike a click on the button, this does nothing during an add, so repeating the key neither
// saves nor clears the input.
void LedgerPage::KeyBeginAdd()
{
    if (!Adding() && addButton_->isEnabled())
        BeginAdd();
}

// The cancel button is enabled only during an add, so its state is a sufficient test here.
void LedgerPage::KeyCancelAdd()
{
    if (cancelButton_->isEnabled())
        CancelAdd();
}

void LedgerPage::BuildForm()
{
    const QColor colour = FromRgb(names_.captionColour);
    const auto& labels = names_.captionLabels;
    const auto& texts = names_.captionTexts;

    // The empty cover label lies beneath the boxes it overlaps, so it never takes a click.
    auto* cover = PlaceLabel(this, names_.coverLabel, QRect(QPoint(77, 69), names_.coverSize), QString());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Each caption is its box's label (its buddy): a screen reader reads the box by it.
    QLabel* amountCaption = PlaceLabel(this, labels[0], {16, 15, 56, 16}, texts[0], colour);
    amountBox_ = Place<QLineEdit>(this, names_.amountBox, {79, 12, 112, 21});
    amountCaption->setBuddy(amountBox_);
    amountBox_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}(\\.[0-9]{0,%2})?").arg(kAmountDigits).arg(kAmountDecimals)),
        amountBox_));

    QLabel* dateCaption = PlaceLabel(this, labels[1], {16, 44, 56, 16}, texts[1], colour);
    dateBox_ = Place<QDateEdit>(this, names_.dateBox, {79, 43, 112, 21});
    dateCaption->setBuddy(dateBox_);
    dateBox_->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    dateBox_->setCalendarPopup(true);
    // A record whose date does not read shows the box at its earliest date, as "无日期".
    dateBox_->setMinimumDate(kNoDateInBox);
    dateBox_->setSpecialValueText(kNoDateText);
    dateBox_->setDate(clock_().date());

    QLabel* personCaption = PlaceLabel(this, labels[2], {28, 73, 48, 16}, texts[2], colour);
    personBox_ = Place<QComboBox>(this, names_.personBox, {79, 71, 112, 22});
    personCaption->setBuddy(personBox_);
    personBox_->setEditable(true);
    personBox_->setInsertPolicy(QComboBox::NoInsert);
    personBox_->addItems(Persons());
    personBox_->setCurrentIndex(0);

    QLabel* categoryCaption = PlaceLabel(this, labels[3], {28, 102, 48, 16}, texts[3], colour);
    categoryBox_ = Place<QComboBox>(this, names_.categoryBox, {80, 100, 112, 22});
    categoryCaption->setBuddy(categoryBox_);
    categoryBox_->setEditable(true);
    categoryBox_->setInsertPolicy(QComboBox::NoInsert);
    if (!names_.personAndCategoryTakeTab) {
        personBox_->setFocusPolicy(Qt::ClickFocus);
        categoryBox_->setFocusPolicy(Qt::ClickFocus);
    }
    cover->lower();

    QLabel* noteCaption = PlaceLabel(this, labels[4], {28, 133, 48, 16}, texts[4], colour);
    noteBox_ = Place<QPlainTextEdit>(this, names_.noteBox, {80, 132, 445, 41});
    noteCaption->setBuddy(noteBox_);
    noteBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    noteBox_->setTabChangesFocus(true);

    QLabel* subtotalCaption =
        PlaceLabel(this, labels[5], {216, 108, names_.subtotalCaptionWidth, 16}, texts[5], colour);
    const QFont subtotalFont = SubtotalFont();
    subtotal_ = PlaceLabel(this, names_.subtotalLabel, {320, 103, 96, 24}, QString(), colour, &subtotalFont);
    subtotalCaption->setBuddy(subtotal_);
    PlaceLabel(this, labels[6], {16, 169, 60, 16}, texts[6], colour);
}

void LedgerPage::BuildButtons()
{
    auto* frame = Place<QFrame>(this, names_.frame, {208, 18, 312, 83});
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    // The four action buttons are siblings of the frame placed over its area, so it goes to the
    // back and cannot cover them or take their clicks.
    frame->lower();

    addButton_ = Place<QPushButton>(this, names_.addButton, {238, 29, 64, 26}, kAdd);
    modifyButton_ = Place<QPushButton>(this, names_.modifyButton, {302, 29, 64, 26}, QStringLiteral("修改"));
    deleteButton_ = Place<QPushButton>(this, names_.deleteButton, {366, 29, 64, 26}, QStringLiteral("删除"));
    cancelButton_ = Place<QPushButton>(this, names_.cancelButton, {430, 29, 64, 26}, kCancel);
    cancelButton_->setEnabled(false);

    const std::array<QString, 4> captions{QStringLiteral("|<"), QStringLiteral("<"), QStringLiteral(">"),
                                          QStringLiteral(">|")};
    const std::array<int, 4> lefts{62, 115, 168, 222};
    // These buttons are children of the frame, so their positions count from its corner: the
    // first, at 62, 50, appears on the page at 208 + 62 = 270 and 18 + 50 = 68.
    for (size_t i = 0; i < navigation_.size(); ++i)
        navigation_[i] = Place<QPushButton>(frame, names_.navigationButtons[i], {lefts[i], 50, 33, 20}, captions[i]);

    // One button both starts and saves an add, and its present caption decides which.
    connect(addButton_, &QPushButton::clicked, this, [this] {
        if (addButton_->text() == kAdd)
            BeginAdd();
        else
            SaveAdd();
    });
    connect(cancelButton_, &QPushButton::clicked, this, &LedgerPage::CancelAdd);
    connect(modifyButton_, &QPushButton::clicked, this, &LedgerPage::ModifyRecord);
    connect(deleteButton_, &QPushButton::clicked, this, &LedgerPage::DeleteRecord);
    connect(navigation_[0], &QPushButton::clicked, this, &LedgerPage::GoFirst);
    connect(navigation_[1], &QPushButton::clicked, this, &LedgerPage::GoPrevious);
    connect(navigation_[2], &QPushButton::clicked, this, &LedgerPage::GoNext);
    connect(navigation_[3], &QPushButton::clicked, this, &LedgerPage::GoLast);
}

void LedgerPage::BuildList()
{
    detailList_ = Place<ListBox>(this, names_.detailList, {13, 189, 512, 128});
    // A table takes no label from a buddy: it carries its caption's name itself.
    detailList_->setAccessibleName(names_.captionTexts[6]);
    detailList_->SetColumns(names_.columnTitles, {80, 100, 60, 150, 300});
    connect(detailList_, &ListBox::rowSelected, this, &LedgerPage::SelectDetailRow);
}

void LedgerPage::EnterLedgerPage()
{
    showPage_(names_.page);
    // Taken before reading, so that a change while reading is followed again, never missed.
    NoteShownFiles();
    if (OpenAlone(store_, CategoryPath(kind_))) {
        FillCategoryBox();
        store_.CloseAll();
    } else {
        dialogs_.Tell(kCategoryFileMissing, MessageIcon::Error);
    }
    // While the ledger is still being read its summary shows what the page shows first; the
    // ledger is opened when the page needs more of it.
    if (const std::shared_ptr<const LedgerSummary> summary = store_.SummaryWhileReading(LedgerPath(kind_))) {
        ShowFirstPicture(summary);
        return;
    }
    ledgerPending_ = false;
    if (!OpenAlone(store_, LedgerPath(kind_)))
        return;
    ShowCurrentRecord();
    FillDetailList();
}

void LedgerPage::ShowFirstPicture(const std::shared_ptr<const LedgerSummary>& summary)
{
    ledgerPending_ = true;
    // As ShowCurrentRecord on a freshly opened ledger: its first record, or 0 for no records.
    if (!summary->first->empty())
        ShowInForm(summary->first->front());
    ShowSubtotal(*subtotal_, summary->allTime.Text());
    detailList_->Refill(std::make_shared<FirstLedgerRows>(
        summary,
        [this] {
            Outcome<RecordTable> ledger = SnapshotOf(store_, LedgerPath(kind_));
            return ledger ? ledger.Take() : RecordTable();
        },
        kind_));
}

void LedgerPage::OpenPendingLedger()
{
    if (!ledgerPending_)
        return;
    ledgerPending_ = false;
    (void)OpenAlone(store_, LedgerPath(kind_)); // a ledger that does not open leaves every button without a file
}

void LedgerPage::FollowFiles()
{
    if (ShownFileStamps() != shownFiles_)
        EnterLedgerPage();
}

std::array<FileStamp, 2> LedgerPage::ShownFileStamps() const
{
    return {StampOf(LedgerPath(kind_)), StampOf(CategoryPath(kind_))};
}

void LedgerPage::NoteShownFiles() { shownFiles_ = ShownFileStamps(); }

void LedgerPage::FillCategoryBox()
{
    // Refilling the items must not change the text the box shows.
    const QString text = categoryBox_->currentText();
    QStringList items;
    store_.Scan([&](const RecordView& record) { items << record.Text(FilesOf(kind_).categoryField); });
    categoryBox_->clear();
    categoryBox_->addItems(items);
    // Adding items to an emptied box selects the first one and puts its text in the editor. The
    // selection is therefore dropped before the saved text goes back.
    categoryBox_->setCurrentIndex(-1);
    categoryBox_->setEditText(text);
}

void LedgerPage::ShowCurrentRecord()
{
    if (!store_.HasCurrent()) {
        // The form keeps what it shows; a ledger without records sums to 0.
        if (store_.IsOpen() && store_.RecordCount() == 0)
            ShowSubtotal(*subtotal_, keptSubtotal_.Sum(store_.Table(), FilesOf(kind_).amountField).Text());
        return;
    }
    ShowInForm(LedgerRecord::Current(store_, kind_));
    ShowSubtotal(*subtotal_, keptSubtotal_.Sum(store_.Table(), FilesOf(kind_).amountField).Text());
}

void LedgerPage::ShowInForm(const LedgerRecord& record)
{
    shown_ = record;
    amountBox_->setText(NumberToText(record.amount));
    dateBox_->setDate(record.date.isValid() ? record.date : kNoDateInBox);
    personBox_->setCurrentText(record.person);
    categoryBox_->setCurrentText(record.category);
    noteHeld_ = ShowNote(*noteBox_, record.note) ? QString() : record.note;
}

// Gives the list a new row source over the store's present table. It has to be called after a
// write, and ShowCurrentRow after it, since the rows have been replaced.
void LedgerPage::FillDetailList() { detailList_->Refill(std::make_shared<LedgerRows>(store_.Table(), kind_)); }

void LedgerPage::SelectDetailRow(int row)
{
    ledgerPending_ = false;
    if (!OpenAlone(store_, LedgerPath(kind_)))
        return;
    store_.GoTo(qint64(row) + 1);
    ShowCurrentRecord();
}

void LedgerPage::GoFirst()
{
    OpenPendingLedger();
    store_.First();
    ShowCurrentRecord();
    ShowCurrentRow();
}

void LedgerPage::GoPrevious()
{
    OpenPendingLedger();
    if (store_.RecordNumber() <= 1)
        return;
    store_.Skip(-1);
    ShowCurrentRecord();
    ShowCurrentRow();
}

void LedgerPage::GoNext()
{
    OpenPendingLedger();
    if (store_.RecordNumber() >= store_.RecordCount())
        return;
    store_.Skip(1);
    ShowCurrentRecord();
    ShowCurrentRow();
}

void LedgerPage::GoLast()
{
    OpenPendingLedger();
    store_.Last();
    ShowCurrentRecord();
    ShowCurrentRow();
}

void LedgerPage::ShowCurrentRow()
{
    // Checks the open file too, because a record number from another ledger would mark an
    // unrelated row. Record 5 is shown as row 4.
    if (store_.HasCurrent() && store_.OpenPath() == LedgerPath(kind_))
        detailList_->ShowRow(int(store_.RecordNumber() - 1));
}

void LedgerPage::ShowRecord(qint64 recordNumber)
{
    EnterLedgerPage();
    OpenPendingLedger();
    if (store_.OpenPath() != LedgerPath(kind_) || recordNumber < 1 || recordNumber > store_.RecordCount())
        return;
    store_.GoTo(recordNumber);
    ShowCurrentRecord();
    ShowCurrentRow();
}

// Disabled during an add so that no click can move the store's current record or overwrite the
// unsaved form with another one.
void LedgerPage::SetBrowsingControlsEnabled(bool enabled)
{
    deleteButton_->setEnabled(enabled);
    modifyButton_->setEnabled(enabled);
    for (QPushButton* button : navigation_)
        button->setEnabled(enabled);
    detailList_->setEnabled(enabled);
}

void LedgerPage::BeginAdd()
{
    OpenPendingLedger();
    amountBox_->setFocus();
    amountBox_->setText(QString());
    dateBox_->setDate(clock_().date());
    personBox_->setCurrentText(kDefaultPerson);
    // The expense side offers its own first category rather than an income category.
    categoryBox_->setCurrentText(kind_ == LedgerKind::Income ? kDefaultIncomeCategory : categoryBox_->itemText(0));
    noteHeld_ = QString();
    ShowNote(*noteBox_, QString());
    cancelButton_->setEnabled(true);
    cancelButton_->setText(kCancelAdd);
    addButton_->setText(kSaveAdd);
    emit addingChanged(true);
    SetBrowsingControlsEnabled(false);
}

LedgerRecord LedgerPage::FormRecord() const
{
    // "无日期" left as it is keeps a date that does not read as no date, rather than inventing one.
    const QDate date = dateBox_->date() == kNoDateInBox ? QDate() : dateBox_->date();
    return {TextToNumber(amountBox_->text()), date, personBox_->currentText(), categoryBox_->currentText(),
            noteBox_->isReadOnly() ? noteHeld_ : noteBox_->toPlainText()};
}

QString LedgerPage::ChangeName(const QString& verb, const FieldValues& values) const
{
    // Takes the first field in file order as the amount, in line with the first label of the
    // delete question, which also introduces the amount.
    return verb + u' ' + names_.deleteQuestionLabels[0] + NumberToText(AsNumber(values.value(0)));
}

void LedgerPage::SaveAdd()
{
    if (amountBox_->text().isEmpty()) {
        dialogs_.Tell(names_.emptyAmountMessage, MessageIcon::Question);
        return;
    }
    const LedgerRecord record = FormRecord();
    Outcome<ChangeSet> added = store_.Append(record.Values());
    if (!added) {
        dialogs_.Tell(QStringLiteral("添加失败！"), MessageIcon::Error);
        return;
    }
    NoteShownFiles(); // the store's image took the file as it is after the add
    history_.Record(ChangeMade(added.Take(), ChangeName(QStringLiteral("添加"), record.Values())));
    dialogs_.Tell(QStringLiteral("添加成功！"), MessageIcon::Information);
    EndAdd();
    emit recordAdded(kind_, record);
}

void LedgerPage::EndAdd()
{
    // Shared by saving and cancelling. After a save the store stands on the new record, after a
    // cancel on the one from before, and the same steps show either.
    addButton_->setText(kAdd);
    cancelButton_->setText(kCancel);
    cancelButton_->setEnabled(false);
    ShowCurrentRecord();
    FillDetailList();
    emit addingChanged(false);
    // The list is enabled and refilled before the row is marked, so the mark falls on the new
    // rows.
    SetBrowsingControlsEnabled(true);
    ShowCurrentRow();
}

void LedgerPage::CancelAdd()
{
    // The caption proves that an add is under way, so a stray call does not reload the form over
    // edits being made to an existing record.
    if (cancelButton_->text() == kCancelAdd)
        EndAdd();
}

void LedgerPage::ModifyRecord()
{
    OpenPendingLedger();
    if (!dialogs_.Ask(QStringLiteral("是否更新数据？"), kModifyQuestionTitle))
        return;
    // What the form showed, not read again: another program may have changed the file since.
    const LedgerRecord shownBefore = shown_;
    const LedgerRecord written = FormRecord();
    Outcome<ChangeSet> modified = store_.Write(written.Values());
    if (!modified) {
        dialogs_.Tell(QStringLiteral("修改失败！"), MessageIcon::Error);
        // The store may have found the file changed by another program: show it as it is now.
        ShowCurrentRecord();
        FillDetailList();
        return;
    }
    NoteShownFiles();
    history_.Record(ChangeMade(modified.Take(), ChangeName(QStringLiteral("修改"), written.Values())));
    dialogs_.Tell(QStringLiteral("修改成功！"), MessageIcon::Information);
    ShowCurrentRecord();
    FillDetailList();
    emit recordModified(kind_, shownBefore, written);
}

void LedgerPage::DeleteRecord()
{
    OpenPendingLedger();
    const LedgerRecord record = LedgerRecord::Current(store_, kind_);
    const auto& labels = names_.deleteQuestionLabels;
    const QString question = QStringLiteral("是否确定要删除此记录：") + kDeletePadding + QStringLiteral("\r\n\r\n") +
                             labels[0] + NumberToText(record.amount) + QStringLiteral("\r\n") + labels[1] +
                             DateText(record.date) + QStringLiteral("\r\n") + labels[2] + record.person +
                             QStringLiteral("\r\n") + labels[3] + record.category;
    if (!dialogs_.AskBeforeDestroying(question, kDeleteQuestionTitle))
        return;
    Outcome<ChangeSet> deleted =
        store_.Delete() ? store_.Purge() : Outcome<ChangeSet>(FailureReason{QStringLiteral("删除失败！")});
    if (!deleted) {
        dialogs_.Tell(QStringLiteral("删除失败！"), MessageIcon::Error);
        ShowCurrentRecord();
        FillDetailList();
        return;
    }
    NoteShownFiles();
    history_.Record(ChangeMade(deleted.Take(), ChangeName(QStringLiteral("删除"), record.Values())));
    dialogs_.Tell(QStringLiteral("删除成功！"), MessageIcon::Information);
    ShowCurrentRecord();
    FillDetailList();
    ShowCurrentRow();
}
