#pragma once

// The widget of an embedded object grid: a table view over a model of the
// grid's value table in either layout, the navigator bar below it and the
// cell menu. Colours, strike-out, the required mark and the grey captions are
// model roles that the delegate draws.

#include "ObjectsInGrid.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

class QAction;
class QFont;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QToolButton;

namespace velmor {

// The grid's value table. Horizontal: one row per object, column 0 the
// object's index (hidden, ObjectIndexRole), then one column per parameter.
// Vertical: one row per parameter, column 0 the captions, then one column
// per object.
class TObjectsInGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { ObjectIndexRole = Qt::UserRole + 1 };
    explicit TObjectsInGridModel(TObjectsInGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Refill();
    void CellChanged(const TGridCell& cell);
    // The cell of a model index; none for the caption column.
    std::optional<TGridCell> CellAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TGridCell& cell) const;

private:
    TObjectsInGrid& m_grid;
};

// A text as an item view's style lays it out: the widest of the lines it
// breaks into where it may at a width of none (its longest word, which no
// narrower cell shows whole), and its width on lines of its own.
struct TTextWidths
{
    int word = 0;
    int line = 0;
};
TTextWidths TextWidths(QString text, const QFont& font);

// What a column needs of its width: at least its longest word, at best
// each of its texts on one line.
struct TColumnNeeds
{
    int least = 0;
    int whole = 0;
};

// The text with a break allowed between the characters of each word wider
// than `width` pixels (an e-mail address, a link, a path), so that it wraps
// within a cell of that width; the other words as they stand.
QString BreakableWords(const QString& text, const QFontMetrics& metrics, int width);

// Draws the model's colours also on the focused row.
class TObjectsInGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // What the cell's text asks of its column, a grid line of `gridLine`
    // pixels included: its longest word and its whole line, each beside
    // what the delegate puts beside the text (margins); none when empty.
    TColumnNeeds CellNeeds(const QStyleOptionViewItem& item, const QModelIndex& index, int gridLine) const;
};

class TObjectsInGridWidget;

// The table: keys and the wheel as the grid wants them.
class TObjectsInGridTable : public QTableView
{
    Q_OBJECT

public:
    explicit TObjectsInGridTable(TObjectsInGridWidget& owner);
    // The option the view's delegate draws a cell with.
    QStyleOptionViewItem ItemOption() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TObjectsInGridWidget& m_owner;
};

class TObjectsInGridWidget : public QWidget
{
    Q_OBJECT

public:
    TObjectsInGridWidget(TObjectsInGrid& grid, QWidget* parent);
    ~TObjectsInGridWidget() override;

    TObjectsInGrid& Grid() const { return m_grid; }
    TObjectsInGridTable* Table() const { return m_table; }
    bool Closing() const { return m_closing; }
    TObjectsInGridModel* Model() const { return m_model; }
    QSortFilterProxyModel* Proxy() const { return m_proxy; }
    QLabel* Caption() const { return m_caption; }
    // The navigator's buttons by name: First, Prior, Next, Last, Append,
    // Delete, Edit, Refresh.
    QToolButton* NavigatorButton(const QString& name) const;
    // What Tab stops at, in order: the table, then the navigator's shown
    // command buttons (add, delete, choose, refresh); the table's keys move
    // through the rows.
    QList<QWidget*> TabStops() const;
    // None in selection mode.
    QMenu* CellMenu() const { return m_menu; }
    // The last two do what the navigator's add and delete buttons do, and
    // are there when they are.
    enum MenuItem { miEdit, miReset, miOpenDoc, miCopy, miPaste, miInfo, miEditList, miAppend, miDelete, MenuItemCount };
    QAction* MenuAction(MenuItem item) const { return m_actions[item]; }

    // The focused cell; none in the caption column or without focus.
    std::optional<TGridCell> FocusedCell() const;
    void FocusCell(const TGridCell& cell);
    // Sets the menu's enabling for the focused cell.
    void CellMenuPopup();
    // Column widths, then the height of the table's content: it never
    // scrolls up and down itself.
    void AdjustHeight();
    // Each column at least as wide as the longest word of its caption and
    // of its cells, so that no word is cut; the rest of the grid's width
    // goes first to the columns that would wrap, then to all alike. Where
    // the least widths add up to more than the grid has, it scrolls
    // sideways.
    void FitColumns();
    // The width the columns share: the table's less its frame and row
    // indicator.
    int ColumnRoom() const;
    // The font the captions are measured in: the widest they are drawn in.
    QFont CaptionFont() const;
    // The shown columns' widths together.
    int ColumnsWidth() const;
    // The header as high as its captions wrapped within their columns.
    void FitHeaderHeight();
    int ContentHeight() const;
    void ScrollFocusedIntoView();

    void Refill();
    void CellChanged(const TGridCell& cell);

    // Actions on the focused cell.
    void EditFocused();
    void CopyFocused();
    void PasteFocused();
    void DeleteFocusedObject();
    void Navigate(const QString& button);

private:
    friend class TObjectsInGridTable;
    void setupView();
    void currentChanged();

    TObjectsInGrid& m_grid;
    QLabel* m_caption;
    TObjectsInGridTable* m_table;
    bool m_closing = false;
    TObjectsInGridModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QWidget* m_navigator;
    QMenu* m_menu = nullptr;
    QAction* m_actions[MenuItemCount] = {};
    bool m_busy = false;
    bool m_filling = false;
};

} // namespace velmor
