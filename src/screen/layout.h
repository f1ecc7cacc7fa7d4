#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QWidget>

// Builds a control with its layout name and place, so that a page's code reads like its
// layout table.
template <typename Widget, typename... Args>
Widget* Place(QWidget* parent, const QString& name, QRect place, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

// A caption label: transparent, one line, optionally coloured and in a given font.
inline QLabel* PlaceLabel(QWidget* parent, const QString& name, QRect place, const QString& text,
                          const QColor& colour = Qt::black, const QFont* font = nullptr)
{
    auto* label = Place<QLabel>(parent, name, place, text);
    if (font)
        label->setFont(*font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // A caption never clips: the place grows to the right when the mapped font is wider.
    if (!text.isEmpty() && label->sizeHint().width() > place.width())
        label->resize(label->sizeHint().width(), place.height());
    return label;
}

inline QColor FromRgb(quint32 rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }
