#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

class QChartView;
class QWidget;

// What a widget puts on the screen, read back as pixels.

// The widget drawn as it is now, after pending layout and paint events.
QImage Drawn(QWidget* widget);

// Keeps the image under the build's screenshots folder as NAME.png.
void SaveScreenshot(const QImage& image, const QString& name);

// The smallest rectangle holding every pixel of that colour (within a small tolerance); empty
// when there is none.
QRect RegionOf(const QImage& image, const QColor& colour, int tolerance = 8);

// How many pixels in the area differ clearly from the colour of the area's most common pixel.
int InkPixels(const QImage& image, const QRect& area);

// The area's most common colour.
QColor BackgroundOf(const QImage& image, const QRect& area);

// The contrast ratio between two colours, from 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The colour in the area that stands out most against the area's background.
QColor StrongestInk(const QImage& image, const QRect& area);

// A text a chart's scene draws, and where it lands in the view.
struct DrawnText {
    QString text;
    QRectF place; // in the view's coordinates
};
// Every visible text the chart's scene draws, after pending layout and paint events.
QList<DrawnText> DrawnTexts(QChartView* view);
// The texts and their places, for a failure message.
QString Describe(const QList<DrawnText>& texts);
