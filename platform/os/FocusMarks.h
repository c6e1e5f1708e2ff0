#pragma once

// Where the focus is, as every program shows it: the selection of the view
// that has the focus in the palette's highlight, that of any other view in
// a plain grey, and a frame round the current item of the focused view
// whether the focus came by key or by mouse.

#include <QPalette>
#include <QProxyStyle>

namespace os {

// The palette with the selection of views without the focus (Qt draws them
// in the inactive group) a light grey under the normal text.
QPalette greyUnfocusedSelection(QPalette palette);

// The style of every program: the platform's, with a focus frame that
// shows, on a focused drop-down too. os::Application puts it on the whole
// program.
class FocusMarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace os
