#pragma once

// How well a text reads as drawn: its own pixels against its background.

#include "platform/os/Application.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

// Text drawn without smoothing, so that every pixel of a glyph has the
// text's own colour: the widget and each widget in it.
inline void drawTextUnsmoothed(QWidget* widget)
{
    QList<QWidget*> all = widget->findChildren<QWidget*>();
    all.prepend(widget);
    for (QWidget* w : all) {
        QFont font = w->font();
        font.setStyleStrategy(QFont::NoAntialias);
        w->setFont(font);
    }
}

// The colours of the text drawn (unsmoothed) inside `area` of the image:
// the background is the area's most common colour, the text's colour the
// most common of the pixels of another colour. A shade near the
// background's (a gradient, a fading frame) is no text, whatever its
// contrast. An area without text gives the background twice.
struct DrawnText
{
    QColor background;
    QColor ink;
    int inkPixels = 0;

    double contrast() const { return os::contrastRatio(ink, background); }
};

inline DrawnText drawnText(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    DrawnText drawn;
    if (counts.isEmpty())
        return drawn;
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    const QRgb background = most.key();
    QRgb ink = background;
    int inkCount = 0;
    const auto apart = [background](QRgb c) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                   + std::abs(qBlue(c) - qBlue(background))
               > 48;
    };
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (apart(it.key()) && it.value() > inkCount) {
            ink = it.key();
            inkCount = it.value();
        }
    drawn.background = QColor(background);
    drawn.ink = QColor(ink);
    drawn.inkPixels = inkCount;
    return drawn;
}

} // namespace testsupport
