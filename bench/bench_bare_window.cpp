// The floor of the start-up: a bare Qt window of the main window's size with the home page's
// number of labels, nothing read from disk. Ends when asked to close, like the program.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "screen/layout.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("青禾账本"));
    window.setFixedSize(672, 440);
    for (int row = 0; row < 6; ++row)
        Place<QLabel>(&window, QString(), {140, 60 + 40 * row, 300, 24}, QStringLiteral("本月总收入：%1 元").arg(row));
    window.show();
    return app.exec();
}
