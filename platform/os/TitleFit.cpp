#include "TitleFit.h"

#include "ScreenPlace.h"

#include <QApplication>
#include <QLayout>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

namespace {

// Scrolls its page up and down only: it is as wide as the page needs beside
// its scroll bar, and would be as high as the page.
class PageScrollArea : public QScrollArea
{
public:
    QSize minimumSizeHint() const override
    {
        QSize size = QScrollArea::minimumSizeHint();
        if (widget())
            size.setWidth(std::max(size.width(), widget()->minimumSizeHint().width() + extra()));
        return size;
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize page = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        return {page.width() + extra(), page.height() + 2 * frameWidth()};
    }

private:
    int extra() const
    {
        return verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    }
};

} // namespace

QScrollArea* scrolling(QWidget* page)
{
    auto* area = new PageScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(page);
    return area;
}

void fitToScreen(QWidget* window, bool shown)
{
    const QScreen* screen = window->screen();
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    // The frame a window manager draws around it, once the window has one;
    // before, what a title bar and borders usually take.
    QMargins frame(4, 30, 4, 4);
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        frame = handle->frameMargins();
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    // A least size the window asked for gives way to a smaller screen, down
    // to what its layout cannot do without.
    const QSize least = window->layout() ? window->layout()->totalMinimumSize() : QSize(0, 0);
    const QSize minimum = window->minimumSize().boundedTo(area.size()).expandedTo(least);
    if (minimum != window->minimumSize())
        window->setMinimumSize(minimum);
    const QRect fitted = fitInto(window->geometry(), area);
    const QSize size = fitted.size().expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // A window the system places itself is left to it; a dialog has been
    // placed over its owner, a shown window where it stands.
    const bool placed = shown || window->testAttribute(Qt::WA_Moved) || window->windowType() == Qt::Dialog;
    const QPoint frameOffset = window->pos() - window->geometry().topLeft();
    if (placed && fitted.topLeft() != window->geometry().topLeft())
        window->move(fitted.topLeft() + frameOffset);
}

} // namespace os
