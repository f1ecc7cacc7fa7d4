#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

// Page 7: the help text, read afresh from sysdata/help.txt (GBK) on every visit.
class HelpPage final : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(std::function<void(int)> showPage, QWidget* parent = nullptr);
    void ShowHelp();
    // A failed automatic backup, told quietly in a status line beside the caption.
    void ShowBackupFailure(const QString& message);

private:
    std::function<void(int)> showPage_;
    QPlainTextEdit* text_ = nullptr;
    QLabel* backupStatus_ = nullptr;
};
