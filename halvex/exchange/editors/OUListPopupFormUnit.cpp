/*
 * Shows institutions in a tree and hands the picked one to the owner through public result fields.
 * InitPopup stores the record and the current short name, then LoadList reads, sorts and displays
 * the rows or keeps those already loaded, and marks the current institution. Mouse and key input
 * reaches ChooseNode through the event filter; it fills the result fields and closes the popup.
 * Row i of the model is entry i of m_rows, and the methods rely on that match to get from a node
 * to its data. The free functions at the top hold the rules for filter, order, wording and width,
 * and touch no widget.
 */
#include "OUListPopupFormUnit.h"

#include "EditorValueText.h"
#include "ListPopupFormUnit.h"
#include "PopupEdit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

constexpr int kMinWidth = 320;
constexpr int kScreenMargin = 60;

bool sameKey(const QVariant& a, const QVariant& b)
{
    // Two missing keys count as equal, so a popup opened twice without a LISTVAL_ID keeps its
    // rows. A missing key never equals a present one.
    if (VarIsNullOrEmpty(a) || VarIsNullOrEmpty(b))
        return VarIsNullOrEmpty(a) && VarIsNullOrEmpty(b);
    return VarKeyText(a) == VarKeyText(b);
}

// An integer key however it is held (42, 42.0, "42"); 0 for Null or
// anything else.
qint64 intOf(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return 0;
    // Text that is no integer also gives 0, since toLongLong returns 0 on failure. The switches
    // below have no case for 0, so it lands in their default branch.
    return VarKeyText(v).trimmed().toLongLong();
}

QVariant listvalIdOf(const TAssociativeArray& record)
{
    const QString key = QStringLiteral("LISTVAL_ID");
    return record.HasKey(key) ? record.GetValue(key) : VarNull();
}

} // namespace

TOUDistrictFilter OUListDistrictFilter(const QVariant& listvalId)
{
    switch (intOf(listvalId)) {
    case 813:
    case 814:
    case 904:
    case 905:
        return TOUDistrictFilter::CityDistricts;
    case 3143:
    case 3144:
        return TOUDistrictFilter::RegionDistricts;
    default:
        return TOUDistrictFilter::All;
    }
}

// In SQL a comparison with NULL is not true, so institutions with a NULL or zero DISTRICTID appear
// only under All. The server's ORDER BY is by text; readRows sorts again by OUNumberLess.
QString OUListStatement(TOUDistrictFilter filter)
{
    QString sql = QStringLiteral(
        "SELECT SCHOOLNO, SCHOOLID, FULLNAME, SHORTNAME, NULL as PARENTID, NEWTYPEID, "
        "PROPERTYFORMID as OPFR, DISTRICTID FROM SCHOOL\n");
    switch (filter) {
    case TOUDistrictFilter::CityDistricts:
        return sql + QStringLiteral(" WHERE DISTRICTID < 0 ORDER BY SCHOOLNO");
    case TOUDistrictFilter::RegionDistricts:
        return sql + QStringLiteral(" WHERE DISTRICTID > 0 ORDER BY SCHOOLNO");
    case TOUDistrictFilter::All:
        break;
    }
    return sql + QStringLiteral(" ORDER BY SCHOOLNO");
}

// Compares in steps: empty last, numbered before unnumbered, then the number, then the rest. It
// has to stay a strict weak ordering because std::stable_sort uses it; two empty texts, for
// instance, are equivalent and yield false both ways.
bool OUNumberLess(const QString& a, const QString& b)
{
    // The leading digits' value (leading zeros dropped) and the rest.
    struct Key
    {
        bool empty = true;
        bool numbered = false;
        QString digits;
        QString rest;
    };
    const auto keyOf = [](const QString& text) {
        Key k;
        const QString t = text.trimmed();
        k.empty = t.isEmpty();
        qsizetype n = 0;
        // Takes ASCII digits only; isDigit alone would also accept digits of other scripts, which
        // would break the character comparison below.
        while (n < t.size() && t[n].isDigit() && t[n].unicode() < 128)
            ++n;
        k.numbered = n > 0;
        k.digits = t.left(n);
        // 007 becomes 7, while 000 keeps one zero and still counts as a number.
        while (k.digits.size() > 1 && k.digits.front() == u'0')
            k.digits.remove(0, 1);
        k.rest = t.mid(n);
        return k;
    };
    const Key ka = keyOf(a), kb = keyOf(b);
    if (ka.empty != kb.empty)
        return kb.empty;
    if (ka.numbered != kb.numbered)
        return ka.numbered;
    // Without leading zeros the longer digit string is the larger number, so 3 comes before 12 by
    // length, and 12 before 15 by the character comparison that follows. Nothing is converted to
    // an integer, so a very long number cannot overflow.
    if (ka.digits.size() != kb.digits.size())
        return ka.digits.size() < kb.digits.size();
    if (const int c = ka.digits.compare(kb.digits); c != 0)
        return c < 0;
    // An empty rest sorts first, which puts the bare number ahead of the lettered one. Rests that
    // differ only in case are equivalent and keep the order the server gave them.
    return QString::compare(ka.rest, kb.rest, Qt::CaseInsensitive) < 0;
}

QString OUOwnershipText(const QVariant& opfr, bool foundAtLoading)
{
    const QString regional = QStringLiteral("Бюджетное учреждение регионального уровня");
    switch (intOf(opfr)) {
    case 6:
        return regional;
    case 7:
        return QStringLiteral("Бюджетное учреждение федерального уровня");
    case 1734:
        return QStringLiteral("Частное учреждение");
    default:
        // A Null form arrives here as 0. The same form can therefore read differently after
        // loading and after a pick.
        return foundAtLoading ? regional : QStringLiteral("Не указано");
    }
}

int OUListPopupWidth(int currentWidth, int widestName, int screenWidth)
{
    // The screen limit is applied last and wins over the minimum: with a current width of 320, a
    // widest name of 500 and a screen of 1920 the result is 500, but on a screen of 360 it is 300.
    const int width = std::max({currentWidth, widestName, kMinWidth});
    return std::min(width, screenWidth - kScreenMargin);
}

TOUListPopupForm::TOUListPopupForm(QWidget* owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("TOUListPopupForm"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    // Qt delivers the resize event of a hidden widget before it is shown, so resizeEvent first
    // runs when m_grip already exists.
    resize(kMinWidth, 230);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_model = new QStandardItemModel(this);
    trListVal = new QTreeView(this);
    trListVal->setObjectName(QStringLiteral("trListVal"));
    trListVal->setModel(m_model);
    trListVal->setFrameShape(QFrame::NoFrame);
    trListVal->setRootIsDecorated(false);
    trListVal->setItemsExpandable(false);
    trListVal->setUniformRowHeights(false);
    trListVal->setWordWrap(true);
    // Sorting in the view would break the match between model rows and m_rows.
    trListVal->setSortingEnabled(false);
    trListVal->setAllColumnsShowFocus(true);
    trListVal->setSelectionBehavior(QAbstractItemView::SelectRows);
    trListVal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trListVal->header()->setSectionsMovable(false);
    trListVal->header()->setStretchLastSection(true);
    trListVal->installEventFilter(this);
    trListVal->viewport()->installEventFilter(this);
    // Must follow setModel, which gives the view its selection model. rebuildModel refills the
    // same model, so this connection lasts.
    connect(trListVal->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TOUListPopupForm::trListValFocusedNodeChanged);
    layout->addWidget(trListVal);

    // The drop-down is sizeable.
    m_grip = new QSizeGrip(this);

    // Never shown; it serves as the one closing path, which ChooseNode triggers with click(). The
    // popup hides only while it is a window of its own, not when it is embedded in another widget.
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (isWindow())
            hide();
    });

    clearResult();
    rebuildModel();

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(trListVal);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

TOUListPopupForm::~TOUListPopupForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(trListVal);
}

bool TOUListPopupForm::IsDatabaseConnected()
{
    return VelmorDMConnector && VelmorDMConnector->dbBin.isConnected();
}

void TOUListPopupForm::InitPopup(const QString& shortName, const TAssociativeArray* record,
                                 PopupEdit* edit, const QVariant& value)
{
    const QVariant listvalId = record ? listvalIdOf(*record) : VarNull();
    // Compared before m_record is overwritten, since the old record tells which LISTVAL_ID the
    // present rows were read for. After a failed load m_open is false, so the next opening reads
    // again.
    const bool keep = m_open && sameKey(listvalIdOf(m_record), listvalId);
    if (record)
        m_record.Assign(record);
    else
        m_record.Clear();
    m_value = value;
    m_current = shortName;
    // Loads before measuring, because the height below uses RowCount and FitWidth goes through the
    // full names.
    LoadList(keep);

    if (!edit)
        return;
    const QFontMetrics fm(edit->font());
    m_popupHeight = ListPopupHeight(0, fm.boundingRect(QStringLiteral("W")).height(), RowCount(),
                                    m_open, true, trListVal->header()->sizeHint().height());
    FitWidth();
    // The edit's width is applied after FitWidth, so the drop-down is at least as wide as its edit
    // even where that exceeds the screen limit.
    const int width = std::max(this->width(), edit->width());
    resize(width, m_popupHeight);
    edit->AttachSizedPopup(this, QSize(width, m_popupHeight));
}

// Fills a local list and hands it over only after the commit and the sort. A failure on the way
// leaves m_open false, as LoadList set it, and the exception goes to LoadList, which shows it.
void TOUListPopupForm::readRows()
{
    if (!IsDatabaseConnected())
        throw os::Exception(QStringLiteral("Нет соединения с базой данных."));
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    // The query is declared after the transaction and its guard, so when an exception unwinds it
    // is destroyed before them.
    fb::Transaction tr(VelmorDMConnector->dbBin, options);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, OUListStatement(OUListDistrictFilter(listvalIdOf(m_record))));
    q.execute();
    auto value = [&q](const QString& name) {
        const fb::Field f = q.field(name);
        return f.isNull() ? VarNull() : f.toVariant();
    };
    // Empty texts read as Null.
    auto text = [&q](const QString& name) {
        const fb::Field f = q.field(name);
        if (f.isNull())
            return VarNull();
        const QString s = f.toString();
        return s.isEmpty() ? VarNull() : QVariant(s);
    };
    QList<Row> rows;
    while (q.next()) {
        Row r;
        r.SchoolNo = text(QStringLiteral("SCHOOLNO"));
        r.SchoolId = value(QStringLiteral("SCHOOLID"));
        r.FullName = text(QStringLiteral("FULLNAME"));
        r.ShortName = text(QStringLiteral("SHORTNAME"));
        r.NewTypeId = value(QStringLiteral("NEWTYPEID"));
        r.Opfr = value(QStringLiteral("OPFR"));
        r.DistrictId = value(QStringLiteral("DISTRICTID"));
        rows.append(r);
    }
    q.close();
    guard.commit();
    // SCHOOLNO is text, which the server orders as text (12, 15, 3).
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return OUNumberLess(EditorValueText(a.SchoolNo), EditorValueText(b.SchoolNo));
    });
    m_rows = std::move(rows);
    m_open = true;
}

void TOUListPopupForm::rebuildModel()
{
    // clear() also drops the columns and header labels, so the column count, labels, hidden
    // columns and widths are set anew on each rebuild.
    m_model->clear();
    m_model->setColumnCount(colDistrictId + 1);
    m_model->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Номер ОУ"), QStringLiteral("Краткое наименование ОУ"),
         QStringLiteral("Полное наименование ОУ"), QString(), QString(), QString()});
    for (const Row& r : std::as_const(m_rows)) {
        QList<QStandardItem*> items;
        // The order here must follow the Column enum, not the member order of Row; hiding and
        // lookups address cells by those column numbers.
        for (const QVariant& v :
             {r.SchoolId, r.SchoolNo, r.ShortName, r.FullName, r.NewTypeId, r.Opfr, r.DistrictId}) {
            auto* item = new QStandardItem(VarIsNullOrEmpty(v) ? QString() : VarKeyText(v));
            item->setEditable(false);
            items.append(item);
        }
        m_model->appendRow(items);
    }
    for (const int c : {colSchoolId, colNewTypeId, colOpfr, colDistrictId})
        trListVal->setColumnHidden(c, true);
    trListVal->setColumnWidth(colSchoolNo, 94);
    trListVal->setColumnWidth(colShortName, 269);
    trListVal->setColumnWidth(colFullName, 261);
    if (m_model->rowCount() > 0)
        trListVal->setCurrentIndex(m_model->index(0, colSchoolNo));
}

void TOUListPopupForm::clearResult()
{
    ShortName.clear();
    FullName.clear();
    KindID = VarNull();
    OwnershipID = VarNull();
    DistrictID = VarNull();
    OwnershipText.clear();
}

// Copies one row into the public result fields. The row must be a valid index of m_rows; callers
// check it first.
void TOUListPopupForm::takeRow(int row, bool foundAtLoading)
{
    const Row& r = m_rows.at(row);
    ShortName = EditorValueText(r.ShortName);
    FullName = EditorValueText(r.FullName);
    KindID = r.NewTypeId;
    OwnershipID = r.Opfr;
    DistrictID = r.DistrictId;
    OwnershipText = OUOwnershipText(r.Opfr, foundAtLoading);
}

// Ends in one of three ways: the current institution found, the first row standing in for it, or
// an empty result when there are no rows or the read failed.
void TOUListPopupForm::LoadList(bool keep)
{
    // A pick from an earlier opening must not count for this one, so IsValueChosen stays false
    // until ChooseNode runs again.
    m_chosen = false;
    if (!keep) {
        m_open = false;
        m_rows.clear();
        try {
            readRows();
        } catch (...) {
            // Leaves a closed, empty list and a cleared result before the message appears, so
            // nothing of the previous institution remains. The exception stops here, and InitPopup
            // goes on to size the popup with no rows.
            m_rows.clear();
            m_open = false;
            rebuildModel();
            clearResult();
            os::showException(std::current_exception());
            return;
        }
        rebuildModel();
    }
    // Reached with a closed list only when the caller asked to keep rows that were never loaded; a
    // successful read has set m_open.
    if (!m_open) {
        clearResult();
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        // The match is exact and case-sensitive, and the first of several equal names in list
        // order wins. Rows without a short name are skipped, so an empty current name finds
        // nothing.
        if (!VarIsNullOrEmpty(m_rows.at(i).ShortName) &&
            m_rows.at(i).ShortName.toString() == m_current) {
            const QModelIndex node = m_model->index(i, colSchoolNo);
            trListVal->setCurrentIndex(node);
            trListVal->scrollTo(node);
            takeRow(i, true);
            return;
        }
    }
    // Not in the list: the first institution stands in, and that counts
    // as a change.
    m_changed = true;
    if (m_rows.isEmpty()) {
        clearResult();
        return;
    }
    trListVal->setCurrentIndex(m_model->index(0, colSchoolNo));
    takeRow(0, false);
}

int TOUListPopupForm::screenWidth() const
{
    if (m_screenWidth)
        return m_screenWidth();
    const QWidget* owner = parentWidget() ? parentWidget() : this;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // Without a screen this gives 320 + 60 = 380, from which OUListPopupWidth takes the margin off
    // again and arrives at the minimum of 320.
    return screen ? screen->availableGeometry().width() : kMinWidth + kScreenMargin;
}

void TOUListPopupForm::FitWidth()
{
    const QFontMetrics fm(trListVal->font());
    int widest = 0;
    for (const Row& r : std::as_const(m_rows))
        widest = std::max(widest, fm.horizontalAdvance(EditorValueText(r.FullName)));
    // The present width goes into the maximum, so shorter names do not shrink a popup that was
    // widened before; only the screen limit can.
    resize(OUListPopupWidth(width(), widest, screenWidth()), height());
}

bool TOUListPopupForm::IsListEmpty() const
{
    return !m_open || m_rows.isEmpty();
}

QString TOUListPopupForm::GetListValText() const
{
    if (VarIsNullOrEmpty(KindID) || !VelmorDMConnector)
        return {};
    fb::Query& q = VelmorDMConnector->qrBase;
    fb::Transaction& tr = q.transaction();
    // qrBase is shared through the connector, so a transaction still active on it is committed
    // before this lookup. Callers must not have uncommitted work there that they may want to roll
    // back.
    if (tr.isActive())
        tr.commit();
    fb::TransactionGuard guard(tr);
    q.setSql(QStringLiteral("SELECT VAL FROM LISTVALS WHERE LISTVAL_ID=:LISTVAL_ID"));
    q.setParam(QStringLiteral("LISTVAL_ID"), fb::Value::fromVariant(KindID));
    q.execute();
    QString text;
    if (q.next() && !q.field(0).isNull())
        text = q.field(0).toString();
    q.close();
    guard.commit();
    return text;
}

QModelIndex TOUListPopupForm::NodeOfShortName(const QString& shortName) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (EditorValueText(m_rows.at(i).ShortName) == shortName)
            return m_model->index(i, colSchoolNo);
    return {};
}

// A node that is invalid or beyond the rows is ignored and the popup stays open. Picking the
// institution that was already current closes the popup but does not by itself mark a change.
void TOUListPopupForm::ChooseNode(const QModelIndex& node)
{
    const int row = node.isValid() ? node.row() : -1;
    if (row < 0 || row >= m_rows.size())
        return;
    m_chosen = true;
    if (!m_changed)
        m_changed = m_current != EditorValueText(m_rows.at(row).ShortName);
    takeRow(row, false);
    // Comes last because click() runs the closing handler at once, and whoever reacts to the
    // closing needs the flags and result fields already filled. A hidden button still responds to
    // click().
    btnClose->click();
}

void TOUListPopupForm::trListValFocusedNodeChanged(const QModelIndex& current,
                                                   const QModelIndex& previous)
{
    m_previousFocus = previous;
    // The focused cell stays in the number column: typing searches there
    // (the view's keyboard search looks in the current cell's column).
    if (current.isValid() && current.column() != colSchoolNo)
        trListVal->selectionModel()->setCurrentIndex(current.siblingAtColumn(colSchoolNo),
                                                     QItemSelectionModel::NoUpdate);
}

void TOUListPopupForm::trListValKeyDown(QKeyEvent* event)
{
    // The event starts as ignored, and only Return, Enter and Escape mark it accepted. Other keys,
    // such as letters for the keyboard search, stay unaccepted.
    event->ignore();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChooseNode(trListVal->currentIndex());
        event->accept();
        return;
    case Qt::Key_Escape:
        if (isWindow())
            hide();
        event->accept();
        return;
    default:
        break;
    }
}

void TOUListPopupForm::trListValMouseDown(QMouseEvent* event, bool doubleClick)
{
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex node = trListVal->indexAt(event->position().toPoint());
    if (!node.isValid())
        return;
    // A click on the focused row picks it; a click elsewhere only focuses,
    // unless it is a double click.
    const QModelIndex focused = trListVal->currentIndex();
    if (doubleClick || (focused.isValid() && focused.row() == node.row())) {
        ChooseNode(node);
        event->accept();
    }
}

bool TOUListPopupForm::eventFilter(QObject* watched, QEvent* event)
{
    return RoutePopupListInput(
               trListVal, watched, event, [this](QKeyEvent* key) { trListValKeyDown(key); },
               [this](QMouseEvent* mouse, bool doubleClick) {
                   trListValMouseDown(mouse, doubleClick);
               }) ||
           QFrame::eventFilter(watched, event);
}

void TOUListPopupForm::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The grip is in no layout, so it is placed by hand in the bottom right corner and raised
    // above the tree, which fills the whole frame.
    const QSize grip = m_grip->sizeHint();
    m_grip->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(),
                        grip.height());
    m_grip->raise();
}

} // namespace velmor
