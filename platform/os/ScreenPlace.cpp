#include "ScreenPlace.h"

#include <QGuiApplication>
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

QRect fitInto(QRect rect, const QRect& area)
{
    if (!area.isValid())
        return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

QRect placeOnScreen(const QRect& client, const QMargins& frame)
{
    return fitInto(client, availableAreaAt(client.center()).marginsRemoved(frame));
}

} // namespace os
