#pragma once

// The cell editors of the search definition's grids: a drop-down list for
// the choice cells (filled when it opens, taken when an item is chosen) and
// a read-only box with an ellipsis button for the value cells. The window
// says which cell is which and does the work; the tick cells are the view's
// own check boxes.

#include <QStyledItemDelegate>

#include <functional>

namespace velmor {

class TSearchGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The value cell's button runs this.
        std::function<bool(const QModelIndex&)> isEllipsis;
        std::function<void(const QModelIndex&)> ellipsis;
        // The items of a choice cell and the one to preselect; none: no editor.
        std::function<QStringList(const QModelIndex&, int& current)> choices;
        std::function<void(const QModelIndex&, int item, const QString& text)> chosen;
    };

    explicit TSearchGridDelegate(Hooks hooks, QObject* parent = nullptr);
    ~TSearchGridDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // In a tree that wraps its words, a row as high as its texts' lines at
    // their columns' widths; the width asked is the text's on one line.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Hooks m_hooks;
};

} // namespace velmor
