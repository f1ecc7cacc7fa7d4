#include "screen/status_line.h"

#include <QLabel>
#include <QTimer>

namespace {

constexpr int kPassingMilliseconds = 10000;

QString StyleOf(StatusLine::Tone tone)
{
    switch (tone) {
    case StatusLine::Tone::Caution:
        return QStringLiteral("color: #a05a00;");
    case StatusLine::Tone::Alarm:
        return QStringLiteral("color: #c00000; font-weight: bold;");
    case StatusLine::Tone::Passing:
        break;
    }
    return QString();
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("状态栏"));
    setAccessibleName(QStringLiteral("状态栏"));
    setSizeGripEnabled(false);
    problem_ = new QLabel;
    problem_->setObjectName(QStringLiteral("数据文件状态"));
    problem_->setStyleSheet(QStringLiteral("color: #a00000;"));
    addWidget(problem_, 1);
    // A label rather than the bar's own message, so that its text can be selected and copied.
    // Its accessible name is its text: each new text reaches a screen reader as a changed name,
    // the focus staying where the user left it.
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("状态行"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->hide();
    addWidget(message_, 1);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &StatusLine::EndMessage);
}

QSize StatusLine::sizeHint() const { return {minimumWidth(), QStatusBar::sizeHint().height()}; }

void StatusLine::ShowMessage(const QString& text, Tone tone)
{
    // The message covers a data file's problem while it shows; the problem comes back after it.
    tone_ = tone;
    message_->setStyleSheet(StyleOf(tone));
    message_->setText(text);
    message_->show();
    problem_->hide();
    if (tone == Tone::Passing)
        timer_->start(kPassingMilliseconds);
    else
        timer_->stop();
}

void StatusLine::EndWarning()
{
    if (message_->isVisible() && tone_ != Tone::Passing)
        EndMessage();
}

QString StatusLine::Message() const { return message_->text(); }

void StatusLine::SetProblem(const QString& text)
{
    if (problem_->text() == text)
        return;
    problem_->setText(text);
    problem_->setToolTip(text);
}

void StatusLine::EndMessage()
{
    timer_->stop();
    tone_ = Tone::Passing;
    message_->clear();
    message_->hide();
    problem_->show();
}
