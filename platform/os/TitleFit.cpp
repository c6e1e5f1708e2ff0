#include "TitleFit.h"

#include <QLayout>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace os {

int titleBarWidth(const QWidget* window)
{
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    // Window managers draw captions in a bold face about the size of the
    // application's font.
    QFont font = window->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarExtras;
}

void fitToTitle(QWidget* window)
{
    int width = titleBarWidth(window);
    if (const QScreen* screen = window->screen())
        width = qMin(width, screen->availableGeometry().width());
    // An explicit minimum width replaces the layout's: it keeps the
    // layout's as well.
    if (QLayout* layout = window->layout())
        width = qMax(width, layout->totalMinimumSize().width());
    width = qMin(width, window->maximumWidth());
    if (window->minimumWidth() < width)
        window->setMinimumWidth(width);
}

} // namespace os
