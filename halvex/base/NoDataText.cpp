/*
 * Draws a centred placeholder text in an item view without rows, through an event filter on the
 * viewport whose drawing function also serves views that paint the text themselves.
 */
#include "NoDataText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

namespace velmor {

QString NoDataText()
{
    return QStringLiteral("Нет данных");
}

void PaintNoDataText(QPainter& painter, const QAbstractItemView& view, const QString& text)
{
    painter.save();
    painter.setPen(view.palette().color(QPalette::PlaceholderText));
    painter.drawText(view.viewport()->rect(), Qt::AlignCenter, text);
    painter.restore();
}

namespace {

class NoDataPainter : public QObject
{
public:
    NoDataPainter(QAbstractItemView& view, QString text) : QObject(&view), m_view(view), m_text(std::move(text)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Rows are counted under the view's root index, so a view rooted at a childless item shows
        // the text even when its model has rows elsewhere.
        if (event->type() == QEvent::Paint && watched == m_view.viewport() &&
            (!m_view.model() || m_view.model()->rowCount(m_view.rootIndex()) == 0)) {
            QPainter painter(m_view.viewport());
            PaintNoDataText(painter, m_view, m_text);
        }
        // The event goes on to the viewport; the painter is already destroyed, as two may not be
        // active on one widget.
        return false;
    }

private:
    QAbstractItemView& m_view;
    QString m_text;
};

} // namespace

void ShowNoDataText(QAbstractItemView& view, const QString& text)
{
    view.viewport()->installEventFilter(new NoDataPainter(view, text));
}

} // namespace velmor
