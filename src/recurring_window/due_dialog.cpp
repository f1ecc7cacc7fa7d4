/*
 * Shows the due occurrences as a list of ticks and turns the ticks back into choices. The rows are
 * built from due_ in its order, and Choices pairs them again by index, so neither the list nor the
 * vector may be sorted, filtered or changed in between. The dialog books nothing itself: its
 * caller reads Choices once it has been accepted.
 */
#include "recurring_window/due_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text_functions.h"

QString OccurrenceText(const Occurrence& o)
{
    QString text = QStringLiteral("%1 %2 %3 元 %4 %5")
                       .arg(o.date.toString(Qt::ISODate), KindName(o.rule.ledger), NumberToText(o.rule.amount),
                            o.rule.category, o.rule.person);
    // Without a note the text ends after the person, with no trailing space.
    if (!o.rule.note.isEmpty())
        text += u' ' + FirstLine(o.rule.note, 40);
    return text;
}

DueDialog::DueDialog(std::vector<Occurrence> due, QWidget* parent) : QDialog(parent), due_(std::move(due))
{
    setObjectName(QStringLiteral("到期对话框"));
    setWindowTitle(QStringLiteral("周期记账到期"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("有 %1 笔周期记账到期").arg(due_.size()));
    heading->setObjectName(QStringLiteral("到期说明"));
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("勾选的记入账本；不勾选的跳过，以后不再提醒。")));
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("到期列表"));
    list_->setAccessibleName(QStringLiteral("到期的周期记账"));
    // Reads the member due_, because the parameter due has been moved from. Each item adds itself
    // to list_, which owns it.
    for (const Occurrence& o : due_) {
        auto* item = new QListWidgetItem(OccurrenceText(o), list_);
        // Neither selectable nor editable: a row can be current and its tick changed, nothing
        // else.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list_);
    list_->setCurrentRow(0); // space unticks, Enter confirms
    list_->setFocus();
    auto* buttons = new QDialogButtonBox;
    QPushButton* apply = buttons->addButton(QStringLiteral("记账"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("记账按钮"));
    apply->setDefault(true);
    QPushButton* later = buttons->addButton(QStringLiteral("以后再说"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("以后再说按钮"));
    // The button box maps the roles to these signals, AcceptRole to accepted and RejectRole to
    // rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 320);
}

std::vector<OccurrenceChoice> DueDialog::Choices() const
{
    std::vector<OccurrenceChoice> choices;
    // Every occurrence is returned, unticked ones too, since those are to be logged as skipped.
    for (size_t i = 0; i < due_.size(); ++i)
        choices.push_back({due_[i], list_->item(int(i))->checkState() == Qt::Checked});
    return choices;
}
