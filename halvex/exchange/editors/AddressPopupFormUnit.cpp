/*
 * Shows a popup list of one address level, from regions down to streets, and hands the picked row
 * back to the caller. A Load method describes its level's statement and passes it to load(), which
 * reads the rows, fills the table and focuses the current entry by code or by name. Keys and
 * clicks arrive through the event filter and end in a search, a close or TakeChoice(), which
 * copies the focused row into the entry of the loaded level. Table rows and m_rows share their
 * indexes, so the table must stay unsorted. The caller loads first, then shows the popup, and
 * reads the entry once Chosen is true.
 */
#include "AddressPopupFormUnit.h"

#include "EditorValueText.h"
#include "ListPopupFormUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Puts each part on a line of its own; the line break separates the words, so the parts need no
// trailing space.
QString lines(std::initializer_list<const char*> parts)
{
    QStringList l;
    for (const char* p : parts)
        l.append(QString::fromUtf8(p));
    return l.join(u'\n');
}

// Null, empty and non-numeric values give 0, which the callers take as "no code"; real codes are
// therefore expected to be above 0.
qint64 codeOf(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? 0 : VarKeyText(v).trimmed().toLongLong();
}

} // namespace

// One level's statement: its columns 0 to 4 (empty: none) and parameters.
struct TAddressPopupForm::Query
{
    QString sql;
    // The position carries the meaning: 0 is the name, 1 the kind's name and 2 the code. For
    // streets 3 is the postal index and 4 the abbreviation; for the other levels 3 is the
    // abbreviation and 4 stays empty.
    QStringList columns;
    QList<QPair<QString, qint64>> params;
};

TAddressPopupForm::TAddressPopupForm(QWidget* owner, fb::Database& database)
    : QFrame(owner), m_db(database)
{
    setObjectName(QStringLiteral("TAddressPopupForm"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_emptyText = QStringLiteral("Нет данных");
    m_model = new QStandardItemModel(0, 5, this);
    grList = new QTableView(this);
    grList->setObjectName(QStringLiteral("grListDBTableView1"));
    grList->setModel(m_model);
    grList->horizontalHeader()->hide();
    grList->verticalHeader()->hide();
    grList->setShowGrid(false);
    grList->setSortingEnabled(false);
    grList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grList->setSelectionMode(QAbstractItemView::SingleSelection);
    grList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grList->horizontalHeader()->setSectionsMovable(false);
    grList->horizontalHeader()->setStretchLastSection(true);
    // The delegate gets a function and not a copy of the text, so it sees the current m_search
    // whenever it asks.
    grList->setItemDelegate(CreateSearchHighlightDelegate([this] { return m_search; }, grList));
    grList->installEventFilter(this);
    // Qt sends a table's mouse events to its viewport and the keys to the view itself, so both
    // need the filter.
    grList->viewport()->installEventFilter(this);
    // setModel() installs a new selection model, so this connection has to come after it.
    connect(grList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TAddressPopupForm::grListDBTableView1FocusedRecordChanged);
    layout->addWidget(grList);

    // The button is never seen. TakeChoice() clicks it to close the popup, and click() works on a
    // hidden button as long as it is enabled.
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &TAddressPopupForm::closePopup);

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(grList);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

TAddressPopupForm::~TAddressPopupForm()
{
    // Undoes the constructor's registration while grList still exists, since child widgets are
    // deleted later, in the base destructor. The settings form may be absent at either end.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grList);
}

// The form has a Qt parent besides the returned pointer, and a parent deletes its children. The
// pointer must therefore be destroyed or released before the owner goes.
std::unique_ptr<TAddressPopupForm> TAddressPopupForm::CreateForDatabase(QWidget* owner,
                                                                        fb::Database& database)
{
    return std::make_unique<TAddressPopupForm>(owner, database);
}

// Returns whether there are rows to show. The arguments identify the loaded list and include the
// current entry's code, so a changed code reads the list again and moves the focus. The name is
// not part of that comparison.
bool TAddressPopupForm::load(Level level, const QList<qint64>& arguments, const Query& query,
                             qint64 code, const QString& name)
{
    m_search.clear();
    // Without a connection nothing is read or refocused; the answer is about the rows already
    // held.
    if (!m_db.isConnected())
        return m_open && !m_rows.isEmpty();
    if (m_open && m_level == level && m_arguments == arguments)
        return !m_rows.isEmpty();

    m_level = level;
    m_arguments = arguments;
    // Stays false until the commit has succeeded, so that a failed read is not taken for a loaded
    // list by the next call with the same arguments.
    m_open = false;
    m_rows.clear();
    try {
        fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
        options.readOnly = true;
        fb::Transaction tr(m_db, options);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, query.sql);
        for (const auto& [param, value] : query.params)
            q.setParam(param, fb::Value(value));
        q.execute();
        while (q.next()) {
            QList<QVariant> row;
            for (const QString& column : query.columns) {
                if (column.isEmpty()) {
                    // An unused column still takes its place, so each row has five values and the
                    // fixed positions used later stay valid.
                    row.append(VarNull());
                    continue;
                }
                const fb::Field f = q.field(column);
                row.append(f.isNull() ? VarNull() : f.toVariant());
            }
            m_rows.append(row);
        }
        q.close();
        guard.commit();
        m_open = true;
    } catch (...) {
        // Rows read before the failure are dropped together with those in the table. The error is
        // shown here and not passed on; the caller sees just false, as for an empty list.
        m_rows.clear();
        m_open = false;
        m_model->removeRows(0, m_model->rowCount());
        os::showException(std::current_exception());
        return false;
    }

    m_model->removeRows(0, m_model->rowCount());
    for (const QList<QVariant>& row : std::as_const(m_rows)) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* item = new QStandardItem(EditorValueText(v));
            item->setEditable(false);
            items.append(item);
        }
        m_model->appendRow(items);
    }
    grList->setColumnWidth(0, 211);
    grList->setColumnWidth(1, 141);
    // The code and the remaining columns stay in the model but out of sight; TakeChoice() reads
    // them from m_rows.
    for (int c = 2; c < 5; ++c)
        grList->setColumnHidden(c, true);
    // No row focused, then the current entry.
    grList->setCurrentIndex({});
    // Reset after the focus is cleared, because clearing it can call the focus handler, which
    // writes m_previousRow itself.
    m_previousRow = -1;
    // A code decides alone: if no row has it, nothing is focused and the name is not tried.
    // Without a code the first row starting with the name is focused, and the name becomes the
    // search text, as if it had been typed.
    if (code > 0) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (codeOf(m_rows.at(r).at(2)) == code) {
                focusRow(r);
                break;
            }
    } else if (!name.isEmpty()) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (EditorValueText(m_rows.at(r).at(0)).startsWith(name, Qt::CaseInsensitive)) {
                focusRow(r);
                m_search = name;
                break;
            }
    }
    return !m_rows.isEmpty();
}

bool TAddressPopupForm::LoadRegions(qint64 region, const QString& name)
{
    Query q;
    // These literals are joined without line breaks, so the space at the end of a piece keeps two
    // words apart.
    q.sql = QStringLiteral(
        "SELECT KK.NAME,KA.NAME AS REGIONNAME,KK.REGION,KA.SHORTNAME FROM KLADR_KLADR KK INNER "
        "JOIN KLADR_ABBREV KA ON KA.AID=KK.ABBREVID AND KA.ALEVEL=KK.KLADRLEVEL WHERE "
        "KK.KLADRLEVEL=1");
    // Here the code column is REGION and not CODE: the region's own number is what the other
    // levels expect as their region argument.
    q.columns = {QStringLiteral("NAME"), QStringLiteral("REGIONNAME"), QStringLiteral("REGION"),
                 QStringLiteral("SHORTNAME"), QString()};
    return load(lvRegions, {region}, q, region, name);
}

bool TAddressPopupForm::LoadDistricts(qint64 region, qint64 district, const QString& name)
{
    Query q;
    q.sql =
        lines({"SELECT KK.NAME,KA.NAME AS DISTRICTNAME,KK.CODE,KA.SHORTNAME", "FROM KLADR_KLADR KK",
               "INNER JOIN KLADR_ABBREV KA", "ON KA.AID=KK.ABBREVID", "AND KA.ALEVEL=KK.KLADRLEVEL",
               "WHERE KK.REGION=:REGION", "AND KK.KLADRLEVEL=2", "ORDER BY KK.NAME"});
    q.columns = {QStringLiteral("NAME"), QStringLiteral("DISTRICTNAME"), QStringLiteral("CODE"),
                 QStringLiteral("SHORTNAME"), QString()};
    q.params = {{QStringLiteral("REGION"), region}};
    // The district is not a parameter of the statement; it only picks the row to focus and takes
    // part in the comparison of arguments.
    return load(lvDistricts, {region, district}, q, district, name);
}

// Towns are sought between the district's code and that code plus 999999, both ends excluded, and
// only codes divisible by 1000 count. For district 5000000 the code 5001000 passes, while 5001002
// becomes 5001000 after the division and multiplication and is left out.
bool TAddressPopupForm::LoadTowns(qint64 region, qint64 district, const QString& name, qint64 town)
{
    Query q;
    q.sql =
        lines({"SELECT KK.NAME,KA.NAME AS TOWNNAME,KK.CODE,KA.SHORTNAME", "FROM KLADR_KLADR KK",
               "INNER JOIN KLADR_ABBREV KA", "ON KA.AID=KK.ABBREVID AND KA.ALEVEL=KK.KLADRLEVEL",
               "WHERE KK.REGION=:REGION AND KK.KLADRLEVEL=3", "AND KK.CODE>:CODE_FROM",
               "AND KK.CODE<:CODE_TO", "AND (KK.CODE/1000)*1000=KK.CODE", "ORDER BY KK.NAME"});
    q.columns = {QStringLiteral("NAME"), QStringLiteral("TOWNNAME"), QStringLiteral("CODE"),
                 QStringLiteral("SHORTNAME"), QString()};
    q.params = {{QStringLiteral("REGION"), region},
                {QStringLiteral("CODE_FROM"), district},
                {QStringLiteral("CODE_TO"), district + 999999}};
    return load(lvTowns, {region, district, town}, q, town, name);
}

bool TAddressPopupForm::LoadSettlements(qint64 region, qint64 district, const QString& name,
                                        qint64 settlement, qint64 town)
{
    // A town narrows the search; without one the district's code is the base. The range covers the
    // 998 codes after the base: town 5001000 gives 5001001 to 5001998.
    const qint64 base = town > 0 ? town : district;
    Query q;
    q.sql = lines({"SELECT KK.NAME,KA.NAME AS SETTLEMENTNAME,KK.CODE,KA.SHORTNAME",
                   "FROM KLADR_KLADR KK", "INNER JOIN KLADR_ABBREV KA",
                   "ON KA.AID=KK.ABBREVID AND KA.ALEVEL=KK.KLADRLEVEL",
                   "WHERE KK.REGION=:REGION AND KK.KLADRLEVEL=4", "AND KK.CODE>:CODE_FROM",
                   "AND KK.CODE<:CODE_TO", "ORDER BY KK.NAME"});
    q.columns = {QStringLiteral("NAME"), QStringLiteral("SETTLEMENTNAME"), QStringLiteral("CODE"),
                 QStringLiteral("SHORTNAME"), QString()};
    q.params = {{QStringLiteral("REGION"), region},
                {QStringLiteral("CODE_FROM"), base},
                {QStringLiteral("CODE_TO"), base + 999}};
    return load(lvSettlements, {region, district, settlement, town}, q, settlement, name);
}

bool TAddressPopupForm::LoadStreets(qint64 region, qint64 town, const QString& name, qint64 street,
                                    qint64 settlement)
{
    Query q;
    q.sql =
        lines({"SELECT KS.CODE,KS.NAME,STREETCODE,KA.NAME AS STREETNAME,KA.SHORTNAME,KLADRINDEX",
               "FROM KLADR_STREET KS", "INNER JOIN KLADR_ABBREV KA",
               "ON (KS.ABBREVID = KA.AID) AND (KA.ALEVEL = 5)",
               "WHERE REGION = :REGION AND CODE = :CODE", "ORDER BY KS.NAME"});
    // Fields are fetched by name, so this order may differ from the SELECT's. It puts the postal
    // index before the abbreviation, which TakeChoice() relies on for streets.
    q.columns = {QStringLiteral("NAME"), QStringLiteral("STREETNAME"), QStringLiteral("STREETCODE"),
                 QStringLiteral("KLADRINDEX"), QStringLiteral("SHORTNAME")};
    // Streets belong to exactly one code, and the settlement goes before the town when both are
    // given.
    q.params = {{QStringLiteral("REGION"), region},
                {QStringLiteral("CODE"), settlement > 0 ? settlement : town}};
    return load(lvStreets, {region, town, street, settlement}, q, street, name);
}

QString TAddressPopupForm::RowName(int row) const
{
    // The -1 that FocusedRow() gives for no focus is accepted and yields an empty name.
    return row >= 0 && row < m_rows.size() ? EditorValueText(m_rows.at(row).at(0)) : QString();
}

int TAddressPopupForm::FocusedRow() const
{
    const QModelIndex current = grList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TAddressPopupForm::focusRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    grList->setCurrentIndex(index);
    grList->scrollTo(index);
}

void TAddressPopupForm::TakeChoice()
{
    TAddressEntry* entry = nullptr;
    switch (m_level) {
    case lvRegions:
        entry = &Region;
        break;
    case lvDistricts:
        entry = &District;
        break;
    case lvTowns:
        entry = &Town;
        break;
    case lvSettlements:
        entry = &Settlement;
        break;
    case lvStreets:
        entry = &Street;
        break;
    case lvNothing:
        break;
    }
    if (entry) {
        const int row = FocusedRow();
        *entry = {};
        if (!m_rows.isEmpty() && row >= 0) {
            const QList<QVariant>& r = m_rows.at(row);
            entry->Name = EditorValueText(r.at(0));
            entry->KindName = EditorValueText(r.at(1));
            entry->Code = codeOf(r.at(2));
            if (m_level == lvStreets) {
                entry->PostIndex = EditorValueText(r.at(3));
                entry->Abbreviation = EditorValueText(r.at(4));
            } else {
                entry->Abbreviation = EditorValueText(r.at(3));
            }
        }
    }
    // Set before the click, because click() closes the popup before it returns. Only with no level
    // loaded does this stay false.
    Chosen = entry != nullptr;
    btnClose->click();
}

// Moves to the first row starting with the text, ignoring case. When none does, it beeps and keeps
// the previous search text: with "Мос" found and "Мосх" not, the search stays at "Мос" and the
// focus does not move.
void TAddressPopupForm::SearchText(const QString& text)
{
    if (text == m_search || !m_open)
        return;
    for (int r = 0; r < m_rows.size(); ++r) {
        if (EditorValueText(m_rows.at(r).at(0)).startsWith(text, Qt::CaseInsensitive)) {
            m_search = text;
            focusRow(r);
            return;
        }
    }
    ListPopupBeep();
}

// The popup is hidden, not destroyed, so the chosen entry and the loaded rows remain for the
// caller and the next load. Embedded in another widget it is not a window and stays visible.
void TAddressPopupForm::closePopup()
{
    if (isWindow())
        hide();
}

void TAddressPopupForm::FormShow()
{
    // Cleared at each showing, so a popup dismissed without a choice does not report the previous
    // one.
    Chosen = false;
}

void TAddressPopupForm::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    FormShow();
}

void TAddressPopupForm::grListDBTableView1FocusedRecordChanged(const QModelIndex&,
                                                               const QModelIndex& previous)
{
    m_previousRow = previous.isValid() ? previous.row() : -1;
}

void TAddressPopupForm::grListDBTableView1KeyDown(QKeyEvent* event)
{
    // The key handling is shared with other lists; this form supplies the search text and what to
    // do on taking, closing and searching.
    SearchListKeyDown(
        event, m_search, [this] { TakeChoice(); }, [this] { closePopup(); },
        [this](const QString& text) { SearchText(text); });
}

void TAddressPopupForm::grListDBTableView1CellClick(QMouseEvent* event, bool doubleClick)
{
    // The event starts as ignored and is accepted only when the click took a row.
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = grList->indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // A click on the row already focused takes it; a click elsewhere only
    // focuses, unless it is a double click.
    if (doubleClick || index.row() == FocusedRow()) {
        // TakeChoice() reads the focused row, so a double click elsewhere has to move the focus
        // there first.
        if (index.row() != FocusedRow())
            focusRow(index.row());
        TakeChoice();
        event->accept();
    }
}

bool TAddressPopupForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the table handles the event, so a click is compared with the row
    // focused before it. Were the table first, it would already have moved the focus and a single
    // click would take any row.
    return RoutePopupListInput(
               grList, watched, event, [this](QKeyEvent* key) { grListDBTableView1KeyDown(key); },
               [this](QMouseEvent* mouse, bool doubleClick) {
                   grListDBTableView1CellClick(mouse, doubleClick);
               }) ||
           QFrame::eventFilter(watched, event);
}

} // namespace velmor
