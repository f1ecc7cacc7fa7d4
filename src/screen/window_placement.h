#pragma once

#include <QObject>

class QWidget;

// Puts a window centred on its parent window and wholly on the screen the parent is on,
// smaller if it is larger than that screen.
void PlaceOverParent(QWidget& window);

// Places every window and dialog the main window opens over it when it is first shown.
class WindowPlacement final : public QObject {
    Q_OBJECT
public:
    explicit WindowPlacement(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mainWindow_;
};
