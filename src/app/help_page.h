#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;

// Page 7: the help text, read afresh from sysdata/help.txt (GBK) on every visit.
class HelpPage final : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(std::function<void(int)> showPage, QWidget* parent = nullptr);
    void ShowHelp();

private:
    std::function<void(int)> showPage_;
    QPlainTextEdit* text_ = nullptr;
};
