/*
 * Edits the income and expense categories on one page, with the same methods serving both sides by
 * their LedgerKind. Selecting a row copies its text to the side's edit box and to the hidden
 * spare_, which remembers the old text while the user types a new one. Adding, modifying and
 * deleting open the category file alone, make the change through the store's current record, hand
 * the resulting ChangeSet to the history and refill the list. RefillList closes the store's files
 * first, so these steps open the file again each time.
 */
#include "categories/categories_page.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "base/text_functions.h"
#include "categories/category_page_names.h"
#include "history/change_history.h"
#include "history/undo_sets.h"
#include "screen/dialogs.h"
#include "screen/layout.h"
#include "screen/list_box.h"
#include "store/record_store.h"

namespace {

constexpr Page kPage = Page::Settings;

// "删除 支出项:餐饮": what the history names a change of a category by.
QString ChangeName(LedgerKind kind, const QString& verb, const QString& text)
{
    return verb + (kind == LedgerKind::Income ? QStringLiteral(" 收入项:") : QStringLiteral(" 支出项:")) + text;
}

} // namespace

CategoriesPage::CategoriesPage(RecordStore& store, Dialogs& dialogs, ChangeHistory& history, PageSwitcher showPage,
                               QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), history_(history), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(kPage));
    BuildSide(LedgerKind::Income, {26, 13, 216, 232});
    BuildSide(LedgerKind::Expense, {295, 13, 216, 232});
    // One hidden box serves both lists and holds the text of the row last selected in either.
    // ModifyCategory takes the old text from it, and FindSelectedCategory compares it with the
    // list before trusting a row number.
    spare_ = Place<QLineEdit>(this, QStringLiteral("备用编辑框"), {245, 117, 48, 24});
    spare_->hide();
}

// The connections capture kind by value, so the slots know their side long after this call has
// returned.
void CategoriesPage::BuildSide(LedgerKind kind, QRect groupPlace)
{
    const CategoryPageNames& names = CategoryPageNamesOf(kind);
    auto* group = Place<QGroupBox>(this, names.settingsGroup, groupPlace, names.settingsGroupTitle);
    Side& side = SideOf(kind);
    side.edit = Place<QLineEdit>(group, names.settingsEdit, {7, 32, 120, 24});
    side.list = Place<ListBox>(group, names.settingsList, {6, 72, 122, 152});
    side.list->SetColumns({FilesOf(kind).categoryField}, {118});
    side.list->horizontalHeader()->setStretchLastSection(true);
    side.list->setShowGrid(true);
    auto* add = Place<QPushButton>(group, names.settingsAddButton, {138, 31, 64, 24}, QStringLiteral("添加"));
    auto* modify = Place<QPushButton>(group, names.settingsModifyButton, {138, 79, 64, 24}, QStringLiteral("修改"));
    auto* remove = Place<QPushButton>(group, names.settingsDeleteButton, {138, 127, 64, 24}, QStringLiteral("删除"));
    connect(side.list, &ListBox::rowSelected, this, [this, kind] { SelectRow(kind); });
    connect(add, &QPushButton::clicked, this, [this, kind] { AddCategory(kind); });
    connect(modify, &QPushButton::clicked, this, [this, kind] { ModifyCategory(kind); });
    connect(remove, &QPushButton::clicked, this, [this, kind] { DeleteCategory(kind); });
}

void CategoriesPage::Enter()
{
    showPage_(kPage);
    RefillList(LedgerKind::Income);
    RefillList(LedgerKind::Expense);
}

// If the file cannot be read the list keeps its former rows, without a message.
void CategoriesPage::RefillList(LedgerKind kind)
{
    // The list shows the file as it is now; the page leaves no file open after it.
    store_.CloseAll();
    const Outcome<RecordTable> list = SnapshotOf(store_, CategoryPath(kind));
    if (!list)
        return;
    std::vector<QStringList> rows;
    const QString& field = FilesOf(kind).categoryField;
    // Rows are added in the order of the scan and none is skipped; FindSelectedCategory counts on
    // this when it turns a row number into a record number.
    list->Scan([&](const RecordView& record) { rows.push_back({record.Text(field)}); });
    SideOf(kind).list->Refill(std::move(rows));
}

void CategoriesPage::SelectRow(LedgerKind kind)
{
    const Side& side = SideOf(kind);
    const QString text = side.list->CellText(side.list->SelectedRow());
    side.edit->setText(text);
    spare_->setText(text);
}

// Needs the category file of this kind open. Going to the first record makes the result
// independent of where the store stood before.
bool CategoriesPage::FindCategory(LedgerKind kind, const QString& key)
{
    store_.First();
    return store_.Find(RecordCondition::TextEquals(FilesOf(kind).categoryField, key));
}

bool CategoriesPage::FindSelectedCategory(LedgerKind kind)
{
    // Of equal entries, the one the user selected; it is known by its place in the list as long
    // as the record there still holds the text the row showed.
    const Side& side = SideOf(kind);
    const int row = side.list->SelectedRow();
    const QString key = Trim(spare_->text());
    // The number is used if a row is selected, spare_ still holds its text (the other list may
    // have been clicked since) and the file has not become shorter than the row.
    if (row >= 0 && side.list->CellText(row) == spare_->text() && row < store_.RecordCount()) {
        // Rows count from 0 and records from 1, so row 2 is record 3.
        store_.GoTo(row + 1);
        // Another program may have moved the records, so the text is checked as well; on a
        // mismatch the search by text below decides.
        if (AsText(store_.Read(FilesOf(kind).categoryField)) == key)
            return true;
    }
    return FindCategory(kind, key);
}

void CategoriesPage::AddCategory(LedgerKind kind)
{
    const CategoryPageNames& names = CategoryPageNamesOf(kind);
    QLineEdit* edit = SideOf(kind).edit;
    const QString trimmed = Trim(edit->text());
    // An empty or blank box is ignored silently, before any question is asked.
    if (trimmed.isEmpty())
        return;
    if (!dialogs_.Ask(QStringLiteral("是否将< ") + edit->text() + names.addQuestionEnding))
        return;
    const QString failed = QStringLiteral("数据库原因，添加失败！");
    // Opened after the question, so the file is not held open by this method while the user
    // thinks.
    if (!OpenAlone(store_, CategoryPath(kind))) {
        dialogs_.Tell(failed, MessageIcon::Error);
        return;
    }
    // Stored trimmed, so that modify and delete always find what add stored.
    Outcome<ChangeSet> added = store_.Append(CategoryRecord{trimmed}.Values());
    if (!added) {
        store_.CloseAll();
        dialogs_.Tell(failed, MessageIcon::Error);
        return;
    }
    // Take hands the change set over to the history, so added must not be used after this.
    history_.Record(ChangeMade(added.Take(), ChangeName(kind, QStringLiteral("添加"), trimmed)));
    RefillList(kind);
    edit->clear();
    dialogs_.Tell(QStringLiteral("添加成功！"), MessageIcon::Information);
}

void CategoriesPage::ModifyCategory(LedgerKind kind)
{
    QLineEdit* edit = SideOf(kind).edit;
    const QString trimmed = Trim(edit->text());
    if (trimmed.isEmpty()) {
        dialogs_.Tell(QStringLiteral("不能修改为空内容！"), MessageIcon::Information);
        return;
    }
    const QString oldText = spare_->text();
    // A text that differs from the old one in outer blanks alone counts as unchanged, because
    // entries are stored trimmed.
    if (trimmed == Trim(oldText))
        return;
    if (!dialogs_.Ask(QStringLiteral("是否要将＜ ") + oldText + QStringLiteral(" ＞修改为＜ ") + edit->text() +
                      QStringLiteral(" ＞?")))
        return;
    const QString failed = QStringLiteral("数据库原因，修改失败！");
    if (!OpenAlone(store_, CategoryPath(kind))) {
        dialogs_.Tell(failed, MessageIcon::Error);
        return;
    }
    // Write changes the current record, so the old entry has to be found first; if it is gone,
    // nothing is written.
    if (!FindCategory(kind, Trim(oldText)))
        return;
    Outcome<ChangeSet> modified = store_.Write(CategoryRecord{trimmed}.Values());
    if (!modified) {
        store_.CloseAll();
        dialogs_.Tell(failed, MessageIcon::Error);
        // The file may have been changed by another program: show it as it is now.
        RefillList(kind);
        return;
    }
    history_.Record(ChangeMade(modified.Take(), ChangeName(kind, QStringLiteral("修改"), trimmed)));
    RefillList(kind);
    edit->clear();
    dialogs_.Tell(QStringLiteral("修改成功！"), MessageIcon::Information);
}

void CategoriesPage::DeleteCategory(LedgerKind kind)
{
    // The edit box serves just as a sign that something was chosen. The record to delete comes
    // from the selection and spare_, so text typed over it does not change what is deleted.
    if (SideOf(kind).edit->text().isEmpty())
        return;
    const QString failed = QStringLiteral("数据库原因，删除失败！");
    if (!OpenAlone(store_, CategoryPath(kind))) {
        dialogs_.Tell(failed, MessageIcon::Error);
        return;
    }
    if (!FindSelectedCategory(kind))
        return;
    // Read before the deletion, as the question and the history both need the text. The question
    // thus names the record that will really go, not what the edit box says.
    const QString stored = AsText(store_.Read(FilesOf(kind).categoryField));
    if (!dialogs_.AskBeforeDestroying(QStringLiteral("是否删除＜") + stored + QStringLiteral(" ＞?")))
        return;
    // Delete marks the current record and Purge supplies the change set. If the first step fails,
    // Purge is not run and a failed outcome takes its place, so one branch below handles both
    // failures.
    Outcome<ChangeSet> deleted = store_.Delete() ? store_.Purge() : Outcome<ChangeSet>(FailureReason{failed});
    if (!deleted) {
        store_.CloseAll();
        dialogs_.Tell(failed, MessageIcon::Error);
        // Shows what the file holds after the failure, since the list may no longer match it.
        RefillList(kind);
        return;
    }
    history_.Record(ChangeMade(deleted.Take(), ChangeName(kind, QStringLiteral("删除"), stored)));
    RefillList(kind);
    dialogs_.Tell(QStringLiteral("删除成功！"), MessageIcon::Information);
}
