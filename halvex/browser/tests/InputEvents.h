#pragma once

// Key presses and wheel turns sent straight to a widget, as the grids' tests
// give them.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace browsertest {

inline void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &press);
}

// A turn of the wheel over the view's viewport (dy < 0: down).
inline void wheel(QAbstractScrollArea* view, int dy)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
}

} // namespace browsertest
