#pragma once

// How well a drawn cell's text reads: the contrast of the pixel that stands
// out most from the cell's background, which the text's strokes draw.

#include "platform/os/Application.h"

#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace gridtest {

struct CellText
{
    QColor background; // the colour most of the cell has
    double contrast = 1; // of the pixel farthest from it
};

inline CellText CellTextOf(const QImage& image, const QRect& cell)
{
    // Inside the grid lines and the focus frame.
    const QRect inner = cell.adjusted(3, 3, -4, -4) & image.rect();
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    CellText out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.contrast = std::max(out.contrast, os::contrastRatio(QColor::fromRgb(it.key()), out.background));
    return out;
}

} // namespace gridtest
