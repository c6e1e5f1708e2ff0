#pragma once

// The parameter picker of the filter editor's condition rows: a borderless
// frame that drops down under a row's parameter box and shows the parameter
// tree of the filter's object type (TAB_PARAMS_LIST2). Only leaves are
// parameters. It reports the picked parameter's path text, PARAM_ID,
// PARAM_TYPE, LIST_ID and RUN_SQL. One picker serves all rows of an editor;
// the tree is read again only for another type. Typing looks the captions
// up by their beginning, which the captions show in red on yellow.

#include "halvex/base/VelmorUtils.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QStandardItemModel;
class QTreeView;
class QModelIndex;

namespace fb {
class Transaction;
}

namespace velmor {

class PopupEdit;
class TChildDM;

class TSelectParamPopupForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxDropDownHeight = 230;

    // The tree is read on the module's dbBase for the level.
    TSelectParamPopupForm(QWidget* owner, TChildDM& dm, const QVariant& levelId);
    ~TSelectParamPopupForm() override;

    // Prepares the tree for a row about to drop down (the flags start
    // afresh) and sizes the box's drop-down. A PARAM_ID the tree has not is
    // replaced by the first leaf, which counts as a change. Query errors
    // propagate.
    void InitPopup(const QString& text, const QVariant& paramId, PopupEdit* box,
                   const QVariant& typeId);
    // The tree of the last prepared type holds the parameter.
    bool HasParam(const QVariant& paramId) const;
    // A parameter was chosen and it differs from the one the row had.
    bool IsChosen() const { return m_chosen && m_changed; }
    // The current PARAM_ID as a 64-bit integer; Null when it is none.
    QVariant GetChosenParamID() const;
    QString PathText() const { return m_pathText; }
    QVariant ParamType() const { return m_paramType; }
    QVariant ListID() const { return m_listId; }
    QVariant RunSQL() const { return m_runSql; }
    QString SearchText() const { return m_search; }

    // Chooses the row's node; nothing for a group.
    void ChooseNode(int row);
    // The typed character as the incremental search takes it.
    void SearchCaption(QChar c);
    // The focused row (-1 when none).
    int FocusedRow() const;
    // The rows as read, in query order.
    const TAssociativeArrayList& Rows() const { return m_rows; }
    int FindRow(const QString& objId) const;
    // The path text of a row: the captions from its top-level node down,
    // joined by " -> ".
    QString GetNodePath(int row) const;

    // The row height that sizes the drop-down; 0: the box font's height of
    // "W" plus 4.
    int DefaultRowHeight = 0;
    // The drop-down's height for a number of rows of a height.
    static int DropDownHeight(int rows, int rowHeight);
    // The sound of a search that matches nothing (none: the desktop's beep).
    void SetBeepHook(std::function<void()> beep) { m_beep = std::move(beep); }
    // The picker's own read transaction.
    const fb::Transaction& ParamsTransaction() const { return *m_tr; }

    QTreeView* trParams = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReloadParams();
    // The width that shows every caption whole at its level, within the screen.
    int neededWidth() const;
    void takeRow(int row);
    void focusRow(int row);
    QModelIndex indexOfRow(int row) const;
    void closeBox();
    bool hasChildren(int row) const;

    TChildDM& m_dm;
    QVariant m_levelId;
    QVariant m_typeId;
    std::unique_ptr<fb::Transaction> m_tr;
    TAssociativeArrayList m_rows;
    QStandardItemModel* m_model = nullptr;
    QVector<int> m_parent;            // by row; -1 at the top level
    QVector<QVector<int>> m_children; // by row
    QVector<int> m_top;
    QString m_search;
    QVariant m_paramId;
    QString m_pathText;
    QVariant m_paramType, m_listId, m_runSql;
    bool m_chosen = false;
    bool m_changed = false;
    int m_focusBeforeClick = -2; // -2: no earlier focus known
    QPointer<PopupEdit> m_box; // the box the picker is attached to
    std::function<void()> m_beep;
};

} // namespace velmor
