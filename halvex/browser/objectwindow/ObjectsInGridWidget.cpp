/*
 * Shows the objects of a TObjectsInGrid and their parameters as a table, one object per row when
 * Horizontal is set and one per column otherwise. The model keeps no data and reads the grid on
 * demand; a sort proxy stands between it and the table, so view indexes are mapped before they
 * become a TGridCell. Keys, wheel, menu and navigator buttons end in calls on the grid, which
 * reports back through the view at the end. After a refill or a changed cell the widget fits
 * columns, header and rows in that order and fixes the table's height to the result, leaving
 * vertical scrolling to the container.
 */
#include "ObjectsInGridWidget.h"

#include "ObjectCommands.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/base/NoDataText.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace velmor {

namespace {

const QColor kGrey = ColorFromBGR(0x808080);
// The low byte is red in BGR order, so 0x0000FF is pure red here and not blue.
const QColor kRed = ColorFromBGR(0x0000FF);
// The most text lines a row may grow to; AdjustHeight cuts taller rows down to this.
constexpr int kMaxLines = 20;

// Without a settings form the parameter colours count as switched on.
bool colorsOn()
{
    return !UserSettingsForm || UserSettingsForm->GetParamColorsOn();
}

// A missing key or a value that yields no valid colour gives a null variant, which leaves the view
// on its palette colour.
QVariant colorOf(const TAssociativeArray& param, const QString& key)
{
    if (!param.HasKey(key))
        return {};
    const QColor c = ColorFromVariant(param.GetValue(key));
    return c.isValid() ? QVariant(c) : QVariant();
}

// The size of a header's section holding the caption on one line, in the
// caption's font, with room for the sort mark where asked.
QSize captionSize(const QHeaderView& header, const QFontMetrics& fm, int section, const QString& text, bool sortMark)
{
    QStyleOptionHeader opt;
    opt.initFrom(&header);
    opt.fontMetrics = fm;
    opt.section = section;
    opt.orientation = Qt::Horizontal;
    opt.text = text;
    opt.textAlignment = header.defaultAlignment();
    // The direction does not matter, since the option is used for measuring and not for drawing.
    if (sortMark)
        opt.sortIndicator = QStyleOptionHeader::SortUp;
    // The style adds its own margins to the text. Callers subtract the bare text size from this
    // result to learn what a section takes besides its caption.
    return header.style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), &header);
}

} // namespace

// Lays the text out twice. With word wrap and a line width of zero each line holds one unbreakable
// piece, so the widest line is the longest word; with manual wrap lines end at explicit breaks
// alone, so the widest is the longest full line. For "ab cdef", a line break and "gh", word is the
// width of "cdef" and line the width of "ab cdef".
TTextWidths TextWidths(QString text, const QFont& font)
{
    // QTextLayout handles a single paragraph and breaks at the line separator character, not at a
    // newline.
    text.replace(u'\n', QChar::LineSeparator);
    TTextWidths widths;
    for (const bool wrap : {true, false}) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The large width is only there to be wider than any expected line, so that the second
            // pass is not cut short by it.
            line.setLineWidth(wrap ? 0 : 1 << 20);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        (wrap ? widths.word : widths.line) = qCeil(widest);
    }
    return widths;
}

// ---- model ----

TObjectsInGridModel::TObjectsInGridModel(TObjectsInGrid& grid, QObject* parent)
    : QAbstractTableModel(parent)
    , m_grid(grid)
{
}

// A table has no children, so a valid parent has no rows.
int TObjectsInGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_grid.Horizontal ? m_grid.ObjectCount() : m_grid.Params.GetCount();
}

int TObjectsInGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The extra column is column 0: the object's index in the horizontal layout, the parameter
    // captions in the vertical one.
    return 1 + (m_grid.Horizontal ? m_grid.Params.GetCount() : m_grid.ObjectCount());
}

// Expects an index of this model, not of the proxy. Row 4, column 2 is object 4, parameter 1 when
// horizontal, and object 1, parameter 4 when vertical. Column 0 and places for which the grid has
// no value record give nothing, and callers rely on that to skip captions.
std::optional<TGridCell> TObjectsInGridModel::CellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() < 1)
        return std::nullopt;
    const TGridCell cell = m_grid.Horizontal ? TGridCell{index.row(), index.column() - 1}
                                             : TGridCell{index.column() - 1, index.row()};
    return m_grid.ValueRecord(cell) ? std::optional<TGridCell>(cell) : std::nullopt;
}

// The reverse of CellAt. A cell outside the table gives an invalid index, because index() checks
// the bounds.
QModelIndex TObjectsInGridModel::IndexOf(const TGridCell& cell) const
{
    return m_grid.Horizontal ? index(cell.Object, cell.Param + 1) : index(cell.Param, cell.Object + 1);
}

QVariant TObjectsInGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == 0) {
        // The widget hides this column, but DeleteFocusedObject still reads it through the proxy
        // to find which object a sorted row stands for.
        if (m_grid.Horizontal)
            return role == Qt::DisplayRole || role == ObjectIndexRole ? QVariant(index.row()) : QVariant();
        // The caption column of the vertical layout.
        const int param = index.row();
        // Both branches end in a value bound to this reference, which keeps it alive to the end of
        // the block.
        const TGridStyle& style = MainDM ? MainDM->GridGrayStyle : TGridStyle{};
        switch (role) {
        case Qt::DisplayRole: return m_grid.ColumnCaption(param);
        case Qt::BackgroundRole: return style.Color.isValid() ? QVariant(style.Color) : QVariant();
        case Qt::ForegroundRole:
            // Grey comes first: a parameter that can't be edited is not marked red even when it is
            // required and empty.
            if (!m_grid.ParamEditable(param))
                return kGrey;
            // One caption stands for all objects in this layout, so a single object lacking the
            // value is enough to turn it red.
            if (m_grid.ParamRequired(param))
                for (int k = 0; k < m_grid.ObjectCount(); ++k)
                    if (m_grid.ValueEmpty({k, param}))
                        return kRed;
            return style.TextColor.isValid() ? QVariant(style.TextColor) : QVariant();
        default: return {};
        }
    }
    const auto cell = CellAt(index);
    if (!cell)
        return {};
    const TAssociativeArray& param = *m_grid.Params.GetItem(cell->Param);
    switch (role) {
    case Qt::DisplayRole: return m_grid.CellText(*cell);
    case ObjectIndexRole: return cell->Object;
    case Qt::ForegroundRole: return colorsOn() ? colorOf(param, QStringLiteral("COLOR")) : QVariant();
    case Qt::BackgroundRole:
        // The horizontal layout marks the cell itself, as its captions belong to no single object.
        // The mark comes before the parameter's own background and does not depend on the colour
        // setting.
        if (m_grid.Horizontal && m_grid.ParamRequired(cell->Param) && m_grid.ValueEmpty(*cell))
            return kRed;
        return colorsOn() ? colorOf(param, QStringLiteral("BKG_COLOR")) : QVariant();
    case Qt::FontRole:
        if (m_grid.ParamDeleted(cell->Param)) {
            // Only the strike-out is set on this font; the delegate resolves the other properties
            // from the view's font.
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default: return {};
    }
}

QVariant TObjectsInGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // An empty caption replaces the running number the base class would return.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    // Section 0 has no parameter behind it, so parameter n sits in section n + 1. The vertical
    // layout hides this header and needs no captions from it.
    if (!m_grid.Horizontal || section < 1 || section > m_grid.Params.GetCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_grid.ColumnCaption(section - 1);
    if (role == Qt::ForegroundRole && !m_grid.ParamEditable(section - 1))
        return kGrey;
    return {};
}

Qt::ItemFlags TObjectsInGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The captions take no focus.
    if (!m_grid.Horizontal && index.column() == 0)
        return Qt::ItemIsEnabled;
    // No editable flag is given: values are edited through the grid's EditCell and not by an
    // editor of the view.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Nothing is cached here, so the reset just makes the proxy and the table read the grid again. It
// also drops the current index, which is why the widget's Refill notes the position beforehand.
void TObjectsInGridModel::Refill()
{
    beginResetModel();
    endResetModel();
}

// In the vertical layout the caption is repainted as well, because its red mark depends on whether
// the values of its parameter are empty.
void TObjectsInGridModel::CellChanged(const TGridCell& cell)
{
    const QModelIndex i = IndexOf(cell);
    emit dataChanged(i, i);
    if (!m_grid.Horizontal) {
        const QModelIndex caption = index(cell.Param, 0);
        emit dataChanged(caption, caption);
    }
}

// ---- delegate ----

QString BreakableWords(const QString& text, const QFontMetrics& metrics, int width)
{
    // With no usable width nothing can be fitted, and the text goes back unchanged.
    if (width <= 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    // Each pass takes one word and the white space after it. One of the two is not empty while
    // text remains, so the loop moves on even when the text starts with a space.
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        // The pieces between the places where a line may break anyway
        // (after a hyphen): only a piece wider than the cell breaks within.
        const QString word = text.mid(start, end - start);
        // "well-known" falls into "well-" and "known". If both fit the width, the word is left as
        // it is and wraps after the hyphen.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, word);
        qsizetype from = 0;
        while (from < word.size()) {
            qsizetype to = breaks.toNextBoundary();
            // The finder returns -1 when it has no further boundary; the rest of the word is then
            // taken as one piece, which also keeps the loop from standing still.
            if (to <= from)
                to = word.size();
            const QString piece = word.mid(from, to - from);
            // A piece that is too wide gets a zero-width space between its characters, an
            // invisible place where the line may break. A single character can't be divided and is
            // passed on.
            if (piece.size() > 1 && metrics.horizontalAdvance(piece) > width) {
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    out += piece.at(i);
                    // No break goes after the last character, nor between the halves of a
                    // surrogate pair, which would tear one character into two invalid ones.
                    if (i + 1 < piece.size() && !piece.at(i).isHighSurrogate())
                        out += QChar(0x200B);
                }
            } else {
                out += piece;
            }
            from = to;
        }
        // White space is copied as it stands, so line breaks and repeated spaces in the value
        // survive.
        while (end < text.size() && text.at(end).isSpace())
            out += text.at(end++);
        start = end;
    }
    return out;
}

// Prepares the option for both drawing and measuring. Only the option's copy of the text gets the
// extra break places; the model's text, which copying and sorting work from, stays untouched.
void TObjectsInGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
    // Drawn or measured in a cell of a known width: a word wider than the
    // cell breaks within itself rather than run past its edge.
    if (option->rect.width() > 0) {
        const QWidget* widget = option->widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The style leaves this margin on both sides of an item's text, so twice its size is taken
        // off the cell's width.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, widget) + 1;
        option->text = BreakableWords(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
    }
    // The parameter's colour stays on the focused cell where it reads on
    // the selection (red on blue does not: the selection's own text then).
    if (const QVariant fg = index.data(Qt::ForegroundRole); fg.isValid()) {
        // The base class puts the foreground colour on normal text alone, while a selected cell is
        // drawn with HighlightedText, so that entry has to be set too.
        const QColor colour = fg.value<QColor>();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            if (os::contrastRatio(colour, option->palette.color(group, QPalette::Highlight)) >= 4.5)
                option->palette.setColor(group, QPalette::HighlightedText, colour);
    }
}

// The hint for one line minus the bare text width is what margins take, and this is added to the
// longest word as well. With a hint of 90, a text of 80, a longest word of 30 and a grid line of
// 1, least is 30 + 90 - 80 + 1 = 41 and whole is 91.
TColumnNeeds TObjectsInGridDelegate::CellNeeds(const QStyleOptionViewItem& item, const QModelIndex& index,
                                               int gridLine) const
{
    // A blank cell asks for nothing; FitColumns gives a column of blanks its minimum.
    if (index.data(Qt::DisplayRole).toString().trimmed().isEmpty())
        return {};
    // Works on a copy, because sizeHint fills in the option by itself and must be given the
    // original. The item should have an empty rectangle: with a real width the words would come
    // back already broken and least would shrink to a letter.
    QStyleOptionViewItem option = item;
    initStyleOption(&option, index);
    const int oneLine = sizeHint(item, index).width();
    const TTextWidths text = TextWidths(option.text, option.font);
    return {text.word + oneLine - text.line + gridLine, oneLine + gridLine};
}

// ---- table ----

TObjectsInGridTable::TObjectsInGridTable(TObjectsInGridWidget& owner)
    : QTableView(&owner)
    , m_owner(owner)
{
    // Tab leaves for the window's next part.
    setTabKeyNavigation(false);
}

// Keys with a meaning for the grid are handled here, and the rest goes to the base class for
// ordinary cursor movement.
void TObjectsInGridTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_owner.EditFocused();
        return;
    // On the last row, or with no current cell, the key ends here.
    case Qt::Key_Down:
        if (!current.isValid() || current.row() >= model()->rowCount() - 1)
            return;
        break;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // What the navigator's add and delete buttons do, when they are there.
        if (event->modifiers() == Qt::NoModifier) {
            const QString button = event->key() == Qt::Key_Insert ? QStringLiteral("Append") : QStringLiteral("Delete");
            // The buttons' visibility follows CanAppend and CanDelete, so the keys obey the same
            // permissions. isHidden is asked instead of isVisible, as the latter also depends on
            // the parents being shown.
            if (QToolButton* b = m_owner.NavigatorButton(button); b && !b->isHidden())
                m_owner.Navigate(button);
        }
        return;
    case Qt::Key_F5:
        m_owner.Grid().Reload();
        return;
    default:
        break;
    }
    // Returns even when there is no cell menu, as in select mode. The base class would otherwise
    // copy the displayed text of the current cell by itself.
    if (event->matches(QKeySequence::Copy)) {
        if (m_owner.CellMenu())
            m_owner.CopyFocused();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (m_owner.CellMenu())
            m_owner.PasteFocused();
        return;
    }
    QTableView::keyPressEvent(event);
}

// The wheel moves the current cell by one row per event instead of scrolling, since the table is
// as high as its content. currentChanged then scrolls the container to the new cell.
void TObjectsInGridTable::wheelEvent(QWheelEvent* event)
{
    const QModelIndex current = currentIndex();
    const int dy = event->angleDelta().y();
    // Sideways the columns scroll, where they are wider than the grid.
    if (dy == 0 && event->angleDelta().x() != 0) {
        QTableView::wheelEvent(event);
        return;
    }
    if (dy == 0 || !current.isValid()) {
        // An ignored event travels on to the parent, so the container scrolls.
        event->ignore();
        return;
    }
    if (dy < 0) {
        // On the last row the container scrolls.
        if (current.row() >= model()->rowCount() - 1) {
            event->ignore();
            return;
        }
        setCurrentIndex(model()->index(current.row() + 1, current.column()));
    } else if (current.row() > 0) {
        setCurrentIndex(model()->index(current.row() - 1, current.column()));
    }
    // Reached on the first row too: turning the wheel up there is accepted without any movement.
    event->accept();
}

void TObjectsInGridTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The cell may be empty, for instance when the table has no rows.
    m_owner.Grid().GridEnter(m_owner.FocusedCell());
}

void TObjectsInGridTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Tested before the grid is touched: the destructor deletes the table, and a focus loss during
    // that must not count as leaving.
    if (m_owner.Closing())
        return;
    // A menu or a dialog over the grid is no leaving of it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_owner.Grid().GridExit();
}

void TObjectsInGridTable::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_owner.CellMenu())
        return;
    // Brings the actions up to date for the current cell before the menu opens.
    m_owner.CellMenuPopup();
    // From the keyboard the menu opens at the current cell.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        at = viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
    m_owner.CellMenu()->exec(at);
}

QModelIndex TObjectsInGridTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTableView::moveCursor(action, modifiers);
    // In the vertical layout column 0 holds captions, which are enabled but not selectable. Keys
    // such as Home would land there, so the cursor steps to the first object instead.
    if (!m_owner.Grid().Horizontal && next.isValid() && next.column() == 0 && model()->columnCount() > 1)
        next = model()->index(next.row(), 1);
    return next;
}

void TObjectsInGridTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class runs first, then the cell that is current is opened for editing.
    QTableView::mouseDoubleClickEvent(event);
    m_owner.EditFocused();
}

// initViewItemOption is protected in the view, so this passes its result on to FitColumns, which
// needs the table's real font and style for measuring.
QStyleOptionViewItem TObjectsInGridTable::ItemOption() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return option;
}

void TObjectsInGridTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // AdjustHeight changes the table's height itself; reacting to the width alone keeps that from
    // starting another round.
    if (event->size().width() == event->oldSize().width())
        return;
    // Narrowed or widened while the grid sizes itself (its new height
    // bringing in or taking away the pane's scroll bar): once it is done.
    if (m_owner.m_busy)
        QMetaObject::invokeMethod(&m_owner, &TObjectsInGridWidget::AdjustHeight, Qt::QueuedConnection);
    else
        m_owner.AdjustHeight();
}

void TObjectsInGridTable::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Every width and height worked out before rests on the old font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_owner.AdjustHeight();
}

// ---- widget ----

TObjectsInGridWidget::TObjectsInGridWidget(TObjectsInGrid& grid, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_caption(new QLabel(this))
    , m_table(new TObjectsInGridTable(*this))
    , m_model(new TObjectsInGridModel(grid, this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_navigator(new QWidget(this))
{
    setObjectName(QStringLiteral("ObjectsInGrid"));
    m_table->setObjectName(QStringLiteral("Grid"));
    // An empty grid says so, as every list of the program does.
    ShowNoDataText(*m_table);
    m_navigator->setObjectName(QStringLiteral("Navigator"));
    // Focus given to the widget goes straight to the table.
    setFocusProxy(m_table);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_caption);
    layout->addWidget(m_table);
    layout->addWidget(m_navigator);
    m_caption->setText(grid.GridRecord.GetValue(QStringLiteral("TYPE_CAPTION")).toString() + u':');

    auto* bar = new QHBoxLayout(m_navigator);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    // The first string is both the button's object name, by which NavigatorButton finds it, and
    // the command that Navigate compares. A renamed entry must be changed in the glyphs, in both
    // of those uses and in TabStops.
    const QList<std::pair<const char*, const char*>> buttons{
        {"First", "RES#GOTOFIRSTOBJ"}, {"Prior", "RES#GOTOPREVOBJ"}, {"Next", "RES#GOTONEXTOBJ"},
        {"Last", "RES#GOTOLASTOBJ"},   {"Append", "RES#ADD_OBJECT"}, {"Delete", "RES#DELETE_OBJECT"},
        {"Edit", "RES#SELECT_OBJECT_LIST"}, {"Refresh", "RES#REFRESH_OBJECTS_LIST"}};
    const QMap<QString, QString> glyphs{{"First", "|◀"}, {"Prior", "◀"},     {"Next", "▶"}, {"Last", "▶|"},
                                        {"Append", "+"}, {"Delete", "−"}, {"Edit", "…"}, {"Refresh", "⟳"}};
    for (const auto& [name, hint] : buttons) {
        auto* b = new QToolButton(m_navigator);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(glyphs.value(QString::fromLatin1(name)));
        b->setToolTip(GetResourceText(QString::fromLatin1(hint)));
        b->setAutoRaise(true);
        // The name is captured as its own string, since the loop variable is gone by the time of
        // the click.
        connect(b, &QToolButton::clicked, this, [this, n = QString::fromLatin1(name)] { Navigate(n); });
        bar->addWidget(b);
    }
    bar->addStretch();

    m_proxy->setSourceModel(m_model);
    // setModel creates the selection model, so the connection to currentChanged has to come after
    // it; giving the table another model would leave that connection behind.
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new TObjectsInGridDelegate(m_table));
    setupView();
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { currentChanged(); });
    // FitColumns causes this signal as well while it resizes sections, and m_busy stops the nested
    // call.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { AdjustHeight(); });
    // Comes last, when model, proxy, delegate and connections are in place, because it sets the
    // first current cell and measures everything.
    Refill();
}

TObjectsInGridWidget::~TObjectsInGridWidget()
{
    // Ends the registration made by WidgetView before the table it names is deleted.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(m_table);
    // The table goes while this widget is whole: losing the focus on its way
    // out calls back here. Going with the grid is no leaving of it.
    m_closing = true;
    // Each part goes once nothing uses it any more: the table lets go of
    // the proxy, the proxy of the model, and only then are they freed (as
    // children they would go in the order they were made, the model before
    // the proxy that still reads it).
    m_table->selectionModel()->disconnect(this);
    m_table->horizontalHeader()->disconnect(this);
    // Fetched before setModel replaces it: the view does not delete its old selection model, so
    // this is done by hand below.
    QItemSelectionModel* selection = m_table->selectionModel();
    m_table->setModel(nullptr);
    delete selection;
    delete m_table;
    m_table = nullptr;
    m_proxy->setSourceModel(nullptr);
    delete m_proxy;
    m_proxy = nullptr;
    delete m_model;
    m_model = nullptr;
}

// Runs once, from the constructor. The layout, select mode and the visible navigator buttons are
// read from the grid here.
void TObjectsInGridWidget::setupView()
{
    QTableView& t = *m_table;
    t.setWordWrap(true);
    t.setEditTriggers(QAbstractItemView::NoEditTriggers);
    t.setSelectionMode(QAbstractItemView::SingleSelection);
    t.setSelectionBehavior(QAbstractItemView::SelectItems);
    // The table is given the full height of its content, so it has no use for a vertical bar.
    t.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The columns share the grid's width (FitColumns), each never narrower
    // than its longest word: where the grid is narrower still, it scrolls
    // sideways. A caption longer than its column goes on over as many lines
    // as it needs, the header growing for it.
    t.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Fixed keeps the user from dragging the sections, while resizeSection in FitColumns still
    // works. Stretching the last section is off because it would override the widths worked out
    // there.
    t.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t.horizontalHeader()->setStretchLastSection(false);
    // The style's own minimum could be wider than a computed width; with 1 the result of
    // FitColumns holds.
    t.horizontalHeader()->setMinimumSectionSize(1);
    t.horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    t.horizontalHeader()->setSectionsMovable(false);
    t.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row indicator: its row numbers decide its width.
    t.verticalHeader()->setMinimumWidth(12);
    if (m_grid.Horizontal) {
        // The later of the two steps wins: the columns sort.
        t.setSortingEnabled(true);
        t.horizontalHeader()->setVisible(true);
    } else {
        t.setSortingEnabled(false);
        t.horizontalHeader()->setVisible(false);
    }

    const bool select = m_grid.SelectMode();
    m_caption->setVisible(!select);
    NavigatorButton(QStringLiteral("Edit"))->setVisible(select);
    NavigatorButton(QStringLiteral("Append"))->setVisible(m_grid.CanAppend());
    NavigatorButton(QStringLiteral("Delete"))->setVisible(m_grid.CanDelete());
    // In select mode no menu is made. The copy and paste keys and the context menu test CellMenu()
    // and do nothing then.
    if (select)
        return;

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("CellMenu"));
    struct Item
    {
        const char* caption;
        int image;
        std::function<void()> action;
    };
    // The entries must stand in the order of the mi... constants: the position here is the index
    // into m_actions, by which CellMenuPopup and the shortcuts pick an action. A negative image
    // means no icon.
    const Item items[MenuItemCount] = {
        {"RES#GRIDPARAM_EDIT", 5, [this] { EditFocused(); }},
        {"RES#GRIDPARAM_RESET", 6, [this] { if (const auto c = FocusedCell()) m_grid.ResetValue(*c); }},
        {"RES#GRIDPARAM_OPENDOC", 1, [this] { EditFocused(); }},
        {"RES#GRIDPARAM_COPY", 29, [this] { CopyFocused(); }},
        {"RES#GRIDPARAM_PASTE", 30, [this] { PasteFocused(); }},
        {"RES#GRIDPARAM_INFO", 31, [this] { if (const auto c = FocusedCell()) m_grid.ShowParamInfo(*c); }},
        {"RES#GRIDPARAM_EDITLIST", 7, [this] { if (const auto c = FocusedCell()) m_grid.EditList(*c); }},
        {"RES#ADD_OBJECT", -1, [this] { Navigate(QStringLiteral("Append")); }},
        {"RES#DELETE_OBJECT", -1, [this] { Navigate(QStringLiteral("Delete")); }},
    };
    for (int i = 0; i < MenuItemCount; ++i) {
        if (i == miCopy || i == miInfo || i == miAppend)
            m_menu->addSeparator();
        QAction* a = m_menu->addAction(GetResourceText(QString::fromLatin1(items[i].caption)));
        if (MainDM && items[i].image >= 0)
            a->setIcon(MainDM->ToolBarImageList.Icon(items[i].image));
        connect(a, &QAction::triggered, this, items[i].action);
        m_actions[i] = a;
    }
    // Shown in the menu; the table's keys do the work.
    m_actions[miCopy]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_actions[miPaste]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    m_actions[miAppend]->setShortcut(QKeySequence(Qt::Key_Insert));
    m_actions[miDelete]->setShortcut(QKeySequence(Qt::Key_Delete));
    // The widget context keeps these shortcuts from competing with the same keys in the table's
    // keyPressEvent.
    for (QAction* a : {m_actions[miCopy], m_actions[miPaste], m_actions[miAppend], m_actions[miDelete]})
        a->setShortcutContext(Qt::WidgetShortcut);
}

// The table comes first, followed by those of the named buttons that are shown and enabled. The
// four buttons that only move the cursor are not stops.
QList<QWidget*> TObjectsInGridWidget::TabStops() const
{
    QList<QWidget*> stops{m_table};
    for (const char* name : {"Append", "Delete", "Edit", "Refresh"})
        if (QToolButton* b = NavigatorButton(QString::fromLatin1(name)); b && !b->isHidden() && b->isEnabled())
            stops.append(b);
    return stops;
}

QToolButton* TObjectsInGridWidget::NavigatorButton(const QString& name) const
{
    // Returns null for a name that no button carries.
    return m_navigator->findChild<QToolButton*>(name);
}

// The table's current index belongs to the proxy and is mapped to the model first; without this a
// sorted grid would report the wrong object. Empty when nothing is current or the cursor is on a
// caption.
std::optional<TGridCell> TObjectsInGridWidget::FocusedCell() const
{
    return m_model->CellAt(m_proxy->mapToSource(m_table->currentIndex()));
}

void TObjectsInGridWidget::FocusCell(const TGridCell& cell)
{
    const QModelIndex i = m_proxy->mapFromSource(m_model->IndexOf(cell));
    // A cell that is not in the table leaves the current one where it is.
    if (i.isValid())
        m_table->setCurrentIndex(i);
}

void TObjectsInGridWidget::currentChanged()
{
    // During a refill the current index is lost and set again, which is no move to report to the
    // grid.
    if (m_filling)
        return;
    m_grid.FocusChanged(FocusedCell());
    ScrollFocusedIntoView();
}

// Must run before each opening of the menu, as the states depend on the focused cell and on what
// the grid allows at that moment.
void TObjectsInGridWidget::CellMenuPopup()
{
    if (!m_menu)
        return;
    const TValueMenuState m = m_grid.CellMenuState(FocusedCell());
    // Hidden first, so that the entry stays away when no cell has the focus.
    m_actions[miOpenDoc]->setVisible(false);
    if (FocusedCell()) {
        m_actions[miEdit]->setEnabled(m.Edit);
        m_actions[miReset]->setEnabled(m.Reset);
        m_actions[miPaste]->setEnabled(m.Paste);
        m_actions[miInfo]->setEnabled(m.Info);
        m_actions[miCopy]->setEnabled(m.Copy);
        m_actions[miOpenDoc]->setVisible(m.OpenDoc);
    }
    m_actions[miEditList]->setEnabled(m.EditList);
    m_actions[miEditList]->setVisible(m.EditList);
    m_actions[miAppend]->setVisible(m_grid.CanAppend());
    m_actions[miDelete]->setVisible(m_grid.CanDelete());
    m_actions[miDelete]->setEnabled(m_table->currentIndex().isValid());
}

QFont TObjectsInGridWidget::CaptionFont() const
{
    // The header draws the caption of the current cell's column in bold.
    QFont font = m_table->horizontalHeader()->font();
    // Bold captions are wider, so measuring in bold keeps a column from wrapping its caption anew
    // when it becomes current.
    if (m_table->horizontalHeader()->highlightSections())
        font.setBold(true);
    return font;
}

// The width left for columns: a table 400 wide with a frame of 1 and a row header of 12 has 400 -
// 2 - 12 = 386. FitColumns and ContentHeight both use it, so they agree on whether the columns
// fit.
int TObjectsInGridWidget::ColumnRoom() const
{
    const QHeaderView* rows = m_table->verticalHeader();
    int room = m_table->width() - 2 * m_table->frameWidth();
    if (!rows->isHidden())
        room -= qMax(rows->minimumWidth(), rows->sizeHint().width());
    return std::max(0, room);
}

int TObjectsInGridWidget::ColumnsWidth() const
{
    const QHeaderView* header = m_table->horizontalHeader();
    int width = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            width += header->sectionSize(c);
    return width;
}

// Gathers for each column a least and a whole width, then picks one of three cases: the least
// widths do not fit the room, the whole widths do not fit, or there is room to spare. All rows are
// measured, so the cost grows with rows times columns.
void TObjectsInGridWidget::FitColumns()
{
    QHeaderView& header = *m_table->horizontalHeader();
    const int columns = m_proxy->columnCount();
    // What each column needs: at least its longest word, at best its
    // texts on one line each.
    std::vector<int> least(columns, 0), whole(columns, 0);
    std::vector<int> shown;
    // A cell is a grid line narrower than its column.
    const int line = m_table->showGrid() ? 1 : 0;
    QStyleOptionViewItem item = m_table->ItemOption();
    // An empty rectangle tells the delegate that no width is known, so words are measured unbroken
    // and texts on one line.
    item.rect = QRect();
    const TObjectsInGridDelegate& delegate = *static_cast<TObjectsInGridDelegate*>(m_table->itemDelegate());
    const bool captions = !header.isHidden();
    const QFontMetrics fm(CaptionFont());
    for (int c = 0; c < columns; ++c) {
        // The objects' own column of a grid of rows is never shown (its
        // hiding resizes it, and a width given it then would stay in the
        // header's length).
        if (m_table->isColumnHidden(c) || (m_grid.Horizontal && c == 0))
            continue;
        shown.push_back(c);
        for (int r = 0; r < m_proxy->rowCount(); ++r) {
            const TColumnNeeds cell = delegate.CellNeeds(item, m_proxy->index(r, c), line);
            least[c] = std::max(least[c], cell.least);
            whole[c] = std::max(whole[c], cell.whole);
        }
        const QString text = m_proxy->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!captions || text.trimmed().isEmpty())
            continue;
        // Room for the sort mark on any column: the columns keep their
        // widths when another is sorted on.
        const QSize section = captionSize(header, fm, c, text, m_table->isSortingEnabled());
        const int besides = section.width() - fm.size(0, text).width();
        // A rectangle one pixel wide forces a break at each possible place, which makes the
        // bounding width that of the longest word.
        const int word = fm.boundingRect(QRect(0, 0, 1, 1 << 20), Qt::TextWordWrap, text).width();
        least[c] = std::max(least[c], word + besides);
        whole[c] = std::max(whole[c], section.width());
    }
    if (shown.empty())
        return;
    // An empty column still takes a click: a few characters wide.
    const int floor = 3 * m_table->fontMetrics().averageCharWidth() + 4 + line;
    for (int c : shown) {
        least[c] = std::max(least[c], floor);
        // Keeps whole from falling below least, which std::clamp below requires of its bounds.
        whole[c] = std::max(whole[c], least[c]);
    }

    const int room = ColumnRoom();
    auto sum = [&](auto width) {
        long total = 0;
        for (int c : shown)
            total += width(c);
        return total;
    };
    std::vector<int> width(columns, 0);
    const long leastSum = sum([&](int c) { return least[c]; });
    const long wholeSum = sum([&](int c) { return whole[c]; });
    if (leastSum >= room) {
        // Too narrow for the words: each column at its least, the rest
        // scrolled to.
        for (int c : shown)
            width[c] = least[c];
    } else if (wholeSum >= room) {
        // The narrower columns whole, the wider sharing what is left alike:
        // the highest level at which the columns fit, then a pixel more to
        // those still short of their whole until the room is full.
        auto at = [&](int level) { return sum([&](int c) { return std::clamp(level, least[c], whole[c]); }); };
        // Level 0 gives each column its least, and that sum is known to be below the room, so low
        // starts at a level that fits and stays at one. With least 40 each, whole 50, 200, 200 and
        // a room of 301, the search ends at 125: 50 + 125 + 125 = 300.
        int low = 0, high = *std::max_element(whole.begin(), whole.end());
        while (low < high) {
            // Rounded up, so that low = mid moves forward. With low 5 and high 6, rounding down
            // would give 5 again and the loop would not end.
            const int mid = (low + high + 1) / 2;
            if (at(mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        long left = room - at(low);
        for (int c : shown) {
            width[c] = std::clamp(low, least[c], whole[c]);
            // Columns held above the level by their least width get nothing more. One level higher
            // would exceed the room, so fewer pixels are left than there are columns to take them,
            // and one pass is enough. In the example with 301 the widths become 50, 126, 125.
            if (left > 0 && width[c] < whole[c] && width[c] == low) {
                ++width[c];
                --left;
            }
        }
    } else {
        // Every text on one line, and the room left shared alike.
        const long extra = room - wholeSum;
        const long count = long(shown.size());
        // The remainder goes to the first columns one pixel each: 11 spare pixels over three
        // columns are shared as 4, 4 and 3, which fills the room exactly.
        for (std::size_t i = 0; i < shown.size(); ++i)
            width[shown[i]] = whole[shown[i]] + int(extra / count + (long(i) < extra % count ? 1 : 0));
    }
    for (int c : shown)
        if (header.sectionSize(c) != width[c])
            header.resizeSection(c, width[c]);
}

// Adds up the present sizes, so columns, header and rows must have been fitted before. The result
// is the height at which no row is cut off.
int TObjectsInGridWidget::ContentHeight() const
{
    const QHeaderView* header = m_table->horizontalHeader();
    int height = 2 * m_table->frameWidth();
    if (!header->isHidden())
        height += qMax(header->minimumHeight(), header->sizeHint().height());
    // The scroll bar of columns wider together than the grid.
    if (ColumnsWidth() > ColumnRoom())
        height += m_table->horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        height += m_table->rowHeight(r);
    return height;
}

// Finds the height of the tallest wrapped caption. If a caption of 150 sits in a section of 100
// and its one-line size is 162 by 20 with a line of 16, then 12 goes to margins, 88 is left for
// text, it wraps to two lines of 32 together, and the header needs 20 - 16 + 32 = 36. Depends on
// the widths set by FitColumns.
void TObjectsInGridWidget::FitHeaderHeight()
{
    QHeaderView& header = *m_table->horizontalHeader();
    if (header.isHidden())
        return;
    const QFontMetrics fm(CaptionFont());
    int needs = 0;
    for (int i = 0; i < header.count(); ++i) {
        const QString text = m_proxy->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (header.isSectionHidden(i) || text.isEmpty())
            continue;
        // What the section takes besides its text on one line.
        const QSize oneLine =
            captionSize(header, fm, i, text, header.isSortIndicatorShown() && header.sortIndicatorSection() == i);
        const QSize line = fm.size(0, text);
        // Held at 1 or more, since a section can be narrower than its margins and the mark.
        const int room = std::max(1, header.sectionSize(i) - (oneLine.width() - line.width()));
        const int high = fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text).height();
        needs = std::max(needs, oneLine.height() - line.height() + high);
    }
    if (needs > 0 && needs != header.minimumHeight())
        header.setMinimumHeight(needs);
}

// The order matters: column widths decide how captions and cells wrap, wrapping decides the header
// and row heights, and these make up the total. Resizing sections and fixing the height send
// events that lead back here, and m_busy ends those nested calls at once.
void TObjectsInGridWidget::AdjustHeight()
{
    if (m_busy)
        return;
    m_busy = true;
    FitColumns();
    FitHeaderHeight();
    m_table->resizeRowsToContents();
    // With a line spacing of 16 the limit is 20 * 16 + 6 = 326 pixels; longer text is cut off in
    // the cell.
    const int maxRow = kMaxLines * m_table->fontMetrics().lineSpacing() + 6;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_table->rowHeight(r) > maxRow)
            m_table->setRowHeight(r, maxRow);
    // May make the container's scroll bar appear or go and so change the table's width;
    // resizeEvent then queues another run for after this one.
    m_table->setFixedHeight(ContentHeight());
    m_busy = false;
}

// The table shows all its rows and does not scroll vertically, so the nearest scroll area among
// the parents has to be moved.
void TObjectsInGridWidget::ScrollFocusedIntoView()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || !isVisible())
        return;
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget())
        return;
    const QRect r = m_table->visualRect(current);
    const QPoint top = m_table->viewport()->mapTo(area->widget(), r.topLeft());
    // The point is the middle of the cell and the margin half its height plus 2. A cell at 100
    // that is 40 high gives point 120 and margin 22, bringing 98 to 142 into view.
    area->ensureVisible(top.x(), top.y() + r.height() / 2, 0, r.height() / 2 + 2);
}

void TObjectsInGridWidget::Refill()
{
    const QModelIndex previous = m_table->currentIndex();
    // Kept as plain numbers, because the reset makes the index itself invalid. Both are -1 when
    // there was no current cell.
    const int row = previous.row(), column = previous.column();
    m_filling = true;
    m_model->Refill();
    // Done anew after each reset, before the columns are measured and the current cell is chosen.
    if (m_grid.Horizontal)
        m_table->setColumnHidden(0, true);
    const int rows = m_proxy->rowCount();
    if (rows > 0) {
        const int firstColumn = m_proxy->columnCount() > 1 ? 1 : 0;
        // Keeps the position rather than the object: if row 5 was current and three rows remain,
        // row 2 becomes current. A column that is a caption or no longer exists falls back to the
        // first value column.
        const int r = row < 0 ? 0 : qMin(row, rows - 1);
        const int c = column < firstColumn || column >= m_proxy->columnCount() ? firstColumn : column;
        m_table->setCurrentIndex(m_proxy->index(r, c));
    }
    // Cleared only after the current cell is set, so the grid gets no FocusChanged for a refill.
    m_filling = false;
    AdjustHeight();
}

void TObjectsInGridWidget::CellChanged(const TGridCell& cell)
{
    m_model->CellChanged(cell);
    // The new text can be longer or shorter, which may shift the widths of all columns and the
    // height of the row.
    AdjustHeight();
}

void TObjectsInGridWidget::EditFocused()
{
    if (const auto cell = FocusedCell())
        m_grid.EditCell(*cell);
}

void TObjectsInGridWidget::CopyFocused()
{
    const auto cell = FocusedCell();
    if (!cell)
        return;
    const QString text = m_grid.CopyValue(*cell);
    // An empty value leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TObjectsInGridWidget::PasteFocused()
{
    const auto cell = FocusedCell();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // The clipboard may offer no data at all or something other than text, such as an image;
    // neither reaches the grid.
    if (cell && mime && mime->hasText())
        m_grid.PasteValue(*cell, mime->text());
}

void TObjectsInGridWidget::DeleteFocusedObject()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return;
    int object = -1;
    // A sorted row number is not the object's number, so it is read from the hidden column 0 of
    // that row. The vertical layout is not sorted, and there the column minus one is the object.
    if (m_grid.Horizontal)
        object = m_proxy->index(current.row(), 0).data(TObjectsInGridModel::ObjectIndexRole).toInt();
    else if (current.column() > 0)
        object = current.column() - 1;
    if (object < 0)
        return;
    const TAssociativeArray* shown = m_grid.ObjectRecord(object);
    if (!shown || !m_grid.DM)
        return;
    // The question's loop may read the grid again: the delete keeps a copy.
    TAssociativeArray record;
    record.AddFrom(shown);
    TChildDM& dm = *m_grid.DM;
    AskAndDeleteObject(this, dm, record.GetValue(QStringLiteral("OBJ_ID")),
                       record.GetValue(QStringLiteral("PARENT_ID")), false,
                       GetResourceText(QStringLiteral("RES#DELETEROWCONF")), GetResourceText(QStringLiteral("RES#21")),
                       [&](const QList<TChildDM::TObjectAccount>& taken) {
                           // The row leaves the grid only after the data module reports the
                           // deletion as done; otherwise false goes back and the grid stays as it
                           // is.
                           if (!dm.DeleteObjectOf(&record, true, taken))
                               return false;
                           m_grid.RemoveObjectAt(object);
                           return true;
                       });
}

// Carries out a command by its button name, for clicks, keys and menu entries alike. A name that
// matches none of them does nothing.
void TObjectsInGridWidget::Navigate(const QString& button)
{
    const int rows = m_proxy->rowCount();
    const QModelIndex current = m_table->currentIndex();
    const int column = current.isValid() ? current.column() : (m_proxy->columnCount() > 1 ? 1 : 0);
    // Moves within the view's order and keeps the column. The row is bounded, so Prior on the
    // first row stays there; with no current cell its row is -1, and Next goes to row 0.
    const auto go = [&](int row) {
        if (rows > 0)
            m_table->setCurrentIndex(m_proxy->index(qBound(0, row, rows - 1), column));
    };
    if (button == QLatin1String("First"))
        go(0);
    else if (button == QLatin1String("Prior"))
        go(current.row() - 1);
    else if (button == QLatin1String("Next"))
        go(current.row() + 1);
    else if (button == QLatin1String("Last"))
        go(rows - 1);
    else if (button == QLatin1String("Append"))
        m_grid.AppendObject();
    else if (button == QLatin1String("Delete"))
        DeleteFocusedObject();
    else if (button == QLatin1String("Edit"))
        m_grid.SelectObjects();
    else if (button == QLatin1String("Refresh"))
        m_grid.Reload();
}

// ---- the data side's view ----

namespace {

// Connects the grid's data side with the widget. The container is the widget's Qt parent and may
// delete it first, so it is held by a QPointer and tested before each use.
class WidgetView : public IObjectsInGridView
{
public:
    WidgetView(TObjectsInGrid& grid, QWidget* container)
        : m_widget(new TObjectsInGridWidget(grid, container))
    {
        QLayout* layout = container ? container->layout() : nullptr;
        if (container && !layout)
            layout = new QVBoxLayout(container);
        // The last item of the tab's layout, before a closing stretch.
        auto* box = qobject_cast<QBoxLayout*>(layout);
        // A closing stretch must stay last, or the free space would end up above the grid instead
        // of below it.
        if (box && box->count() > 0 && box->itemAt(box->count() - 1)->spacerItem())
            box->insertWidget(box->count() - 1, m_widget);
        else if (layout)
            layout->addWidget(m_widget);
        if (UserSettingsForm)
            UserSettingsForm->RegisterControl(m_widget->Table(), [w = QPointer(m_widget)] {
                if (w)
                    w->AdjustHeight();
            });
    }
    // If the container has already deleted the widget, the pointer is null and the delete has no
    // effect.
    ~WidgetView() override { delete m_widget.data(); }

    void Show(const QVariant& tabId) override
    {
        // The grid is shown only while the tab named in its record is the one passed in.
        if (m_widget)
            m_widget->setVisible(KeyEquals(m_widget->Grid().GridRecord, QStringLiteral("TAB_ID"), tabId));
    }
    void RowsChanged() override
    {
        if (m_widget)
            m_widget->Refill();
    }
    void CellChanged(const TGridCell& cell) override
    {
        if (m_widget)
            m_widget->CellChanged(cell);
    }
    void Focus(const TGridCell& cell) override
    {
        if (m_widget)
            m_widget->FocusCell(cell);
    }
    void TakeFocus() override
    {
        // A grid on a tab that is not shown does not take the focus.
        if (m_widget && m_widget->isVisible())
            m_widget->Table()->setFocus();
    }
    QWidget* Widget() const override { return m_widget; }

private:
    QPointer<TObjectsInGridWidget> m_widget;
};

} // namespace

// The caller owns the view, while the widget keeps a reference to the grid, so the grid must
// outlive what is returned here. A container without a layout is given a vertical one.
std::unique_ptr<IObjectsInGridView> MakeObjectsInGridView(TObjectsInGrid& grid, QWidget* container)
{
    return std::make_unique<WidgetView>(grid, container);
}

} // namespace velmor
