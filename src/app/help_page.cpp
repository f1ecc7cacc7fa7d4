/*
 * Shows a read-only text with a status line above it that stays hidden until a backup failure is
 * reported. Reporting one leaves the current page showing, whereas ShowHelp switches to this page
 * before it loads the text.
 */
#include "app/help_page.h"

#include <QLabel>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "base/file_reading.h"
#include "screen/layout.h"
#include "store/ledger_files.h"

namespace {
constexpr Page kPage = Page::Help;
// Lines of Chinese at their font's own height touch one another; the help reads apart.
constexpr int kLineHeightPercent = 150;
} // namespace

HelpPage::HelpPage(PageSwitcher showPage, QWidget* parent) : QWidget(parent), showPage_(std::move(showPage))
{
    setObjectName(PageObjectName(kPage));
    PlaceLabel(this, QStringLiteral("透明标签20"), {11, 1, 58, 16}, QStringLiteral("帮助文档："));
    text_ = Place<QTextEdit>(this, QStringLiteral("编辑框1"), {11, 16, 514, 325});
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    backupStatus_ = Place<QLabel>(this, QStringLiteral("备份状态"), {75, 1, 450, 16});
    backupStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Keeps any markup characters in the failure message as literal text.
    backupStatus_->setTextFormat(Qt::PlainText);
    backupStatus_->setStyleSheet(QStringLiteral("color: #a00000;"));
    backupStatus_->hide();
}

void HelpPage::ShowBackupFailure(const QString& message)
{
    backupStatus_->setText(QStringLiteral("今天的自动备份没有完成：%1").arg(message));
    // The tooltip repeats the full text, as the label has only 450 pixels on one line.
    backupStatus_->setToolTip(backupStatus_->text());
    backupStatus_->show();
}

void HelpPage::ShowHelp()
{
    showPage_(kPage);
    text_->setPlainText(ReadGbkTextFile(SysdataPath(QStringLiteral("help.txt"))));
    // Spacing belongs to the paragraphs, so it is applied after the text is set; merging changes
    // the line height and keeps their other formatting.
    QTextCursor all(text_->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spaced);
}
