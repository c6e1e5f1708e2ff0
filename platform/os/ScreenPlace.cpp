/*
 * Fits rectangles to the screens' available areas. placeOnScreen() and popupPlace() choose a
 * screen by overlap with availableAreaFor(), then let fitInto() shrink and move the rectangle.
 */
#include "ScreenPlace.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace os {

QRect availableAreaAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect availableAreaFor(const QRect& rect)
{
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        // Strictly greater, so the first screen wins a tie and the primary one stays when nothing
        // overlaps.
        if (area > most) {
            most = area;
            best = screen;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

bool onScreens(const QRect& rect)
{
    QRegion outside(rect);
    for (const QScreen* screen : QGuiApplication::screens())
        outside -= screen->availableGeometry();
    return outside.isEmpty();
}

QRect fitInto(QRect rect, const QRect& area)
{
    if (!area.isValid())
        return rect;
    // Shrinking comes first, or the upper bound of std::clamp could fall below the lower one.
    // QRect's right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a width of
    // 800 allows left up to 1120.
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

QRect placeOnScreen(const QRect& client, const QMargins& frame)
{
    const QRect outer = client.marginsAdded(frame);
    if (onScreens(outer))
        return client;
    // The frame is taken off the area, leaving room for it around the client rectangle.
    return fitInto(client, availableAreaFor(outer).marginsRemoved(frame));
}

QRect popupPlace(const QRect& anchor, QSize size)
{
    QRect place(QPoint(anchor.left(), anchor.bottom() + 1), size);
    const QRect area = availableAreaFor(anchor);
    if (!area.isValid())
        return place;
    place.setSize(size.boundedTo(area.size()));
    // Flips above only if the whole popup fits there; otherwise fitInto() shifts it up, even over
    // the anchor.
    if (place.bottom() > area.bottom() && anchor.top() - place.height() >= area.top())
        place.moveBottom(anchor.top() - 1);
    return fitInto(place, area);
}

} // namespace os
