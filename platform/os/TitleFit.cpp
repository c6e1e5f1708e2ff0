#include "TitleFit.h"

#include <QApplication>
#include <QLayout>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace os {

int titleBarWidth(const QWidget* window)
{
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    if (title.trimmed().isEmpty())
        return 0;
    // Window managers draw captions in a bold face of the program's font or
    // the window's, whichever is larger, some of them a size larger still.
    QFont font = window->font();
    const QFont program = QApplication::font();
    if (program.pointSizeF() > font.pointSizeF())
        font = program;
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.1);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * 1.1)));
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
    if (window->width() < width)
        window->resize(width, window->height());
}

} // namespace os
