#pragma once

#include <QPushButton>

// A push button whose caption wraps onto several lines inside its face; the caption text
// itself stays exactly as given.
class WrapButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
