/*
 * Shows a popup list or tree from which an editor takes a value, with rows read by a query that
 * depends on the record's PARAM_TYPE. InitPopup stores the record, key and text; LoadList reads
 * the rows, filters them by TAG and builds the model; resolveValue then settles the value against
 * the rows. The rows live in m_rows, and m_visible, m_itemOfRow and the model items refer to them
 * by row number, so new rows need a new filter pass and a rebuilt model. Keys and clicks lead to
 * SearchText or ChooseNode, and a choice closes the popup through the hidden button.
 */
#include "ListPopupFormUnit.h"

#include "EditorValueText.h"
#include "PopupEdit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QResizeEvent>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

namespace velmor {

namespace {

const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kListId = QStringLiteral("LIST_ID");
const QString kRunSql = QStringLiteral("RUN_SQL");
const QString kUserId = QStringLiteral("USER_ID");
const QString kVal = QStringLiteral("VAL");
const QString kValLong = QStringLiteral("VAL_LONG");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kParentId = QStringLiteral("PARENT_ID");
const QString kObjCaption = QStringLiteral("OBJ_CAPTION");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kTag = QStringLiteral("TAG");

constexpr int kMaxHeight = 230;
constexpr int kRowRole = Qt::UserRole + 1;

// Returned by reference so that SetListPopupBeepHook can replace the one stored hook. While it is
// empty, beep falls back to the system sound.
std::function<void()>& beepHook()
{
    static std::function<void()> hook;
    return hook;
}

void beep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

bool isNullKey(const QVariant& v)
{
    return VarIsNullOrEmpty(v);
}

// Keys as the list compares them: Nulls alike, others by their text (the
// integer 5 and the text "5" are one key).
bool sameKey(const QVariant& a, const QVariant& b)
{
    if (isNullKey(a) || isNullKey(b))
        return isNullKey(a) && isNullKey(b);
    return VarKeyText(a) == VarKeyText(b);
}

// A missing or non-numeric PARAM_TYPE gives no kind. Callers turn that into 0, for which nothing
// is read and the value is left alone.
std::optional<qint64> kindOf(const TAssociativeArray& record)
{
    if (!record.HasKey(kParamType))
        return std::nullopt;
    bool ok = false;
    const qint64 kind = record.GetValue(kParamType).toLongLong(&ok);
    return ok ? std::optional<qint64>(kind) : std::nullopt;
}

QString runSqlOf(const TAssociativeArray& record)
{
    return record.HasKey(kRunSql) ? EditorValueText(record.GetValue(kRunSql)) : QString();
}

// A RUN_SQL of blanks, or empty, is none: there is no statement to run.
bool hasRunSql(const TAssociativeArray& record)
{
    return !runSqlOf(record).trimmed().isEmpty();
}

// Column 0 with the typed beginning marked: red on yellow, the rest as the
// tree draws it; a text wider than the cell wraps at blanks.
class SearchDelegate : public QStyledItemDelegate
{
public:
    // The search text is asked for at each paint, so after a change of the search a repaint is
    // enough.
    SearchDelegate(std::function<QString()> searchText, QObject* parent)
        : QStyledItemDelegate(parent), m_searchText(std::move(searchText))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString search = m_searchText();
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.column() != 0 || search.isEmpty() || !text.toUpper().startsWith(search.toUpper())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The style draws the cell without text and without the selection colours; the document
        // below then draws the text over it.
        opt.text.clear();
        opt.state &= ~QStyle::State_Selected;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(1);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        doc.setDefaultTextOption(wrap);
        // Only the length comes from the search; the letters are the row's own, so "ab" on "Abc"
        // marks "Ab".
        const int n = int(search.size());
        // Each half is escaped after the cut, so a "<" in a value shows as text and the cut cannot
        // fall inside an entity. Passing both halves to one arg call keeps a "%2" within a value
        // from being replaced.
        doc.setHtml(QStringLiteral("<span style=\"color:#ff0000;background-color:#ffff00\">%1</span>%2")
                        .arg(text.left(n).toHtmlEscaped(), text.mid(n).toHtmlEscaped()));
        const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        doc.setTextWidth(rect.width());
        painter->save();
        // The layout draws from the origin, so the painter is moved to the cell, and the clip is
        // given in the moved coordinates.
        painter->translate(rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), rect.size()));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Text));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // A tree asks a row's height without the column's width: a text that
    // wraps is measured within its column, so that its row shows it whole.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* tree = qobject_cast<const QTreeView*>(option.widget);
        if (!tree || !tree->wordWrap() || option.rect.width() > 0)
            return QStyledItemDelegate::sizeHint(option, index);
        int depth = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        // What the tree takes from column 0 before the text starts. At depth 1, with decorated
        // roots and an indentation of 20, it is 20 * (1 + 1) = 40, so a column of 200 leaves 160
        // for the text.
        const int indent = index.column() == 0 ? tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0)) : 0;
        QStyleOptionViewItem opt = option;
        // At least 1, since a deep node's indent can exceed the column's width.
        opt.rect = QRect(0, 0, std::max(1, tree->columnWidth(index.column()) - indent), 1);
        const QSize size = QStyledItemDelegate::sizeHint(opt, index);
        // The width stays that of the unwrapped text; only the height comes from the wrapped
        // measurement.
        return {QStyledItemDelegate::sizeHint(option, index).width(), size.height()};
    }

private:
    std::function<QString()> m_searchText;
};

} // namespace

QStyledItemDelegate* CreateSearchHighlightDelegate(std::function<QString()> searchText, QObject* parent)
{
    return new SearchDelegate(std::move(searchText), parent);
}

// Each row counts one pixel more than its height, and the result is capped at kMaxHeight. With
// rowHeight 0, textHeight 14 and 5 rows, a row is 18 and the list 19 * 5 + 1 = 96; a header of 20
// makes it 116. Twenty rows would need 381 and get 230. A closed or empty list gets the height of
// one row plus 2.
int ListPopupHeight(int rowHeight, int textHeight, int rows, bool listOpen, bool headersShown, int headerHeight)
{
    const int row = rowHeight > 0 ? rowHeight : textHeight + 4;
    int height = listOpen && rows > 0 ? (row + 1) * rows + 1 : row + 2;
    if (headersShown)
        height += headerHeight > 0 ? headerHeight : row + 1;
    if (height > kMaxHeight || height == 0)
        height = kMaxHeight;
    return height;
}

bool IsSearchCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'!' || u == u'"' || u == u'\'' || u == u'(' || u == u')' || u == u'>' || u == u'?'
        || u == u'\\')
        return true;
    // The run from ',' to '<' takes in the digits along with - . / : and ;.
    if ((u >= u',' && u <= u'<') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return true;
    // Bytes 192 to 255 of code page 1251: А to я, without Ё and ё.
    return u >= 0x0410 && u <= 0x044F;
}

void SearchListKeyDown(QKeyEvent* event, const QString& search, const std::function<void()>& take,
                       const std::function<void()>& close, const std::function<void(const QString&)>& searchText)
{
    // Ignored first and accepted only where a key is handled. RoutePopupListInput reads that flag,
    // so the arrow keys, for example, still reach the list.
    event->ignore();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        take();
        event->accept();
        return;
    case Qt::Key_Escape:
        close();
        event->accept();
        return;
    case Qt::Key_Backspace:
        // With an empty search this passes the same empty text again, which SearchText drops
        // without a beep.
        searchText(search.left(search.size() - 1));
        event->accept();
        return;
    default:
        break;
    }
    // The typed character: one that may begin a value searches, every other
    // one goes to the list.
    const QString typed = event->text();
    // Keys without text, such as the arrows, fail the size test, and Ctrl combinations are left to
    // the list.
    if (typed.size() == 1 && IsSearchCharacter(typed.at(0)) && !(event->modifiers() & Qt::ControlModifier)) {
        searchText(search + typed);
        event->accept();
    }
}

// Meant for an event filter: true keeps the event from the list. Key presses arrive at the list
// itself but mouse presses at its viewport, so the filter has to be installed on both. Qt events
// start out accepted, so a handler that wants to let one through has to call ignore().
bool RoutePopupListInput(const QAbstractItemView* list, const QObject* watched, QEvent* event,
                         const std::function<void(QKeyEvent*)>& keyDown,
                         const std::function<void(QMouseEvent*, bool doubleClick)>& mouseDown)
{
    if (watched == list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        keyDown(key);
        return key->isAccepted();
    }
    if (watched == list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        mouseDown(mouse, event->type() == QEvent::MouseButtonDblClick);
        return mouse->isAccepted();
    }
    return false;
}

// An empty function brings the system beep back.
void SetListPopupBeepHook(std::function<void()> hook)
{
    beepHook() = std::move(hook);
}

void ListPopupBeep()
{
    beep();
}

// The result of one query. values.at(r).at(c) belongs to names.at(c), and index leads from an
// upper-case name to c; column() gives -1 for a name the query did not return.
struct TListPopupForm::Rows
{
    QStringList names;
    QList<QList<QVariant>> values;
    QHash<QString, int> index;

    int column(const QString& name) const { return index.value(name.toUpper(), -1); }
    bool has(const QString& name) const { return column(name) >= 0; }
};

TListPopupForm::TListPopupForm(QWidget* owner) : QFrame(owner), m_rows(std::make_unique<Rows>())
{
    setObjectName(QStringLiteral("TListPopupForm"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_model = new QStandardItemModel(this);
    trListVal = new QTreeView(this);
    trListVal->setObjectName(QStringLiteral("trListVal"));
    trListVal->setModel(m_model);
    trListVal->setFrameShape(QFrame::NoFrame);
    trListVal->setHeaderHidden(true);
    trListVal->header()->setStretchLastSection(true);
    trListVal->setSortingEnabled(false);
    trListVal->setWordWrap(true);
    // Wrapped texts give rows of different heights, so the tree must not take one height for them
    // all.
    trListVal->setUniformRowHeights(false);
    trListVal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trListVal->setRootIsDecorated(false);
    trListVal->setItemDelegate(CreateSearchHighlightDelegate([this] { return CurrentSearchText(); }, trListVal));
    trListVal->installEventFilter(this);
    // setModel creates the selection model, so this connection has to come after it.
    connect(trListVal->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) { trListValFocusedNodeChanged(previous); });
    trListVal->viewport()->installEventFilter(this);
    layout->addWidget(trListVal);

    // Never shown: ChooseNode clicks it, and its clicked signal runs closePopup.
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &TListPopupForm::closePopup);

    ValueID = VarNull();
    ParentID = VarNull();
    m_tagFilter = VarNull();
    // Without rows this still sets up the columns, hides the key and long-text columns and applies
    // the header state.
    rebuildModel();

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(trListVal);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

// The tree is a child widget and is destroyed only after this body, so it still exists while it is
// unregistered.
TListPopupForm::~TListPopupForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(trListVal);
}

void TListPopupForm::InitPopup(const QString& text, const QVariant& key, PopupEdit* edit, const QVariant& tagFilter,
                               const TAssociativeArray* record)
{
    // Tells whether the loaded rows can serve again: the list is open, PARAM_TYPE is the same, and
    // LIST_ID is the same or, where neither record has one, RUN_SQL is. If only one of the records
    // has a LIST_ID, the list is read anew. This has to be settled before m_record is overwritten
    // below.
    bool keep = false;
    if (m_open && record && m_record.HasKey(kParamType) && record->HasKey(kParamType)
        && sameKey(m_record.GetValue(kParamType), record->GetValue(kParamType))) {
        if (m_record.HasKey(kListId) && record->HasKey(kListId))
            keep = sameKey(m_record.GetValue(kListId), record->GetValue(kListId));
        else if (!m_record.HasKey(kListId) && !record->HasKey(kListId))
            keep = runSqlOf(m_record) == runSqlOf(*record);
    }

    if (record)
        m_record.Assign(record);
    else
        m_record.Clear();
    // LoadList works from these members and the record, so they are set before it runs.
    m_tagFilter = tagFilter;
    ValueText = text;
    ValueID = key;
    LoadList(keep);

    if (!edit)
        return;
    const QFontMetrics fm(edit->font());
    const int headerHeight = m_headersShown ? trListVal->header()->sizeHint().height() : 0;
    // Measured after loading, when the row count is known. The row height of 0 makes
    // ListPopupHeight derive it from the edit's font.
    m_popupHeight = ListPopupHeight(0, fm.boundingRect(QStringLiteral("W")).height(), VisibleRowCount(), m_open,
                                    m_headersShown, headerHeight);
    edit->AttachSizedPopup(this, QSize(std::max(edit->width(), neededWidth()), m_popupHeight));
}

int TListPopupForm::neededWidth() const
{
    // A text over about sixty characters wraps at its blanks instead.
    const QFontMetrics fm(trListVal->font());
    const int most = fm.averageCharWidth() * 60;
    const int margin = 2 * (trListVal->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, trListVal) + 1);
    int text = 0;
    // Collapsed nodes are measured too, so that expanding a branch does not call for a wider
    // popup.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex node = m_model->index(r, 0, parent);
            // Decorated roots are indented as well, hence depth + 1: a child of a top node is
            // moved in by two steps.
            const int indent = m_tree ? trListVal->indentation() * (depth + 1) : 0;
            text = std::max(text, indent + std::min(fm.horizontalAdvance(node.data().toString()), most) + margin);
            walk(node, depth + 1);
        }
    };
    walk({}, 0);
    const QHeaderView* header = trListVal->header();
    int width = text;
    // Column 0 needs the wider of its caption and its texts; the visible extra columns are added
    // at their present widths.
    if (m_headersShown) {
        width = std::max(width, header->sectionSizeHint(0));
        for (int c = 1; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                width += header->sectionSize(c);
    }
    // Leaves room for the frame on both sides and for a vertical scroll bar.
    width += 2 * frameWidth() + trListVal->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, trListVal);
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width());
    return width;
}

// Runs the statement and replaces the rows. With byRecord, each record entry whose name is a
// parameter of the statement is bound; otherwise only LIST_ID and USER_ID are. An error leaves as
// an exception, which LoadList catches.
void TListPopupForm::readRows(const QString& sql, bool byRecord)
{
    if (!VelmorDMConnector)
        throw os::Exception(QStringLiteral("Нет соединения с базой данных."));
    fb::Transaction tr(VelmorDMConnector->dbBase, fb::TransactionOptions::readCommitted());
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, sql);
    if (byRecord) {
        for (int i = 0; i < m_record.Count(); ++i) {
            const QString name = m_record.KeyText(i).toUpper();
            if (q.paramIndex(name) >= 0)
                q.setParam(name, fb::Value::fromVariant(m_record.GetValueAt(i)));
        }
    } else {
        // A RUN_SQL need not use both parameters, so each is bound only if the statement has it.
        if (q.paramIndex(kListId) >= 0)
            q.setParam(kListId, fb::Value::fromVariant(m_record.GetValue(kListId)));
        if (q.paramIndex(kUserId) >= 0)
            q.setParam(kUserId, fb::Value::fromVariant(VelmorDMConnector->GetUserID()));
    }
    q.execute();
    // Collected apart and moved to m_rows only after the commit, so an error halfway leaves no
    // partly read list and m_open stays false.
    Rows rows;
    for (const fb::Column& c : q.columns()) {
        // If the query returns one name twice, the later column is the one found by name.
        rows.index.insert(c.name.toUpper(), int(rows.names.size()));
        rows.names.append(c.name.toUpper());
    }
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(rows.names.size());
        for (int i = 0; i < rows.names.size(); ++i) {
            const fb::Value v = q.value(i);
            row.append(v.isNull() ? VarNull() : v.toVariant());
        }
        rows.values.append(std::move(row));
    }
    guard.commit();
    *m_rows = std::move(rows);
    m_open = true;
}

// c0 names the field shown and c1 the one that becomes ValueID; c2 is the long text. keyField is
// what PARENT_ID values are matched with, which may differ from c1.
void TListPopupForm::bindColumns(const QString& c0, const QString& c1, const QString& c2, const QString& keyField)
{
    m_field0 = c0;
    m_field1 = c1;
    m_field2 = c2;
    m_keyField = keyField;
}

void TListPopupForm::LoadList(bool keep)
{
    // The choice, the search and the parent belong to one opening, so they are reset even when the
    // rows are kept.
    m_chosen = false;
    m_search.clear();
    ParentText.clear();
    ParentID = VarNull();
    if (keep) {
        // The rows stay, but the list opens on the value it is opened with,
        // never where the last opening left it (a move without a choice, a
        // value set since without the list).
        trListVal->viewport()->update();
        focusValue();
        return;
    }

    // Emptied before the query, so a kind that reads nothing ends up with an empty, closed list.
    m_open = false;
    *m_rows = Rows();
    m_visible.clear();
    const qint64 kind = kindOf(m_record).value_or(0);
    try {
        switch (kind) {
        case 6:
        case 7: {
            bindColumns(kVal, kListvalId, kValLong, kListvalId);
            // RUN_SQL, when set, replaces either statement. With SHOW_LONG_VAL, a VAL of "A" and a
            // VAL_LONG of "Alpha" come back as "A - Alpha". An empty VAL_LONG becomes Null, which
            // makes the whole suffix Null, and COALESCE leaves just "A".
            QString sql = m_record.HasKey(QStringLiteral("SHOW_LONG_VAL"))
                // A value without a long name shows alone.
                ? QStringLiteral("SELECT VAL || COALESCE(' - ' || NULLIF(VAL_LONG, ''), '') AS VAL,VAL_LONG,"
                                 "LISTVAL_ID,PARENT_ID FROM OBJECT_LISTVALS_LIST(:LIST_ID,:USER_ID)")
                : QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(:LIST_ID,:USER_ID)");
            if (hasRunSql(m_record))
                sql = runSqlOf(m_record);
            readRows(sql, false);
            break;
        }
        case 9:
            if (hasRunSql(m_record)) {
                readRows(runSqlOf(m_record), true);
                if (m_rows->names.size() == 1) {
                    const QString only = m_rows->names.first();
                    // The one column is both the text shown and the key.
                    bindColumns(only, only, QString(), only);
                } else {
                    // A list of values as text has one column; anything else
                    // shows nothing.
                    *m_rows = Rows();
                    m_open = false;
                    bindColumns(QString(), QString(), QString(), QString());
                }
            }
            break;
        case 13:
            bindColumns(kObjCaption, kObjId, QString(), kObjId);
            if (hasRunSql(m_record)) {
                readRows(runSqlOf(m_record), true);
                // Parents are then matched with ID, while the value taken from a row remains its
                // OBJ_ID.
                if (m_rows->has(QStringLiteral("ID")))
                    m_keyField = QStringLiteral("ID");
            }
            break;
        default:
            break;
        }
    } catch (...) {
        *m_rows = Rows();
        m_open = false;
        // The model still holds items numbered for the dropped rows, so it is rebuilt before the
        // message is shown. The steps below then run on an empty list.
        rebuildModel();
        os::showException(std::current_exception());
    }

    // Filtering by TAG needs a TAG column; without one every row shows.
    if (!VarIsNullOrEmpty(m_tagFilter) && m_open && !m_rows->has(kTag))
        m_tagFilter = VarNull();
    // With tags to compare, applyTagFilter reads the TAG column of each row, so a filter may reach
    // it only when that column exists.
    applyTagFilter(m_open ? m_tagFilter : VarNull());

    // One row with a parent is enough to make a tree; a PARENT_ID column holding only Nulls still
    // shows as a flat list.
    m_tree = false;
    if (m_open && m_rows->has(kParentId)) {
        const int p = m_rows->column(kParentId);
        for (const auto& row : std::as_const(m_rows->values))
            if (!isNullKey(row.at(p))) {
                m_tree = true;
                break;
            }
    }
    // The model is built from m_visible and m_tree, and resolveValue needs its nodes to focus a
    // row, so this order is fixed.
    rebuildModel();
    resolveValue();
}

// Fills m_visible with row numbers in query order. The filter may be one value or a list; tags are
// compared by their key text, and a row without a tag drops out as soon as there is a tag to
// match.
void TListPopupForm::applyTagFilter(const QVariant& filter)
{
    m_visible.clear();
    QStringList tags;
    if (!VarIsNullOrEmpty(filter)) {
        if (filter.typeId() == QMetaType::QVariantList || filter.typeId() == QMetaType::QStringList) {
            for (const QVariant& v : filter.toList())
                tags.append(VarKeyText(v));
        } else {
            tags.append(VarKeyText(filter));
        }
    }
    const int tagColumn = m_rows->column(kTag);
    for (int r = 0; r < m_rows->values.size(); ++r) {
        if (!tags.isEmpty()) {
            const QVariant tag = m_rows->values.at(r).at(tagColumn);
            if (isNullKey(tag) || !tags.contains(VarKeyText(tag)))
                continue;
        }
        m_visible.append(r);
    }
}

void TListPopupForm::rebuildModel()
{
    m_model->clear();
    // The clear above deleted the old items, so the pointers start afresh. A row that is filtered
    // out keeps a null pointer, which nodeOfRow turns into an invalid index.
    m_itemOfRow = QList<QStandardItem*>(m_rows->values.size(), nullptr);
    const int columns = 3 + int(m_extraFields.size());
    m_model->setColumnCount(columns);
    QStringList headers;
    // Caption 0 heads the text column, and the captions from 1 on head the extra columns: column 3
    // takes caption 1 but, further down, width 0.
    for (int c = 0; c < columns; ++c) {
        if (c == 0)
            headers.append(m_captions.value(0));
        else if (c >= 3)
            headers.append(m_captions.value(c - 2));
        else
            headers.append(QString());
    }
    m_model->setHorizontalHeaderLabels(headers);

    QList<QList<QStandardItem*>> itemRows;
    QHash<QString, int> rowOfKey;
    for (const int r : std::as_const(m_visible)) {
        QList<QStandardItem*> items;
        const QStringList fields = QStringList{m_field0, m_field1, m_field2} + m_extraFields;
        for (const QString& field : fields) {
            auto* item = new QStandardItem(EditorValueText(rowValue(r, field)));
            item->setData(r, kRowRole);
            item->setEditable(false);
            items.append(item);
        }
        m_itemOfRow[r] = items.first();
        itemRows.append(items);
        const QVariant key = rowValue(r, m_keyField);
        // With duplicate keys the first row becomes the parent. Only visible rows are entered, so
        // a child whose parent is filtered out becomes a top node.
        if (!isNullKey(key) && !rowOfKey.contains(VarKeyText(key)))
            rowOfKey.insert(VarKeyText(key), r);
    }

    // A row's parent is the row whose key its PARENT_ID holds; -1, Null, a
    // key not in the list or a loop make it a top node.
    auto parentRow = [&](int r) -> int {
        if (!m_tree)
            return -1;
        const QVariant parent = rowValue(r, kParentId);
        if (isNullKey(parent) || VarKeyText(parent) == QStringLiteral("-1"))
            return -1;
        return rowOfKey.value(VarKeyText(parent), -1);
    };
    // Follows the parents upwards and gives true only for a loop. If A and B are each other's
    // parent, the walk from A comes back to A. A row hanging below that loop never meets itself,
    // and the step limit ends its walk; it becomes a top node too.
    auto isTop = [&](int r) {
        int p = parentRow(r);
        for (int steps = 0; p >= 0; ++steps) {
            if (p == r || steps > m_visible.size())
                return true;
            p = parentRow(p);
        }
        return false;
    };
    QHash<int, bool> top;
    for (const int r : std::as_const(m_visible))
        top.insert(r, parentRow(r) < 0 || isTop(r));
    for (int i = 0; i < m_visible.size(); ++i) {
        const int r = m_visible.at(i);
        if (top.value(r))
            m_model->appendRow(itemRows.at(i));
    }
    // Children go under their parent's item whether or not that item is already in the model, so a
    // child may come before its parent in the query. Siblings keep the query's order.
    for (int i = 0; i < m_visible.size(); ++i) {
        const int r = m_visible.at(i);
        if (!top.value(r))
            m_itemOfRow.at(parentRow(r))->appendRow(itemRows.at(i));
    }

    trListVal->setRootIsDecorated(m_tree);
    trListVal->setHeaderHidden(!m_headersShown);
    // The key and the long text stay in the model but are not shown.
    trListVal->setColumnHidden(1, true);
    trListVal->setColumnHidden(2, true);
    for (int c = 3; c < columns; ++c) {
        trListVal->setColumnHidden(c, !m_headersShown);
        if (const int w = m_widths.value(c - 3); w > 0)
            trListVal->setColumnWidth(c, w);
    }
    // Beside the extra columns, each as wide as its caption and values, the
    // text takes the rest of the popup's width.
    QHeaderView* header = trListVal->header();
    header->setStretchLastSection(!m_headersShown);
    header->setSectionResizeMode(0, m_headersShown ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (m_headersShown)
        WidenColumnsToTexts(*trListVal);
    trListVal->collapseAll();
    // Only a starting point: resolveValue or focusValue moves the focus on if it finds the value's
    // row.
    if (m_model->rowCount() > 0)
        trListVal->setCurrentIndex(m_model->index(0, 0));
}

// Gives Null for an empty or unknown field and for a row out of range, so callers can pass -1 or
// an unbound field name unchecked.
QVariant TListPopupForm::rowValue(int row, const QString& field) const
{
    const int c = field.isEmpty() ? -1 : m_rows->column(field);
    if (row < 0 || c < 0 || row >= m_rows->values.size())
        return VarNull();
    return m_rows->values.at(row).at(c);
}

// Looks only at visible rows and returns the first match, so a value hidden by the TAG filter
// counts as missing.
int TListPopupForm::locate(const QString& field, const QVariant& value) const
{
    if (!m_rows->has(field))
        return -1;
    for (const int r : m_visible)
        if (sameKey(rowValue(r, field), value))
            return r;
    return -1;
}

QModelIndex TListPopupForm::nodeOfRow(int row) const
{
    if (row < 0 || row >= m_itemOfRow.size() || !m_itemOfRow.at(row))
        return {};
    return m_itemOfRow.at(row)->index();
}

int TListPopupForm::rowOf(const QModelIndex& node) const
{
    return node.isValid() ? node.siblingAtColumn(0).data(kRowRole).toInt() : -1;
}

QModelIndex TListPopupForm::NodeOfKey(const QVariant& key) const
{
    return nodeOfRow(locate(m_field1, key));
}

// Expands the ancestors first, since the node may lie in a collapsed branch. A row without a node
// leaves the focus where it was.
void TListPopupForm::focusRow(int row)
{
    const QModelIndex node = nodeOfRow(row);
    if (!node.isValid())
        return;
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
        trListVal->expand(p);
    trListVal->setCurrentIndex(node);
    trListVal->scrollTo(node);
}

// Fills only the keys ExtraValues already has; a row of -1 sets them to Null and keeps the keys.
void TListPopupForm::takeExtras(int row)
{
    for (int i = 0; i < ExtraValues.Count(); ++i)
        ExtraValues.SetValue(ExtraValues.GetKey(i), row >= 0 ? rowValue(row, ExtraValues.KeyText(i)) : VarNull());
}

// Takes a row's texts and extras for kinds 6 and 7. Without withKey, ValueID stays as the caller
// left it.
void TListPopupForm::takeRow(int row, bool withKey)
{
    ValueText = EditorValueText(rowValue(row, kVal));
    LongText = EditorValueText(rowValue(row, kValLong));
    if (withKey)
        ValueID = rowValue(row, kListvalId);
    takeExtras(row);
    focusRow(row);
}

// Moves the focus without touching the value. Kind 9 is found by its text, the others by their
// key; a value not found puts the focus on the first node.
void TListPopupForm::focusValue()
{
    int row = -1;
    switch (kindOf(m_record).value_or(0)) {
    case 6:
    case 7: row = isNullKey(ValueID) ? -1 : locate(kListvalId, ValueID); break;
    case 9: row = locate(m_field0, ValueText); break;
    case 13: row = isNullKey(ValueID) ? -1 : locate(kObjId, ValueID); break;
    default: break;
    }
    if (row >= 0)
        focusRow(row);
    else if (m_model->rowCount() > 0)
        trListVal->setCurrentIndex(m_model->index(0, 0));
}

// Brings the value into line with the rows just loaded. A value that is found takes its text from
// its row. One that is not found gives way to a row of the list and sets m_changed, except in kind
// 7, where it is cleared. A Null key in kinds 6, 7 and 13 clears the texts without setting
// m_changed.
void TListPopupForm::resolveValue()
{
    const qint64 kind = kindOf(m_record).value_or(0);
    auto clear = [this](bool extras) {
        ValueText.clear();
        LongText.clear();
        ValueID = VarNull();
        if (extras)
            takeExtras(-1);
    };
    switch (kind) {
    case 6:
    case 7: {
        if (!m_open || isNullKey(ValueID)) {
            clear(true);
            return;
        }
        if (const int r = locate(kListvalId, ValueID); r >= 0) {
            takeRow(r, false);
            return;
        }
        if (kind == 7) {
            clear(true);
            return;
        }
        m_changed = true;
        if (m_visible.isEmpty()) {
            clear(true);
            return;
        }
        // ChooseNode refuses nodes with children, so the replacement is also a leaf, one the user
        // could have picked.
        if (m_tree) {
            // Down from the top node through first children to a leaf.
            QModelIndex node = m_model->index(0, 0);
            while (m_model->rowCount(node) > 0) {
                trListVal->expand(node);
                node = m_model->index(0, 0, node);
            }
            const int r = locate(kListvalId, nodeColumn(node, 1));
            ValueID = nodeColumn(node, 1);
            // rowOf steps in when no row is found by LISTVAL_ID, for instance when a RUN_SQL
            // returns no such column.
            takeRow(r >= 0 ? r : rowOf(node), false);
        } else {
            takeRow(m_visible.first(), true);
        }
        return;
    }
    case 8:
        ValueText.clear();
        LongText.clear();
        ValueID = VarNull();
        return;
    case 9: {
        if (!m_open) {
            clear(false);
            return;
        }
        // Compared by text, as the list has no separate key; ValueText then takes the row's own
        // writing.
        if (const int r = locate(m_field0, ValueText); r >= 0) {
            ValueText = EditorValueText(rowValue(r, m_field0));
            focusRow(r);
            return;
        }
        m_changed = true;
        if (!m_visible.isEmpty()) {
            const int first = m_visible.first();
            ValueText = EditorValueText(rowValue(first, m_field0));
            ValueID = rowValue(first, m_field0);
            focusRow(first);
        }
        return;
    }
    case 13: {
        if (!m_open || isNullKey(ValueID)) {
            clear(true);
            return;
        }
        if (const int r = locate(kObjId, ValueID); r >= 0) {
            ValueText = EditorValueText(rowValue(r, kObjCaption));
            takeExtras(r);
            focusRow(r);
            return;
        }
        m_changed = true;
        if (m_visible.isEmpty()) {
            clear(true);
            return;
        }
        const int first = m_visible.first();
        ValueText = EditorValueText(rowValue(first, kObjCaption));
        ValueID = rowValue(first, kObjId);
        takeExtras(first);
        focusRow(first);
        return;
    }
    default:
        return;
    }
}

// Reads the stored row rather than the item's text, so a key keeps the type the query gave it.
QVariant TListPopupForm::nodeColumn(const QModelIndex& node, int column) const
{
    const QString field = column == 0 ? m_field0 : column == 1 ? m_field1 : m_field2;
    return rowValue(rowOf(node), field);
}

bool TListPopupForm::IsListEmpty() const
{
    return !m_open || m_visible.isEmpty();
}

QVariant TListPopupForm::GetColumnValue(const QString& fieldName) const
{
    return ExtraValues.HasKey(fieldName) ? ExtraValues.GetValue(fieldName) : VarNull();
}

// Caption 0 is for the text column; after it, captions[i + 1] and widths[i] go with fieldNames[i].
// Field names are put in upper case to match the names in Rows. The rebuild at the end collapses
// the tree and moves the focus back to the first node.
void TListPopupForm::SetExtraColumns(const QStringList& captions, bool showHeaders, const QList<int>& widths,
                                     const QStringList& fieldNames)
{
    m_captions = captions;
    m_widths = widths;
    m_extraFields.clear();
    for (const QString& f : fieldNames)
        m_extraFields.append(f.trimmed().toUpper());
    ExtraValues.Clear();
    // The keys have to exist from the start, because takeExtras fills only those it finds.
    for (const QString& f : std::as_const(m_extraFields))
        ExtraValues.SetValue(f, VarNull());
    m_headersShown = showHeaders;
    rebuildModel();
}

void TListPopupForm::ClearExtraColumns()
{
    ExtraValues.Clear();
    m_headersShown = false;
    m_extraFields.clear();
    m_captions.clear();
    m_widths.clear();
    rebuildModel();
}

// Takes the node as the value and closes the popup. A click in an extra column counts for its row,
// and a node with children only groups others, so it is not taken.
void TListPopupForm::ChooseNode(const QModelIndex& index)
{
    const QModelIndex node = index.siblingAtColumn(0);
    if (!node.isValid() || m_model->rowCount(node) > 0)
        return;
    m_chosen = true;
    // Compared while ValueID still holds the old key. Once set, the flag stays, even if a later
    // pick returns to the first value.
    if (!m_changed)
        m_changed = !sameKey(ValueID, nodeColumn(node, 1));
    ValueText = EditorValueText(nodeColumn(node, 0));
    ValueID = nodeColumn(node, 1);
    LongText = EditorValueText(nodeColumn(node, 2));
    // LoadList has emptied both fields, so they stay empty for a top node or a parent without a
    // key.
    if (const QModelIndex parent = node.parent(); parent.isValid() && !isNullKey(nodeColumn(parent, 1))) {
        ParentText = EditorValueText(nodeColumn(parent, 0));
        ParentID = nodeColumn(parent, 1);
    }
    // The extras are filled before closing: the owner reads them when the
    // drop-down closes.
    const int row = rowOf(node);
    for (int i = 0; i < ExtraValues.Count(); ++i)
        ExtraValues.SetValue(ExtraValues.GetKey(i), VarNull());
    for (const QString& field : std::as_const(m_extraFields))
        if (ExtraValues.HasKey(field))
            ExtraValues.SetValue(field, rowValue(row, field));
    btnClose->click();
}

void TListPopupForm::SearchText(const QString& text)
{
    if (text == m_search || !m_open)
        return;
    // The search runs on the field the rows are shown by: VAL, else OBJ_CAPTION, else the first
    // bound column.
    const QString field = m_rows->has(kVal) ? kVal : m_rows->has(kObjCaption) ? kObjCaption : m_field0;
    const QString upper = text.toUpper();
    for (const int r : std::as_const(m_visible)) {
        // The first match in query order wins, inside collapsed branches too. An empty text fits
        // any row, so deleting the last character returns to the first one.
        if (EditorValueText(rowValue(r, field)).toUpper().startsWith(upper)) {
            // The search changes only when a row begins with it: after "ab", a character that fits
            // no row beeps and leaves "ab".
            m_search = text;
            focusRow(r);
            // The delegate marks the typed part in each visible row that fits, so the whole
            // viewport is repainted and not just the focused row.
            trListVal->viewport()->update();
            return;
        }
    }
    beep();
}

void TListPopupForm::closePopup()
{
    // Hides only while it is a window of its own; placed inside another widget, it stays visible
    // there.
    if (isWindow())
        hide();
}

void TListPopupForm::trListValKeyDown(QKeyEvent* event)
{
    SearchListKeyDown(
        event, m_search, [this] { ChooseNode(trListVal->currentIndex()); }, [this] { closePopup(); },
        [this](const QString& text) { SearchText(text); });
}

void TListPopupForm::trListValMouseDown(QMouseEvent* event, bool doubleClick)
{
    // Left ignored unless a node is picked, so that the tree handles the press itself and moves
    // the focus.
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    // The filter runs before the tree sees the press, so currentIndex is still the node focused
    // before this click. Both indexes are taken at column 0, which lets a click in an extra column
    // match the focused row.
    const QModelIndex node = trListVal->indexAt(event->position().toPoint()).siblingAtColumn(0);
    if (!node.isValid())
        return;
    // A click on the focused node picks it; a click elsewhere only focuses,
    // unless it is a double click.
    if (doubleClick || node == trListVal->currentIndex().siblingAtColumn(0)) {
        ChooseNode(node);
        event->accept();
    }
}

void TListPopupForm::trListValFocusedNodeChanged(const QModelIndex& previous)
{
    m_previousFocus = previous;
}

// The new layout is queued because the filter sees the resize before the tree has handled it; by
// the time the queued call runs, the columns have their new widths.
bool TListPopupForm::eventFilter(QObject* watched, QEvent* event)
{
    // The rows take their heights again at a new width: a long text wraps
    // into more lines or fewer.
    if (watched == trListVal->viewport() && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->oldSize().width() != trListVal->viewport()->width())
        QMetaObject::invokeMethod(trListVal, &QTreeView::doItemsLayout, Qt::QueuedConnection);
    return RoutePopupListInput(
               trListVal, watched, event, [this](QKeyEvent* key) { trListValKeyDown(key); },
               [this](QMouseEvent* mouse, bool doubleClick) { trListValMouseDown(mouse, doubleClick); })
        || QFrame::eventFilter(watched, event);
}

} // namespace velmor
