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

namespace {

// The frame a window manager draws around a window, once the window has one;
// before, what a title bar and borders usually take. A frameless window (a
// popup under a field, a wait box) has none.
QMargins frameOf(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return {4, 30, 4, 4};
}

} // namespace

void fitToScreen(QWidget* window, bool shown)
{
    if (!window->screen() || window->isMaximized() || window->isFullScreen())
        return;
    const QMargins frame = frameOf(window);
    const QRect outer = window->geometry().marginsAdded(frame);
    // A window the system places itself is left to it; a dialog has been
    // placed over its owner, a shown window where it stands.
    const bool placed = shown || window->testAttribute(Qt::WA_Moved) || window->windowType() == Qt::Dialog;
    // Whole on the screens where it stands, across two monitors too.
    if (placed && onScreens(outer))
        return;
    const QRect area = availableAreaFor(outer).marginsRemoved(frame);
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
    const QPoint frameOffset = window->pos() - window->geometry().topLeft();
    if (placed && fitted.topLeft() != window->geometry().topLeft())
        window->move(fitted.topLeft() + frameOffset);
}

void refitGrown(QWidget* window, const QSize& before)
{
    const QRect now = window->geometry();
    if (!window->isVisible() || (now.width() <= before.width() && now.height() <= before.height()))
        return;
    const QMargins frame = frameOf(window);
    // A window the user has put partly past the edge stays there.
    if (onScreens(QRect(now.topLeft(), before).marginsAdded(frame)) && !onScreens(now.marginsAdded(frame)))
        fitToScreen(window, true);
}

} // namespace os
