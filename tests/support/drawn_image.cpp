/*
 * Turns what a widget or chart has drawn into values a test can compare. Drawn supplies the image,
 * and the pixel functions take it with a colour or an area to find regions, ink and contrast.
 * InkPixels and StrongestInk both measure against BackgroundOf for the same area, so the area must
 * be mostly background for their results to mean anything. DrawnTexts reads a chart's scene items
 * instead of pixels.
 */
#include "support/drawn_image.h"

#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <cmath>

QImage Drawn(QWidget* widget)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // RGB32 has no transparency, so equal colours have equal pixel values, which the counting in
    // BackgroundOf relies on.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(QINGHE_SCREENSHOTS);
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + QStringLiteral(".png"));
}

namespace {

// Every channel must be within the tolerance, limit included: with 8, a red of 200 matches 208 but
// not 209.
bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear before it
// is weighted.
double Luminance(const QColor& colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

} // namespace

QRect RegionOf(const QImage& image, const QColor& colour, int tolerance)
{
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel.
    QRect region;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixel(x, y), colour, tolerance))
                region |= QRect(x, y, 1, 1);
    return region;
}

QColor BackgroundOf(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    // Clipped to the image, so that pixel() is not asked for a point outside it.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    // On a tie the colour met first in the hash wins, and that order is not fixed. An area without
    // pixels gives black.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor(most);
}

int InkPixels(const QImage& image, const QRect& area)
{
    const QColor background = BackgroundOf(image, area);
    const QRect inside = area & image.rect();
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += Near(image.pixel(x, y), background, 60) ? 0 : 1;
    return ink;
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // For black on white this is 1.05 / 0.05 = 21. The added 0.05 also keeps black from dividing
    // by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor StrongestInk(const QImage& image, const QRect& area)
{
    const QColor background = BackgroundOf(image, area);
    const QRect inside = area & image.rect();
    // A flat area has no pixel above ratio 1, so the background itself is returned.
    QColor strongest = background;
    double best = 1.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (const double ratio = ContrastRatio(pixel, background); ratio > best) {
                best = ratio;
                strongest = pixel;
            }
        }
    return strongest;
}

QList<DrawnText> DrawnTexts(QChartView* view)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QList<DrawnText> texts;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (!item->isVisible())
            continue;
        QString text;
        // The cast compares the item's type and gives null for other kinds, so lines, bars and the
        // like keep an empty text and are skipped.
        if (const auto* rich = qgraphicsitem_cast<const QGraphicsTextItem*>(item))
            text = rich->toPlainText();
        else if (const auto* simple = qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(item))
            text = simple->text();
        if (!text.isEmpty())
            texts << DrawnText{text, view->mapFromScene(item->sceneBoundingRect()).boundingRect()};
    }
    return texts;
}

QString Describe(const QList<DrawnText>& texts)
{
    QStringList parts;
    for (const DrawnText& t : texts)
        parts << QStringLiteral("%1@(%2,%3 %4x%5)")
                     .arg(t.text)
                     .arg(t.place.x())
                     .arg(t.place.y())
                     .arg(t.place.width())
                     .arg(t.place.height());
    return parts.join(u' ');
}
