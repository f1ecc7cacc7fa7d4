#pragma once

#include "screen/page.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTextEdit;

// Page 7: the help text, read afresh from sysdata/help.txt (GBK) on every visit.
class HelpPage final : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(PageSwitcher showPage, QWidget* parent = nullptr);
    void ShowHelp();
    // A failed automatic backup, told quietly in a status line beside the caption.
    void ShowBackupFailure(const QString& message);

private:
    PageSwitcher showPage_;
    QTextEdit* text_ = nullptr;
    QLabel* backupStatus_ = nullptr;
};
