/*
 * Runs a two-list dialog that links objects to the focused object and unlinks them, storing each
 * press of a move button in one database transaction. Loading fills the right list from the type's
 * own query, reads the extra columns of existing links, then fills the left list from the server.
 * A move walks the chosen rows, runs a link or unlink step for each, and carries a row across only
 * when the step returned true. An exception rolls the whole press back and reloads both lists.
 * Loading and moving share one transaction of the connector, so a load must not begin in the
 * middle of a move.
 */
#include "SelectObjectFormUnit.h"

#include "RecordTableModel.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");
const QString kObjCaption = QStringLiteral("OBJ_CAPTION");
const QString kTypeId = QStringLiteral("TYPE_ID");
const QString kParentId = QStringLiteral("PARENT_ID");
const QString kLevelId = QStringLiteral("LEVEL_ID");
const QString kIsSelect = QStringLiteral("IS_SELECT");
const QString kRunSql = QStringLiteral("RUN_SQL");

constexpr int kModalClosed = 2;

QVariant keyOrNull(const TAssociativeArray& record, const QString& key)
{
    // An absent key reads as null, so a record that lacks some of the keys can be copied without a
    // check at each call.
    return record.HasKey(key) ? record.GetValue(key) : VarNull();
}

QString numbered(const QString& key, int n)
{
    // OBJ_CAPTION with 2 gives OBJ_CAPTION2. The same names serve as query columns, record keys
    // and grid column keys, so all three must be built here.
    return key + QString::number(n);
}

// A type id as the text of an integer: the server's TYPE_IDS and the map of
// the extra columns know the ids by it, whatever numeric type a query gave.
QString integerText(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return {};
    if (VarIsInteger(v))
        return QString::number(v.toLongLong());
    // A double 12.0 becomes "12", the same key that the integer 12 gives; a fraction is rounded to
    // the nearest whole number.
    if (VarIsNumber(v))
        return QString::number(qRound64(v.toDouble()));
    // Text such as " 012 " also ends as "12". Text that is no integer keeps its ordinary key text
    // instead of being lost.
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : VarKeyText(v);
}

int focusedRow(const QTableView& view)
{
    const QModelIndex current = view.currentIndex();
    return current.isValid() ? current.row() : -1;
}

void setParamIfPresent(fb::Query& q, const QString& name, const QVariant& value)
{
    // The type's own query may name only some of the parameters; one it does not use is skipped.
    if (q.paramIndex(name) >= 0)
        q.setParam(name, fb::Value::fromVariant(value));
}

} // namespace

std::unique_ptr<TSelectObjectsForm> TSelectObjectsForm::CreateForType(QWidget* owner,
                                                                      const TAssociativeArray& typeRecord,
                                                                      TChildDM& dm)
{
    // When the load throws, the form is destroyed here and the exception goes on to the caller,
    // who never gets a half-filled window.
    auto form = std::make_unique<TSelectObjectsForm>(owner, typeRecord, dm);
    form->LoadLists();
    return form;
}

TSelectObjectsForm::TSelectObjectsForm(QWidget* owner, const TAssociativeArray& typeRecord, TChildDM& dm)
    : QDialog(owner), m_dm(dm)
{
    m_type.AddFrom(&typeRecord);
    buildControls();
    // The skin and the cell hints come after the controls are built, since they are applied to the
    // finished dialog; without a settings form both are left out.
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    setWindowTitle(VarKeyText(keyOrNull(m_type, QStringLiteral("TYPE_CAPTION"))));
}

TSelectObjectsForm::~TSelectObjectsForm()
{
    // The models are children of the dialog and are destroyed by its base class, so they still
    // exist here and the lists can be emptied through them.
    m_source->Clear();
    m_dest->Clear();
}

void TSelectObjectsForm::buildControls()
{
    setObjectName(QStringLiteral("SelectObjectsForm"));
    resize(640, 420);

    // Creates the model and its grid together and hands the model back through the reference, so
    // m_dest and m_source are set only once this has run. No sorting proxy stands between the two:
    // a row number in the view is the record number in the model, and the focus and move code rely
    // on that.
    const auto makeGrid = [this](const QString& name, TRecordTableModel*& model) {
        model = new TRecordTableModel(this);
        model->SetColumns({{kObjCaption, QString()}});
        auto* grid = new QTableView(this);
        grid->setObjectName(name);
        grid->setModel(model);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setShowGrid(false);
        grid->setSortingEnabled(false);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        return grid;
    };
    grDest = makeGrid(QStringLiteral("grDest"), m_dest);
    grSource = makeGrid(QStringLiteral("grSource"), m_source);
    lblDest = new QLabel(QStringLiteral("Добавленные:"), this);
    lblSource = new QLabel(QStringLiteral("Могут быть добавлены:"), this);

    const auto makeButton = [this](const QString& name, QStyle::StandardPixmap picture) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setIcon(style()->standardIcon(picture));
        // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press
        // one and move rows.
        button->setAutoDefault(false);
        return button;
    };
    btnMoveLeft = makeButton(QStringLiteral("btnMoveLeft"), QStyle::SP_ArrowLeft);
    btnMoveAllLeft = makeButton(QStringLiteral("btnMoveAllLeft"), QStyle::SP_MediaSeekBackward);
    btnMoveRight = makeButton(QStringLiteral("btnMoveRight"), QStyle::SP_ArrowRight);
    btnMoveAllRight = makeButton(QStringLiteral("btnMoveAllRight"), QStyle::SP_MediaSeekForward);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(lblDest);
    left->addWidget(grDest, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {btnMoveLeft, btnMoveAllLeft, btnMoveRight, btnMoveAllRight})
        middle->addWidget(b);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(lblSource);
    right->addWidget(grSource, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(lists, 1);
    main->addLayout(bottom);

    connect(btnMoveLeft, &QPushButton::clicked, this, [this] { btnMoveLeftClick(); });
    connect(btnMoveAllLeft, &QPushButton::clicked, this, [this] { btnMoveAllLeftClick(); });
    connect(btnMoveRight, &QPushButton::clicked, this, [this] { btnMoveRightClick(); });
    connect(btnMoveAllRight, &QPushButton::clicked, this, [this] { btnMoveAllRightClick(); });
    connect(grSource, &QAbstractItemView::doubleClicked, this, [this] { grSourceTableView1CellDblClick(); });
    connect(grDest, &QAbstractItemView::doubleClicked, this, [this] { grDestTableView1CellDblClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int TSelectObjectsForm::ShowModal()
{
    os::execModal(*this);
    // The result is the same however the dialog was closed: the moves were already stored by their
    // own presses, so there is nothing to accept or cancel.
    return kModalClosed;
}

// ---- loading ----

void TSelectObjectsForm::clearLists()
{
    // Brings both lists back to a single caption column with hidden headers. The extra columns
    // must go too, because a reload adds them again and would otherwise double them.
    for (TRecordTableModel* model : {m_source, m_dest}) {
        model->Clear();
        model->SetColumns({{kObjCaption, QString()}});
    }
    for (QTableView* grid : {grSource, grDest})
        grid->horizontalHeader()->hide();
    // The text starts with its separator and each type adds its id and another one: types 12 and
    // 15 give "~12~15~".
    m_typeIds = QStringLiteral("~");
    m_extraTypes.Clear();
}

void TSelectObjectsForm::addExtraColumn(int n, const QString& caption)
{
    // Both lists get the column under the same key, so a record moved across shows its extra
    // captions without being converted.
    for (TRecordTableModel* model : {m_source, m_dest})
        model->AddColumn({numbered(kObjCaption, n), caption});
}

void TSelectObjectsForm::LoadLists()
{
    TVelmorDMConnector& connector = m_dm.Connector();
    try {
        loadLists();
    } catch (...) {
        // The query and transaction belong to the connector and outlive this form, so a failed
        // load closes them before passing the error on. The rollback is the quiet one, to keep the
        // original error as the one reported.
        connector.qrBaseDS.close();
        if (connector.trBase.isActive())
            connector.trBase.rollbackQuietly();
        throw;
    }
}

void TSelectObjectsForm::loadLists()
{
    const QString runSql = VarKeyText(keyOrNull(m_type, kRunSql));
    // A type without a query has nothing to offer: the lists and the shared transaction are left
    // untouched.
    if (runSql.trimmed().isEmpty())
        return;
    TVelmorDMConnector& connector = m_dm.Connector();
    fb::Transaction& tr = connector.trBase;
    fb::Query& ds = connector.qrBaseDS;
    const QVariant objId = m_dm.FocusedObjID;
    const QVariant typeId = keyOrNull(m_type, kTypeId);
    const QVariant isSelect = keyOrNull(m_type, kIsSelect);

    // The objects that may be linked: the type's own query, as it stands.
    ds.close();
    // Work still uncommitted in the shared transaction is dropped here, which is why a reload
    // after a failed press comes only after that press was rolled back.
    if (tr.isActive())
        tr.rollback();
    tr.start();
    ds.setSql(runSql);
    ds.prepare();
    setParamIfPresent(ds, kObjId, objId);
    setParamIfPresent(ds, kLevelId, m_dm.LevelID);
    ds.execute();
    const bool hasTypeId = ds.columnIndex(kTypeId) >= 0;
    const bool hasObjId = ds.columnIndex(kObjId) >= 0;
    const int columns = ds.columnCount();
    int lastExtra = 1; // extra columns are numbered from 2
    // Counting stops at the first gap: with TYPE_ID2 and TYPE_ID3 present and no TYPE_ID4,
    // lastExtra ends at 3.
    while (ds.columnIndex(numbered(kTypeId, lastExtra + 1)) >= 0)
        ++lastExtra;
    TAssociativeArrayList rows;
    QVariantList firstColumn, secondColumn;
    while (ds.next()) {
        RowToRecord(ds, *rows.Add());
        // The first two values are kept by position as well, for a query that has no OBJ_ID
        // column: they then serve as the id and the caption. A missing column gives null.
        firstColumn.append(columns > 0 ? ValueToVariant(ds.value(0), ds.column(0)) : VarNull());
        secondColumn.append(columns > 1 ? ValueToVariant(ds.value(1), ds.column(1)) : VarNull());
    }
    ds.close();

    // The focus is noted before the lists are cleared, because resetting a model drops the view's
    // current index.
    const int sourceFocus = focusedRow(*grSource);
    const int destFocus = focusedRow(*grDest);
    clearLists();
    if (rows.GetCount() > 0) {
        // Headings and extra types are taken from the first row alone, so the query is expected to
        // give the same types in every row.
        const TAssociativeArray& first = *rows.GetItem(0);
        if (hasTypeId) {
            const QString caption = m_dm.GetTypeCaption(first.GetValue(kTypeId));
            for (TRecordTableModel* model : {m_source, m_dest})
                model->SetColumns({{kObjCaption, caption}});
            for (QTableView* grid : {grSource, grDest})
                grid->horizontalHeader()->show();
        }
        for (int n = 2; n <= lastExtra; ++n) {
            const QVariant extraType = first.GetValue(numbered(kTypeId, n));
            const QString text = integerText(extraType);
            m_typeIds += text + QLatin1Char('~');
            // Maps the type id to its column number, so that a link found later by type can be put
            // in the right column: if TYPE_ID3 holds 15, "15" leads to 3.
            m_extraTypes.SetValue(text, n);
            addExtraColumn(n, m_dm.GetTypeCaption(extraType));
        }
    } else {
        // Without rows no type id is known, so no extra columns exist. The lambda below captures
        // this value, so it has to be settled first.
        lastExtra = 1;
    }
    const auto copyExtras = [lastExtra](const TAssociativeArray& from, TAssociativeArray& to) {
        for (int n = 2; n <= lastExtra; ++n)
            for (const QString& key : {kObjCaption, kObjId, kTypeId})
                to.SetValue(numbered(key, n), keyOrNull(from, numbered(key, n)));
    };
    TAssociativeArrayList source;
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        TAssociativeArray& record = *source.Add();
        record.SetValue(kObjId, hasObjId ? row.GetValue(kObjId) : firstColumn.at(i));
        record.SetValue(kObjCaption, hasObjId ? keyOrNull(row, kObjCaption) : secondColumn.at(i));
        copyExtras(row, record);
    }
    m_source->Assign(source);
    Refocus(*grSource, sourceFocus);

    // The extra columns of the objects already linked.
    TAssociativeArrayList linkColumns;
    {
        // The link columns are read in a transaction of their own, apart from the shared one,
        // which stays open meanwhile. The query is released before the commit, so it does not
        // outlive the transaction it reads in.
        fb::Transaction own(connector.dbBase);
        fb::TransactionGuard guard(own);
        auto q = m_dm.NewQuery(
            own, QStringLiteral("SELECT * FROM LINK_COLUMNS_LIST(:OBJ_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT,:TYPE_IDS)"));
        q->setParam(kObjId, fb::Value::fromVariant(objId));
        q->setParam(kTypeId, fb::Value::fromVariant(typeId));
        q->setParam(kLevelId, fb::Value::fromVariant(m_dm.LevelID));
        q->setParam(kIsSelect, fb::Value::fromVariant(isSelect));
        q->setParam(QStringLiteral("TYPE_IDS"), fb::Value(m_typeIds));
        q->execute();
        RowsToRecords(*q, linkColumns);
        q.reset();
        guard.commit();
    }

    // The objects linked under the current object.
    tr.commit();
    tr.start();
    ds.setSql(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT)ORDER BY VAL"));
    ds.setParam(kObjId, fb::Value::fromVariant(objId));
    ds.setParam(kTypeId, fb::Value::fromVariant(typeId));
    ds.setParam(kLevelId, fb::Value::fromVariant(m_dm.LevelID));
    ds.setParam(kIsSelect, fb::Value::fromVariant(isSelect));
    ds.execute();
    TAssociativeArrayList dest;
    while (ds.next()) {
        TAssociativeArray& record = *dest.Add();
        const QVariant linked = ValueToVariant(ds.value(kObjId), ds.column(ds.columnIndex(kObjId)));
        record.SetValue(kObjId, linked);
        record.SetValue(kObjCaption,
                        ValueToVariant(ds.value(QStringLiteral("VAL")), ds.column(ds.columnIndex(QStringLiteral("VAL")))));
        // Each link row belongs to the object named by OWNER_OBJ_ID and goes into the column of
        // its type: type 15 mapped to 3 fills OBJ_ID3, OBJ_CAPTION3 and TYPE_ID3. An object
        // without such a link lacks these keys and its cell stays blank.
        for (int i = 0; i < linkColumns.GetCount(); ++i) {
            const TAssociativeArray& link = *linkColumns.GetItem(i);
            const QString type = integerText(keyOrNull(link, kTypeId));
            if (!VarEquals(keyOrNull(link, QStringLiteral("OWNER_OBJ_ID")), linked) || !m_extraTypes.HasKey(type))
                continue;
            const int n = m_extraTypes.GetValue(type).toInt();
            record.SetValue(numbered(kObjId, n), keyOrNull(link, kObjId));
            record.SetValue(numbered(kObjCaption, n), keyOrNull(link, kObjCaption));
            record.SetValue(numbered(kTypeId, n), keyOrNull(link, kTypeId));
        }
    }
    ds.close();
    m_dest->Assign(dest);
    Refocus(*grDest, destFocus);
    tr.commit();
}

void TSelectObjectsForm::Refocus(QTableView& view, int row)
{
    // Keeps the focus at the same height after rows have gone: with focus on row 4 and three rows
    // left, it lands on row 2. No earlier focus (-1) gives row 0, and an empty list clears the
    // selection.
    const int count = view.model()->rowCount();
    if (row >= count)
        row = count - 1;
    if (row < 0)
        row = count > 0 ? 0 : -1;
    if (row < 0) {
        view.selectionModel()->clear();
        return;
    }
    view.selectionModel()->setCurrentIndex(view.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- moves ----

void TSelectObjectsForm::moveRow(TRecordTableModel& from, int row, TRecordTableModel& to)
{
    // The copy is made before the removal, which destroys the source record. The row must exist,
    // as it is dereferenced unchecked.
    to.AppendCopy(*from.Record(row));
    from.Remove(row);
}

void TSelectObjectsForm::press(QTableView& fromView, TRecordTableModel& from, TRecordTableModel& to, bool all,
                               const std::function<bool(const TAssociativeArray&)>& step)
{
    fb::Transaction& tr = m_dm.Connector().trBase;
    // Taken before any row moves, since each removal may shift the view's current row.
    const int focused = focusedRow(fromView);
    QList<int> rows;
    if (all) {
        for (int i = 0; i < from.Count(); ++i)
            rows.append(i);
    } else {
        for (const QModelIndex& index : fromView.selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model gives no promised order, and the backward walk below needs ascending
        // numbers.
        std::sort(rows.begin(), rows.end());
    }
    try {
        tr.start();
        // From the last row to the first: a moved row leaves the rows before
        // it where they were.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            TAssociativeArray record;
            record.AddFrom(from.Record(*it));
            // False means refused, not failed: the row stays, the other rows are still tried, and
            // what succeeded is committed.
            if (step(record))
                moveRow(from, *it, to);
        }
        Refocus(fromView, focused);
        if (tr.isActive())
            tr.commit();
    } catch (...) {
        // The error is kept while the lists reload, so a failure of the reload is shown by itself
        // first and the original error still follows.
        const std::exception_ptr error = std::current_exception();
        if (tr.isActive())
            tr.rollbackQuietly();
        // The lists show again what the database holds.
        try {
            LoadLists();
        } catch (...) {
            os::showException(std::current_exception());
        }
        os::showException(error);
    }
}

bool TSelectObjectsForm::linkRow(const TAssociativeArray& row)
{
    TAssociativeArray parent, child;
    parent.SetValue(kObjId, m_dm.FocusedObjID);
    child.SetValue(kObjId, keyOrNull(row, kObjId));
    child.SetValue(kTypeId, keyOrNull(m_type, kTypeId));
    // Inside the press's transaction; a refusal shows its own box.
    return m_dm.LinkObjectOf(&parent, child, false) != nullptr;
}

bool TSelectObjectsForm::unlinkRow(const TAssociativeArray& row)
{
    // The object's last link taken away deletes it with its values: the
    // user is asked first, and an employee whose account would go with him
    // is not unlinked here.
    const QVariant objId = keyOrNull(row, kObjId);
    // The check is made per row, so moving several objects may ask several times, and a "no" keeps
    // only that object linked.
    if (m_dm.IsLastLink(objId, m_dm.FocusedObjID)) {
        constexpr int kWarningIcon = 0, kQuestionIcon = 1, kOkButton = 0, kYesNoButtons = 2;
        const QString caption = VarKeyText(keyOrNull(row, kObjCaption)).trimmed();
        const TChildDM::TAccountsOfDelete accounts = m_dm.AccountsOfDelete(objId, m_dm.FocusedObjID, false);
        // One account is enough to refuse, and only the first is named in the message.
        if (!accounts.Taken.isEmpty()) {
            const TChildDM::TObjectAccount& account = accounts.Taken.first();
            ShowMessageBox(this,
                           // The delete command may be off where the object stands: the way
                           // that always works is the account's own window.
                           QStringLiteral("Объект «%1» не отвязан: это последняя связь объекта, и вместе с ним была "
                                          "бы удалена учётная запись «%2» сотрудника «%3». Чтобы отвязать объект, "
                                          "сначала удалите эту учётную запись в окне учётной записи сотрудника, "
                                          "затем отвяжите объект снова.")
                               .arg(caption, account.Login, account.Caption),
                           QStringLiteral("Внимание!"), kWarningIcon, kOkButton);
            return false;
        }
        if (ShowMessageBox(this,
                           QStringLiteral("Это последняя связь объекта «%1»: после отвязки он будет удалён вместе со "
                                          "всеми своими данными. Отвязать?")
                               .arg(caption),
                           QStringLiteral("Подтверждение"), kQuestionIcon, kYesNoButtons)
            != mrYes)
            return false;
    }
    TAssociativeArray record;
    record.SetValue(kObjId, keyOrNull(row, kObjId));
    // The parent tells which link to take away; the object may stand under others as well.
    record.SetValue(kParentId, m_dm.FocusedObjID);
    return m_dm.DeleteObjectOf(&record, false);
}

void TSelectObjectsForm::btnMoveLeftClick()
{
    press(*grSource, *m_source, *m_dest, false, [this](const TAssociativeArray& row) { return linkRow(row); });
}

// A refused link leaves its row on the right here too.
void TSelectObjectsForm::btnMoveAllLeftClick()
{
    press(*grSource, *m_source, *m_dest, true, [this](const TAssociativeArray& row) { return linkRow(row); });
}

void TSelectObjectsForm::btnMoveRightClick()
{
    press(*grDest, *m_dest, *m_source, false, [this](const TAssociativeArray& row) { return unlinkRow(row); });
}

void TSelectObjectsForm::btnMoveAllRightClick()
{
    press(*grDest, *m_dest, *m_source, true, [this](const TAssociativeArray& row) { return unlinkRow(row); });
}

} // namespace velmor
