#pragma once

// What an empty grid says: "Нет данных" in its middle, grey as a field's
// placeholder, while its model has no rows.

#include <QString>

class QAbstractItemView;
class QPainter;

namespace velmor {

// The text an empty grid shows.
QString NoDataText();
// The view paints the text in its middle while its model has no rows.
void ShowNoDataText(QAbstractItemView& view, const QString& text = NoDataText());
// The one look of that text, for a view that paints it itself: grey as a
// field's placeholder, in the middle of the view.
void PaintNoDataText(QPainter& painter, const QAbstractItemView& view, const QString& text);

} // namespace velmor
