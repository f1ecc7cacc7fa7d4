#pragma once

#include <QWidget>

// Page 6: the animated logo, the product name, the version and the contact links. Links are
// opened by the desktop's handlers, and only when the user clicks them.
class AboutPage final : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
};
