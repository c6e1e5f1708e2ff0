/*
 * Shows the parameter rows of one object type as a drop-down tree and reports the leaf the user
 * picks. m_parent and m_children are indexed by row number in m_rows, and each tree item carries
 * that number under kRowRole, so view, search and choice all pass row numbers around. InitPopup
 * has to run first: it resets the flags, reads the rows if the type changed and presets the
 * current parameter. Keys and clicks then come through eventFilter, which feeds SearchCaption or
 * ChooseNode. A choice fills the reported fields in takeRow and ends in closeBox.
 */
#include "SelectParamPopupFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");
const QString kParentId = QStringLiteral("PARENT_ID");
const QString kCaption = QStringLiteral("CAPTION");
// The item's row number in m_rows. A model index counts only among siblings, so it cannot serve as
// one.
constexpr int kRowRole = Qt::UserRole + 1;

// The characters a search text is made of: the blank, some punctuation,
// digits, Latin letters and the Cyrillic letters but Ё and ё.
bool searchable(QChar c)
{
    static const QString punctuation = QStringLiteral(" !\"'(),-./:;<>?\\");
    const char16_t u = c.unicode();
    // U+0410 to U+044F runs from А to я; Ё (U+0401) and ё (U+0451) lie outside it.
    return punctuation.contains(c) || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
           (u >= u'a' && u <= u'z') || (u >= 0x0410 && u <= 0x044F);
}

// Draws a caption that begins with the search text itself: the caption
// wrapped at blanks, then its beginning in red on yellow.
class CaptionDelegate : public QStyledItemDelegate
{
public:
    CaptionDelegate(const TSelectParamPopupForm& picker, QObject* parent)
        : QStyledItemDelegate(parent), m_picker(picker)
    {
    }

    // The search text is read from the picker at each paint, so a changed search needs only a
    // viewport update to show.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QString search = m_picker.SearchText();
        const QString caption = index.data(Qt::DisplayRole).toString();
        // Every caption starts with an empty text, hence the separate test for no search.
        if (search.isEmpty() || !caption.startsWith(search, Qt::CaseInsensitive)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With its text removed the item is drawn by the style as background, selection and focus
        // only; the kept text is painted by hand below.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(rect, flags, text);
        // Cut from the caption, not from the search text, so the caption keeps its own letter
        // case: a search for "фам" marks "Фам" in "Фамилия".
        const QString head = text.left(search.size());
        const QRect headRect =
            painter->fontMetrics().boundingRect(rect, Qt::AlignLeft | Qt::AlignTop, head);
        // The fill covers the letters already drawn there, so it has to come after the whole
        // caption and before the red text.
        painter->fillRect(headRect, Qt::yellow);
        painter->setPen(Qt::red);
        painter->drawText(headRect, Qt::AlignLeft | Qt::AlignTop, head);
        painter->restore();
    }

private:
    // The picker owns the tree and the tree owns the delegate, so the reference holds for as long
    // as the delegate paints.
    const TSelectParamPopupForm& m_picker;
};

} // namespace

TSelectParamPopupForm::TSelectParamPopupForm(QWidget* owner, TChildDM& dm, const QVariant& levelId)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_dm(dm), m_levelId(levelId),
      m_typeId(VarNull()), m_paramId(VarNull())
{
    setObjectName(QStringLiteral("SelectParamPopupForm"));
    // Read committed, not read-only: the server's procedures may log in
    // autonomous transactions, which inherit the mode.
    m_tr = std::make_unique<fb::Transaction>(dm.Connector().dbBase,
                                             fb::TransactionOptions::readCommitted());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    trParams = new QTreeView(this);
    trParams->setObjectName(QStringLiteral("trParams"));
    trParams->setHeaderHidden(true);
    trParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trParams->setModel(m_model);
    trParams->setItemDelegate(new CaptionDelegate(*this, trParams));
    // Key events arrive at the tree itself, mouse events at its viewport, so both are watched.
    trParams->installEventFilter(this);
    trParams->viewport()->installEventFilter(this);
    layout->addWidget(trParams);
    // ChooseNode ignores -1 and groups, so a double click there picks nothing.
    connect(trParams, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        ChooseNode(index.data(kRowRole).isValid() ? index.data(kRowRole).toInt() : -1);
    });
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

// Defined here because the header only declares fb::Transaction, and destroying the unique_ptr
// needs the complete type.
TSelectParamPopupForm::~TSelectParamPopupForm() = default;

int TSelectParamPopupForm::DropDownHeight(int rows, int rowHeight)
{
    if (rows <= 0)
        return rowHeight + 2;
    // One pixel of line per row plus a closing one: 5 rows of height 20 take 21 * 5 + 1 = 106,
    // while 11 rows would take 232 and are held to 230.
    const int height = (rowHeight + 1) * rows + 1;
    return height > kMaxDropDownHeight || height == 0 ? kMaxDropDownHeight : height;
}

QVariant TSelectParamPopupForm::GetChosenParamID() const
{
    if (VarIsNullOrEmpty(m_paramId))
        return VarNull();
    // m_paramId is kept as key text, so it is parsed here; a text that is no integer gives Null.
    bool ok = false;
    const qlonglong id = m_paramId.toString().trimmed().toLongLong(&ok);
    return ok ? QVariant(id) : VarNull();
}

void TSelectParamPopupForm::InitPopup(const QString& text, const QVariant& paramId, PopupEdit* box,
                                      const QVariant& typeId)
{
    // Each opening starts afresh: closing without a choice reports none.
    m_chosen = false;
    m_changed = false;
    m_search.clear();
    m_focusBeforeClick = -2;
    // One box at a time holds the picker.
    if (m_box && m_box != box)
        m_box->DetachPopup();
    m_box = box;
    // Two Null types count as the same; VarEquals is asked only when neither is Null.
    const bool sameType = VarIsNull(typeId) ? VarIsNull(m_typeId)
                                            : !VarIsNull(m_typeId) && VarEquals(typeId, m_typeId);
    // An empty tree is read again even for the same type. That also retries after a failed read,
    // when m_typeId already names the new type but no rows came in.
    if (!sameType || m_rows.GetCount() == 0) {
        m_typeId = typeId;
        ReloadParams();
    }
    // Kept as key text, the form that FindRow and ChooseNode compare with.
    m_paramId = VarIsNullOrEmpty(paramId) ? VarNull() : QVariant(VarKeyText(paramId));
    // This text lasts only if the tree is empty; both branches below replace it with the path of a
    // row.
    m_pathText = text;

    const int row = VarIsNull(m_paramId) ? -1 : FindRow(m_paramId.toString());
    if (row >= 0) {
        focusRow(row);
        m_pathText = GetNodePath(row);
        const TAssociativeArray& r = *m_rows.GetItem(row);
        m_paramType = r.GetValue(QStringLiteral("PARAM_TYPE"));
        m_listId = r.GetValue(QStringLiteral("LIST_ID"));
        m_runSql = r.GetValue(QStringLiteral("RUN_SQL"));
    } else if (!m_top.isEmpty()) {
        // A group cannot be a parameter, so the first children are followed down to a leaf. The
        // descent ends because a child's row number is always greater than its parent's.
        int leaf = m_top.first();
        while (hasChildren(leaf))
            leaf = m_children[leaf].first();
        focusRow(leaf);
        takeRow(leaf);
        // takeRow has just put this leaf into m_paramId, so ChooseNode would see no difference
        // when the user confirms it. The flag set here makes that confirmation count.
        m_changed = true;
    }

    const QFont font = box ? box->font() : this->font();
    const int rowHeight = DefaultRowHeight > 0 ? DefaultRowHeight
                                               : QFontMetrics(font).boundingRect(u'W').height() + 4;
    const int height = DropDownHeight(m_rows.GetCount(), rowHeight);
    // As wide as its longest caption at its level, up to the screen.
    const int width = std::max(box ? box->width() : this->width(), neededWidth());
    resize(width, height);
    if (box) {
        box->AttachPopup(this);
        box->SetPopupMinHeight(height);
        box->SetPopupMinWidth(width);
        box->SetPopupHeight(height);
        box->SetPopupWidth(width);
    }
}

int TSelectParamPopupForm::neededWidth() const
{
    const QFontMetrics fm(trParams->font());
    // The margin the style leaves on both sides of an item's text.
    const int beside = 2 * (trParams->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, trParams) + 1);
    int widest = 0;
    for (int row = 0; row < m_rows.GetCount(); ++row) {
        // Decorated top-level nodes are indented by one step for their expander, so a child of
        // such a node starts two steps in: 40 pixels at an indentation of 20.
        int depth = trParams->rootIsDecorated() ? 1 : 0;
        for (int up = m_parent[row]; up >= 0; up = m_parent[up])
            ++depth;
        widest = std::max(widest, depth * trParams->indentation()
                                      + fm.horizontalAdvance(m_rows.GetItem(row)->GetValue(kCaption).toString()) + beside);
    }
    // Room for the vertical scroll bar is added whether or not it is showing.
    int width = widest + 2 * trParams->frameWidth()
                + trParams->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, trParams);
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width());
    return width;
}

bool TSelectParamPopupForm::HasParam(const QVariant& paramId) const
{
    const int row = VarIsNullOrEmpty(paramId) ? -1 : FindRow(VarKeyText(paramId));
    // FindRow finds groups too, so a group's key has to be refused separately.
    return row >= 0 && !hasChildren(row);
}

void TSelectParamPopupForm::ReloadParams()
{
    if (m_tr->isActive())
        m_tr->commit();
    // Nothing of the old type stays, also when the read fails.
    m_rows.Clear();
    m_model->clear();
    m_parent.clear();
    m_children.clear();
    m_top.clear();
    {
        fb::TransactionGuard guard(*m_tr);
        auto q = m_dm.NewQuery(
            *m_tr, QStringLiteral("SELECT * FROM TAB_PARAMS_LIST2(:TYPE_ID,:LEVEL_ID,:LANG_CODE)"));
        q->setParam(QStringLiteral("TYPE_ID"), fb::Value::fromVariant(m_typeId));
        q->setParam(QStringLiteral("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
        q->execute();
        // The rows go to a local list first and reach m_rows only after the commit, so an error on
        // the way leaves the picker empty, not half filled.
        TAssociativeArrayList rows;
        RowsToRecords(*q, rows);
        q->close();
        guard.commit();
        m_rows.Assign(&rows);
    }

    const int count = m_rows.GetCount();
    m_parent = QVector<int>(count, -1);
    m_children = QVector<QVector<int>>(count);
    m_top.clear();
    QHash<QString, int> byKey;
    QVector<QStandardItem*> items(count);
    bool anyParent = false;
    // One pass in query order: a parent is found only if its row came earlier. A row whose parent
    // is unknown or comes later goes to the top level.
    for (int i = 0; i < count; ++i) {
        const TAssociativeArray& r = *m_rows.GetItem(i);
        auto* item = new QStandardItem(r.GetValue(kCaption).toString());
        item->setData(i, kRowRole);
        item->setEditable(false);
        items[i] = item;
        const QVariant parentKey = r.GetValue(kParentId);
        const auto parent =
            VarIsNullOrEmpty(parentKey) ? byKey.cend() : byKey.constFind(VarKeyText(parentKey));
        anyParent = anyParent || !VarIsNullOrEmpty(parentKey);
        if (parent != byKey.cend()) {
            m_parent[i] = *parent;
            m_children[*parent].append(i);
            items[*parent]->appendRow(item);
        } else {
            m_top.append(i);
            m_model->appendRow(item);
        }
        const QString key = VarKeyText(r.GetValue(kObjId));
        // The first row with a key keeps it, as in FindRow, so children of a repeated key hang
        // under the first one. Inserting after the parent lookup also keeps a row that names
        // itself as parent from becoming its own child.
        if (!byKey.contains(key))
            byKey.insert(key, i);
    }
    // A flat list is shown without the expander column.
    trParams->setRootIsDecorated(anyParent);
    if (anyParent)
        trParams->expandAll();
}

// Expects the key as VarKeyText writes it and returns the first match in query order.
int TSelectParamPopupForm::FindRow(const QString& objId) const
{
    for (int i = 0; i < m_rows.GetCount(); ++i)
        if (VarKeyText(m_rows.GetItem(i)->GetValue(kObjId)) == objId)
            return i;
    return -1;
}

bool TSelectParamPopupForm::hasChildren(int row) const
{
    // The range check lets callers pass -1 or any row of an empty tree.
    return row >= 0 && row < m_children.size() && !m_children[row].isEmpty();
}

QString TSelectParamPopupForm::GetNodePath(int row) const
{
    QStringList captions;
    for (int r = row; r >= 0; r = m_parent[r])
        captions.prepend(m_rows.GetItem(r)->GetValue(kCaption).toString());
    return captions.join(QStringLiteral(" -> "));
}

// Sets the reported fields together from a valid row. It overwrites m_paramId and leaves the flags
// alone, so a comparison with the old parameter must be made before the call.
void TSelectParamPopupForm::takeRow(int row)
{
    const TAssociativeArray& r = *m_rows.GetItem(row);
    m_pathText = GetNodePath(row);
    m_paramId = VarKeyText(r.GetValue(kObjId));
    m_paramType = r.GetValue(QStringLiteral("PARAM_TYPE"));
    m_listId = r.GetValue(QStringLiteral("LIST_ID"));
    m_runSql = r.GetValue(QStringLiteral("RUN_SQL"));
}

QModelIndex TSelectParamPopupForm::indexOfRow(int row) const
{
    QList<int> chain;
    for (int r = row; r >= 0; r = m_parent[r])
        chain.prepend(r);
    QModelIndex index;
    for (const int r : chain) {
        // The position among siblings equals the position in m_top or m_children, because
        // ReloadParams appends to these lists and to the model in the same order.
        const QVector<int>& siblings = m_parent[r] < 0 ? m_top : m_children[m_parent[r]];
        index = m_model->index(int(siblings.indexOf(r)), 0, index);
    }
    return index;
}

void TSelectParamPopupForm::focusRow(int row)
{
    trParams->setCurrentIndex(indexOfRow(row));
}

int TSelectParamPopupForm::FocusedRow() const
{
    // Without a current index the data is an invalid variant, which becomes -1.
    const QVariant row = trParams->currentIndex().data(kRowRole);
    return row.isValid() ? row.toInt() : -1;
}

void TSelectParamPopupForm::ChooseNode(int row)
{
    if (row < 0 || row >= m_rows.GetCount() || hasChildren(row))
        return;
    m_chosen = true;
    const QString objId = VarKeyText(m_rows.GetItem(row)->GetValue(kObjId));
    // Compared before takeRow replaces m_paramId. Choosing 55 again for a row that had 55 leaves
    // m_changed false, so IsChosen stays false.
    if (!m_changed)
        m_changed = VarIsNull(m_paramId) || objId != m_paramId.toString();
    takeRow(row);
    closeBox();
}

void TSelectParamPopupForm::closeBox()
{
    // A box that is dropped down closes the picker itself; otherwise, or when the box is gone and
    // the QPointer is null, the picker just hides.
    if (m_box && m_box->IsDroppedDown())
        m_box->CloseUp();
    else
        hide();
}

void TSelectParamPopupForm::SearchCaption(QChar c)
{
    if (!searchable(c))
        return;
    const QString candidate = m_search + c;
    if (candidate == m_search)
        return;
    // Each search starts from the first row, so the earliest match in query order takes the focus,
    // groups included.
    for (int i = 0; i < m_rows.GetCount(); ++i) {
        if (m_rows.GetItem(i)->GetValue(kCaption).toString().startsWith(candidate,
                                                                        Qt::CaseInsensitive)) {
            m_search = candidate;
            focusRow(i);
            trParams->viewport()->update();
            return;
        }
    }
    // The character that matches nothing is dropped and the search stays as it was: after "Фа", a
    // failing "x" leaves "Фа".
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

bool TSelectParamPopupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == trParams && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on a group chooses nothing but is still consumed.
            ChooseNode(FocusedRow());
            return true;
        case Qt::Key_Escape:
            closeBox();
            return true;
        case Qt::Key_Backspace:
            // Only the marking shrinks; the focus stays on its row. Chopping an empty search
            // leaves it empty.
            m_search.chop(1);
            trParams->viewport()->update();
            return true;
        default:
            break;
        }
        const QString text = key->text();
        // Ctrl and Alt combinations are left to the tree. Other printable characters are consumed
        // even if SearchCaption refuses them, so the tree's own keyboard search does not start
        // beside this one.
        if (text.size() == 1 && text[0].isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            SearchCaption(text[0]);
            return true;
        }
        return false;
    }
    if (watched == trParams->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The filter sees the press before the view moves the current index, so this is still
            // the earlier focus.
            m_focusBeforeClick = trParams->currentIndex().isValid() ? FocusedRow() : -2;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QVariant at = trParams->indexAt(mouse->position().toPoint()).data(kRowRole);
            if (at.isValid()) {
                // With the focus on row 3, a click on row 5 compares 3 with 5 and only focuses;
                // the next click finds 5 and chooses. With no focus before the press (-2), the
                // first click chooses at once.
                const int row = at.toInt();
                // A click chooses the node that had the focus already; one
                // that moves the focus only focuses.
                if (m_focusBeforeClick == row || (m_focusBeforeClick == -2 && FocusedRow() == row))
                    ChooseNode(row);
            }
        }
    }
    // The base returns false, so the view still handles the mouse event itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace velmor
