#pragma once

// The drop-down part of a popup edit that shows the values a parameter may
// take: the values of a reference list (LIST_ID), the rows of the record's
// RUN_SQL, or a list of objects, as a flat list or as a tree by PARENT_ID.
// The user finds a value by typing its beginning and picks a leaf; the
// owner reads ValueText and ValueID when the drop-down closes.
//
// The owner calls InitPopup each time its drop-down is about to open. The
// rows are read in the popup's own read transaction on the connector's
// dbBase, committed once they are read; they stay loaded between openings
// while the parameter's kind and list stay the same.

#include "halvex/base/VelmorUtils.h"

#include <QFrame>
#include <QModelIndex>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAbstractItemView;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QStyledItemDelegate;
class QTreeView;

namespace velmor {

class PopupEdit;

// The popup's height for that many rows: one row when the list is closed
// or empty, headers added when shown, at most 230 (also for a height that
// comes out 0). A row height of 0 stands for the text height + 4, a header
// height of 0 for a row height + 1.
int ListPopupHeight(int rowHeight, int textHeight, int rows, bool listOpen, bool headersShown, int headerHeight);

// A typed character that extends the search text: blank, ! " ' ( ) , to <,
// >, ?, the Latin letters, the backslash and the Cyrillic letters А to я
// (not Ё and ё). Every other character goes to the tree as it is.
bool IsSearchCharacter(QChar c);

// The beep of a search that finds nothing; tests replace it (none: the
// application's beep).
void SetListPopupBeepHook(std::function<void()> hook);
// That beep, for every popup that searches as the list popup does.
void ListPopupBeep();

// The drawing of a searched list: a cell of column 0 whose text begins with
// the search text (letter case ignored) shows that beginning in red on
// yellow, the rest in the cell's font and colour; the text is read at every
// paint.
QStyledItemDelegate* CreateSearchHighlightDelegate(std::function<QString()> searchText, QObject* parent);

// The keys of a popup list searched by typing: Return and Enter take the
// focused row, Escape closes, Backspace takes the last character off the
// search text and a search character typed without Ctrl adds itself to it.
// Those keys are accepted; every other one is ignored and goes to the list.
void SearchListKeyDown(QKeyEvent* event, const QString& search, const std::function<void()>& take,
                       const std::function<void()>& close,
                       const std::function<void(const QString&)>& searchText);

// The input of a popup's list as its event filter sees it: the list's key
// presses and its viewport's presses and double clicks go to the popup's
// handlers. True when the event was one of those and its handler accepted it.
bool RoutePopupListInput(const QAbstractItemView* list, const QObject* watched, QEvent* event,
                         const std::function<void(QKeyEvent*)>& keyDown,
                         const std::function<void(QMouseEvent*, bool doubleClick)>& mouseDown);

class TListPopupForm : public QFrame
{
    Q_OBJECT

public:
    explicit TListPopupForm(QWidget* owner = nullptr);
    ~TListPopupForm() override;

    // Prepares one opening: reloads unless the record asks for the rows
    // already loaded, resolves the current value and, with an edit, sizes
    // the drop-down and attaches this popup to the edit.
    void InitPopup(const QString& text, const QVariant& key, PopupEdit* edit, const QVariant& tagFilter,
                   const TAssociativeArray* record);
    // Reads the rows again (unless keep) and resolves the current value.
    void LoadList(bool keep);

    // A leaf was picked since the last load and the value is another one.
    bool IsValueChosen() const { return m_chosen && m_changed; }
    // The list is closed or shows no rows.
    bool IsListEmpty() const;
    // The chosen row's value of an extra column; Null for another name.
    QVariant GetColumnValue(const QString& fieldName) const;

    // Caption 0 names the value column, caption k (k >= 1) column k + 2;
    // field name j binds column j + 3 at width j.
    void SetExtraColumns(const QStringList& captions, bool showHeaders, const QList<int>& widths,
                         const QStringList& fieldNames);
    void ClearExtraColumns();

    // Picks a leaf (a node with children is left alone) and closes.
    void ChooseNode(const QModelIndex& node);
    // Moves to the first row that begins with the text (letter case
    // ignored); beeps and keeps the search text when there is none.
    void SearchText(const QString& text);

    // The current value after loading, the chosen one after a choice.
    QString ValueText;
    QVariant ValueID;
    QString LongText;
    // The chosen leaf's parent node (empty and Null without one).
    QString ParentText;
    QVariant ParentID;
    // The chosen row's values of the extra columns, by field name.
    TAssociativeArray ExtraValues;

    QTreeView* trListVal = nullptr;
    QPushButton* btnClose = nullptr;

    // The state as the owners and the tests see it.
    bool IsListOpen() const { return m_open; }
    bool IsTree() const { return m_tree; }
    bool IsChanged() const { return m_changed; }
    bool IsChosen() const { return m_chosen; }
    bool HeadersShown() const { return m_headersShown; }
    const QString& CurrentSearchText() const { return m_search; }
    // The number of rows the list shows (after the TAG filter).
    int VisibleRowCount() const { return int(m_visible.size()); }
    // The node of the row that has the key in column 1 (invalid when none).
    QModelIndex NodeOfKey(const QVariant& key) const;
    // The height and width the last InitPopup with an edit gave.
    int LastPopupHeight() const { return m_popupHeight; }

    // The tree's handlers (tests call them directly).
    void trListValKeyDown(QKeyEvent* event);
    void trListValMouseDown(QMouseEvent* event, bool doubleClick);
    void trListValFocusedNodeChanged(const QModelIndex& previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rows;
    void readRows(const QString& sql, bool byRecord);
    void bindColumns(const QString& c0, const QString& c1, const QString& c2, const QString& keyField);
    void applyTagFilter(const QVariant& filter);
    void rebuildModel();
    // Puts the list's cursor on the row of the value it opens with (the
    // first row when the value is none of its rows), changing no value.
    void focusValue();
    void resolveValue();
    // The first visible row whose field equals the value; -1 when none.
    int locate(const QString& field, const QVariant& value) const;
    QModelIndex nodeOfRow(int row) const;
    void focusRow(int row);
    void takeRow(int row, bool withText);
    void takeExtras(int row);
    QVariant rowValue(int row, const QString& field) const;
    int rowOf(const QModelIndex& node) const;
    QVariant nodeColumn(const QModelIndex& node, int column) const;
    void closePopup();
    // The width that shows every entry's text whole beside the shown extra
    // columns, within the screen.
    int neededWidth() const;

    std::unique_ptr<Rows> m_rows;
    QStandardItemModel* m_model = nullptr;
    TAssociativeArray m_record;
    QVariant m_tagFilter;
    QList<int> m_visible; // indexes of the rows the filter lets through
    QList<QStandardItem*> m_itemOfRow;
    QString m_field0, m_field1, m_field2, m_keyField;
    QStringList m_extraFields;
    QStringList m_captions;
    QList<int> m_widths;
    QString m_search;
    bool m_open = false;
    bool m_tree = false;
    bool m_chosen = false;
    bool m_changed = false;
    bool m_headersShown = false;
    bool m_loaded = false; // rows were read at least once
    QPersistentModelIndex m_previousFocus;
    int m_popupHeight = 0;
};

} // namespace velmor
