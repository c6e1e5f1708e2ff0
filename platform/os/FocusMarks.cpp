#include "FocusMarks.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>

namespace os {

QPalette greyUnfocusedSelection(QPalette palette)
{
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xd4, 0xd4, 0xd4));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    return palette;
}

namespace {

bool inItemView(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    // The current item of a focused view: a dotted frame in black or white,
    // whichever stands out from what it is drawn on, also after a click.
    const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
    if (element != PE_FrameFocusRect || !frame || !inItemView(widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor under = frame->backgroundColor.isValid() ? frame->backgroundColor : option->palette.color(QPalette::Base);
    const QColor pen = under.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(pen, 1, Qt::DotLine));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void FocusMarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const
{
    // A focused drop-down shows its focus however the focus came (the
    // platform's style marks it only after Tab).
    if (control == CC_ComboBox && (option->state & State_HasFocus)) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox marked = *box;
            marked.state |= State_KeyboardFocusChange;
            QProxyStyle::drawComplexControl(control, &marked, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace os
