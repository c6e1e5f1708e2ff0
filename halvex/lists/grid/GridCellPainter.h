#pragma once

// How the movement, timetable and teaching-load grids draw a cell by hand:
// the background one pixel short of the right and bottom edge (the grid
// lines stay), optionally a diagonal hatch, a one-pixel frame round the
// focused cell, then the text. Colours come from the main data module's
// styles or from the database as BGR integers (ColorFromBGR).

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QPainter;

namespace velmor {

struct TGridStyle;

struct TCellLook
{
    QColor Background; // invalid: nothing filled
    QColor TextColor;  // invalid: the painter's pen
    bool Bold = false;
    bool StrikeOut = false;
    bool Hatched = false; // the remembered cell of the class-based editor
    QColor FrameColor;    // valid: the one-pixel frame of the focused cell
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The hatch colour: 4678655 (red 255, green 99, blue 71).
QColor HatchColor();

// The text colour that reads best on a background: the palette's text or
// highlighted text, else black or white.
QColor ReadableTextColor(const QColor& background, const QPalette& palette);

// The look of a style of the main data module (its colour and font colour).
TCellLook LookOf(const TGridStyle& style);

void PaintGridCell(QPainter& painter, const QRect& rect, const QString& text,
                   const TCellLook& look);

// A delegate that paints every cell through PaintGridCell with the look the
// window decides for it; the window gets the default look to start from
// (content, or selection for a selected cell).
class TGridCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using LookFunction =
        std::function<void(const QModelIndex& index, bool selected, bool focused, TCellLook& look)>;
    explicit TGridCellDelegate(LookFunction look, QObject* parent = nullptr);
    ~TGridCellDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    LookFunction m_look;
};

} // namespace velmor
