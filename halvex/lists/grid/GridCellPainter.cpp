#include "GridCellPainter.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "platform/os/Application.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>


namespace velmor {

QColor HatchColor()
{
    return ColorFromBGR(4678655);
}

QColor ReadableTextColor(const QColor& background, const QPalette& palette)
{
    QColor best;
    for (const QColor& candidate : {palette.color(QPalette::Text), palette.color(QPalette::HighlightedText),
                                    QColor(Qt::black), QColor(Qt::white)})
        if (!best.isValid() || os::contrastRatio(candidate, background) > os::contrastRatio(best, background) + 0.01)
            best = candidate;
    return best;
}

TCellLook LookOf(const TGridStyle& style)
{
    TCellLook look;
    look.Background = style.Color;
    look.TextColor = style.TextColor;
    look.Bold = style.Bold;
    return look;
}

void PaintGridCell(QPainter& painter, const QRect& rect, const QString& text, const TCellLook& look)
{
    painter.save();
    // One pixel short of the right and bottom edge: the grid lines stay.
    const QRect fill(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    if (look.Background.isValid())
        painter.fillRect(fill, look.Background);
    if (look.Hatched) {
        // Lines rising from left to right over the background.
        painter.fillRect(fill, QBrush(HatchColor(), Qt::BDiagPattern));
    }
    if (look.FrameColor.isValid()) {
        // The frame lies on the filled area's own edge pixels.
        painter.fillRect(QRect(fill.left(), fill.top(), fill.width(), 1), look.FrameColor);
        painter.fillRect(QRect(fill.left(), fill.bottom(), fill.width(), 1), look.FrameColor);
        painter.fillRect(QRect(fill.left(), fill.top(), 1, fill.height()), look.FrameColor);
        painter.fillRect(QRect(fill.right(), fill.top(), 1, fill.height()), look.FrameColor);
    }
    if (look.TextColor.isValid())
        painter.setPen(look.TextColor);
    QFont font = painter.font();
    font.setBold(look.Bold);
    font.setStrikeOut(look.StrikeOut);
    painter.setFont(font);
    painter.drawText(fill.adjusted(2, 0, -2, 0), int(look.Alignment), text);
    painter.restore();
}

TGridCellDelegate::TGridCellDelegate(LookFunction look, QObject* parent)
    : QStyledItemDelegate(parent), m_look(std::move(look))
{
}

TGridCellDelegate::~TGridCellDelegate() = default;

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    TCellLook look;
    if (selected) {
        // The selection as every view shows it: the highlight where the
        // grid has the focus, a grey beside it.
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        look.Background = option.palette.color(group, QPalette::Highlight);
        look.TextColor = option.palette.color(group, QPalette::HighlightedText);
    } else if (MainDM) {
        look = LookOf(MainDM->GridContent);
    }
    if (!look.Background.isValid())
        look.Background = option.palette.color(QPalette::Base);
    if (const QVariant alignment = index.data(Qt::TextAlignmentRole); alignment.isValid())
        look.Alignment = Qt::Alignment(alignment.toInt());
    if (m_look) {
        const TCellLook selection = look;
        m_look(index, selected, focused, look);
        // A window that gives a selected cell its own colour and leaves the
        // text to the selection would draw the highlight's text on a colour
        // not made for it (white on a light cyan): the text takes the
        // palette's colour that reads best on the cell's own.
        if (selected && look.Background != selection.Background && look.TextColor == selection.TextColor)
            look.TextColor = ReadableTextColor(look.Background, option.palette);
    }
    PaintGridCell(*painter, option.rect, index.data().toString(), look);
    // The current cell of the focused grid wears the style's focus frame
    // over whatever the look drew.
    if (focused) {
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = option.rect.adjusted(1, 1, -2, -2);
        frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        frame.backgroundColor = look.Background;
        const QWidget* view = option.widget;
        (view ? view->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, view);
    }
}

} // namespace velmor
