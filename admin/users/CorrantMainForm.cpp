/*
 * Shows the users and their access rights in one window. User records are posted as they are
 * edited; rights ticked in the boxes change only m_rights and reach ACCDICT when the window
 * closes. FormCreate loads the users, builds the resource tree and then reads the stored rights
 * onto it. Node numbers of m_rights are also positions in m_items, which ties the tree to the
 * model. On the access page the current tree node and the current user decide what the boxes show
 * and change, and Modified records that a save is due.
 */
#include "CorrantMainForm.h"

#include "ACommon.h"
#include "AddFields.h"
#include "AddUser.h"
#include "ChPass.h"
#include "MainData.h"
#include "OldYears.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"

#include "platform/fb/DataSetModel.h"
#include "platform/fb/Query.h"
#include "platform/os/Application.h"
#include "platform/os/Prompts.h"
#include "platform/os/ScreenCursor.h"
#include "platform/richtext/Pictures.h"

#include <QBitmap>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The boxes' tags in order: insert, update, delete, view.
const TAdmAction boxLetters[4] = {TAdmAction::Insert, TAdmAction::Update, TAdmAction::Delete, TAdmAction::View};

// A picture of RESICON with the colour of its bottom-left pixel transparent;
// null when no image reader takes it.
QIcon iconOf(const QByteArray& bytes)
{
    const QImage image = richtext::decodeIcon(bytes);
    // A null image leaves here: its height of 0 would make the mask read row -1.
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
    return QIcon(pixmap);
}

template <class F>
void guarded(F&& action)
{
    // Qt does not allow an exception to pass through a signal's delivery, so the handlers
    // connected below run inside this wrapper and a failure ends in the application's handler.
    try {
        action();
    } catch (...) {
        os::handleEventException(std::current_exception());
    }
}

// The "Права" column of the users' grid: a drop-down of the list under the
// grid ("<свои>" first); the choice is stored as the list's own choice is.
class ParentLookupDelegate : public QStyledItemDelegate
{
public:
    ParentLookupDelegate(QComboBox* source, std::function<void(int)> choose, QObject* parent)
        : QStyledItemDelegate(parent), m_source(source), m_choose(std::move(choose))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The entries are copied in the source's order, so an index in the editor means the same
        // user in the list under the grid.
        auto* box = new QComboBox(parent);
        box->setMaxVisibleItems(15);
        for (int i = 0; i < m_source->count(); ++i)
            box->addItem(m_source->itemText(i), m_source->itemData(i));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex&) const override
    {
        // The cell's text is not consulted: the source list already stands on the current user's
        // choice, set by tUserAfterScroll.
        static_cast<QComboBox*>(editor)->setCurrentIndex(m_source->currentIndex());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        const int index = static_cast<QComboBox*>(editor)->currentIndex();
        // The model is not written, because the column is computed; the index goes to m_choose. An
        // unchanged choice is dropped, so opening and closing the drop-down posts nothing.
        if (index >= 0 && index != m_source->currentIndex())
            m_choose(index);
    }

private:
    QComboBox* m_source;
    std::function<void(int)> m_choose;
};

// The users' grid over the dataset, with the lookup column open to its
// drop-down (the dataset itself never edits a computed field).
class UsersGridModel : public QIdentityProxyModel
{
public:
    UsersGridModel(fb::DataSetModel* source, int lookupColumn, QObject* parent)
        : QIdentityProxyModel(parent), m_lookupColumn(lookupColumn)
    {
        setSourceModel(source);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags result = QIdentityProxyModel::flags(index);
        if (index.column() == m_lookupColumn)
            result |= Qt::ItemIsEditable;
        return result;
    }

private:
    int m_lookupColumn;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), tWork(DefaultAdmDatabase())
{
    setWindowTitle(corrant::Title);
    auto* layout = new QVBoxLayout(this);
    pc1 = new QTabWidget(this);
    layout->addWidget(pc1);
    // The layout's minimum (wider and higher than 450 by 250) keeps the
    // pages' buttons and the version beside them whole.

    tsUsers = new QWidget();
    auto* users = new QVBoxLayout(tsUsers);
    gUsers = new QTableView(tsUsers);
    gUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list for the buttons below, as in the program's other
    // lists; the arrows move within it.
    gUsers->setTabKeyNavigation(false);
    users->addWidget(gUsers);
    auto* parentRow = new QHBoxLayout();
    auto* parentLabel = new QLabel(QStringLiteral("П&рава:"), tsUsers);
    parentRow->addWidget(parentLabel);
    cbParent = new QComboBox(tsUsers);
    parentLabel->setBuddy(cbParent);
    cbParent->setMaxVisibleItems(15);
    parentRow->addWidget(cbParent, 1);
    users->addLayout(parentRow);
    DBMemo1 = new QPlainTextEdit(tsUsers);
    DBMemo1->setMaximumHeight(60);
    DBMemo1->installEventFilter(this);
    users->addWidget(DBMemo1);
    auto* buttons = new QHBoxLayout();
    btnAddUser = new QPushButton(QStringLiteral("&Добавить"), tsUsers);
    btnDelUser = new QPushButton(QStringLiteral("&Удалить"), tsUsers);
    cbChPass = new QPushButton(QStringLiteral("&Изменить пароль"), tsUsers);
    bOldYears = new QPushButton(QStringLiteral("&Прошлые годы"), tsUsers);
    lVersion = new QLabel(tsUsers);
    for (QPushButton* b : {btnAddUser, btnDelUser, cbChPass, bOldYears})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(lVersion);
    users->addLayout(buttons);
    pc1->addTab(tsUsers, QStringLiteral("Пользователи"));

    tsAccess = new QWidget();
    auto* access = new QHBoxLayout(tsAccess);
    tvAcc = new QTreeWidget(tsAccess);
    tvAcc->setHeaderHidden(true);
    access->addWidget(tvAcc, 1);
    auto* right = new QVBoxLayout();
    lvUser = new QTreeWidget(tsAccess);
    lvUser->setRootIsDecorated(false);
    // Columns 1 to 4 follow boxLetters: box tag 0 is column 1, insert, and tag 3 is column 4,
    // view.
    lvUser->setHeaderLabels({QStringLiteral("Пользователь"), QStringLiteral("Д"), QStringLiteral("И"),
                             QStringLiteral("У"), QStringLiteral("П")});
    lvUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The four letters' columns as narrow as "Да" and "---"; the names take
    // the rest, so that every column shows without scrolling.
    lvUser->header()->setStretchLastSection(false);
    lvUser->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 4; ++column)
        lvUser->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    right->addWidget(lvUser, 1);
    GroupBox1 = new QGroupBox(QStringLiteral("Доступ"), tsAccess);
    auto* boxes = new QVBoxLayout(GroupBox1);
    cbI = new QCheckBox(QStringLiteral("Добавление (Д)"), GroupBox1);
    cbU = new QCheckBox(QStringLiteral("Изменение (И)"), GroupBox1);
    cbD = new QCheckBox(QStringLiteral("Удаление (У)"), GroupBox1);
    cbV = new QCheckBox(QStringLiteral("Просмотр (П)"), GroupBox1);
    cbAll = new QCheckBox(QStringLiteral("Всё сразу"), GroupBox1);
    cbAll->setTristate(true);
    for (int tag = 0; tag < 4; ++tag) {
        QCheckBox* b = box(tag);
        boxes->addWidget(b);
        // setChecked does not raise clicked, so when the code refills the boxes this cannot be
        // taken for a change of rights by the user.
        connect(b, &QCheckBox::clicked, this, [this, tag](bool checked) { guarded([&] { cbIClick(tag, checked); }); });
    }
    boxes->addWidget(cbAll);
    connect(cbAll, &QCheckBox::clicked, this, [this] { guarded([&] { cbAllClick(); }); });
    right->addWidget(GroupBox1);
    etPath = new QLineEdit(tsAccess);
    etPath->setReadOnly(true);
    right->addWidget(etPath);
    access->addLayout(right, 1);
    pc1->addTab(tsAccess, QStringLiteral("Доступ"));

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { ShowAdmHelp(corrant::HelpFile, corrant::MainHelpContext); });
    connect(pc1, &QTabWidget::currentChanged, this, [this] { guarded([&] { pc1Change(); }); });
    connect(tvAcc, &QTreeWidget::currentItemChanged, this, [this] { guarded([&] { tvAccChange(); }); });
    connect(lvUser, &QTreeWidget::currentItemChanged, this, [this] { guarded([&] { lvUserChange(); }); });
    connect(lvUser, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([&] { lvUserDblClick(); }); });
    connect(btnAddUser, &QPushButton::clicked, this, [this] { guarded([&] { btnAddUserClick(); }); });
    connect(btnDelUser, &QPushButton::clicked, this, [this] { guarded([&] { btnDelUserClick(); }); });
    connect(cbChPass, &QPushButton::clicked, this, [this] { guarded([&] { cbChPassClick(); }); });
    connect(bOldYears, &QPushButton::clicked, this, [this] { guarded([&] { aOldYearsExecute(); }); });
    // Unlike currentIndexChanged, activated is raised by the user's choice and not by
    // setCurrentIndex, so moving through the users stores nothing.
    connect(cbParent, &QComboBox::activated, this, [this](int index) { guarded([&] { cbParentChange(index); }); });
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] { guarded([&] { DBMemo1Change(); }); });

    // A base may lack the PARENTID column. The answer is needed before the statements are put
    // together: the select, update, insert and refresh each have a form with the column and one
    // without.
    m_hasParentColumn = IsFieldExists(QStringLiteral("USERDICT"), QStringLiteral("PARENTID"));
    tUser = new TAdmDataSet(this, &tWork);
    tUser->setAutoCommit(true);
    tUser->setSelectSql(QStringLiteral("select UserID, UserName, UserPass, Description%1 from UserDict order by USERNAME")
                            .arg(m_hasParentColumn ? QStringLiteral(", ParentID") : QString()));
    const QString parentSet = m_hasParentColumn ? QStringLiteral(", ParentID = :PARENTID") : QString();
    tUser->setUpdateSql(QStringLiteral("update UserDict set UserName = :USERNAME, UserPass = :USERPASS, "
                                       "Description = :DESCRIPTION%1 where UserID = :OLD_USERID")
                            .arg(parentSet));
    tUser->setInsertSql(m_hasParentColumn
                            ? QStringLiteral("insert into UserDict (UserID, UserName, UserPass, Description, ParentID) "
                                             "values (:USERID, :USERNAME, :USERPASS, :DESCRIPTION, :PARENTID)")
                            : QStringLiteral("insert into UserDict (UserID, UserName, UserPass, Description) "
                                             "values (:USERID, :USERNAME, :USERPASS, :DESCRIPTION)"));
    tUser->setDeleteSql(QStringLiteral("delete from UserDict where UserID = :OLD_USERID"));
    tUser->setRefreshSql(QStringLiteral("select UserID, UserName, UserPass, Description%1 from UserDict "
                                        "where UserID = :USERID")
                             .arg(m_hasParentColumn ? QStringLiteral(", ParentID") : QString()));
    tUser->setKeyField(QStringLiteral("USERID"));
    // A new user's id comes from this generator; btnAddUserClick sets no USERID.
    tUser->setGenerator(QStringLiteral("DICT_GEN"));
    if (m_hasParentColumn) {
        // The lookup column: the name of the user whose rights are shared.
        fb::DataSet::FieldInfo parentName;
        parentName.label = QStringLiteral("Права");
        tUser->addCalcField(QStringLiteral("PARENTNAME"), parentName);
        // Computed from m_userNames, which RefreshParents fills. An id missing from it gives an
        // empty text, as does a null parent.
        tUser->onCalcFields = [this](fb::DataSet& ds) {
            const fb::Value parent = ds.value(QStringLiteral("PARENTID"));
            ds.setValue(QStringLiteral("PARENTNAME"),
                        parent.isNull() ? QString() : m_userNames.value(parent.toInt()));
        };
    }
    // A move to another record refreshes the controls; a post is first checked for a
    // self-reference and afterwards clears the own rights of a user who shares another's.
    tUser->afterScroll = [this](fb::DataSet&) { tUserAfterScroll(); };
    tUser->beforePost = [this](fb::DataSet&) { tUserBeforePost(); };
    tUser->afterPost = [this](fb::DataSet&) { tUserAfterPost(); };
    tAccDict = CreateAdmTable(this, QStringLiteral("ACCDICT"));
    tAccDict->setReadOnly(true);
}

TMainForm::~TMainForm() = default;

QCheckBox* TMainForm::box(int tag) const
{
    // The order has to match boxLetters, since the tag indexes both. The tag is not checked and
    // must be 0 to 3.
    QCheckBox* const boxes[4] = {cbI, cbU, cbD, cbV};
    return boxes[tag];
}

void TMainForm::FormCreate()
{
    const os::Cursor previous = os::screenCursor();
    os::setScreenCursor(os::Cursor::HourGlass);
    struct Restore
    {
        os::Cursor cursor;
        ~Restore() { os::setScreenCursor(cursor); }
    } restore{previous};
    lVersion->setText(corrant::VersionText.arg(GetFileVerStr(QString(), true)));
    Modified = false;
    // Comes before the open, so that the names are there when PARENTNAME is computed. The dataset
    // is still closed; tUserAfterScroll allows for that and shows no user.
    RefreshParents();
    tUser->open();
    tUser->fieldInfo(QStringLiteral("USERNAME")).label = QStringLiteral("Пользователь");
    tUser->fieldInfo(QStringLiteral("USERNAME")).size = 50;
    tUser->fieldInfo(QStringLiteral("USERNAME")).required = true;
    for (const char* hidden : {"USERID", "USERPASS", "DESCRIPTION", "PARENTID"})
        if (tUser->fieldIndex(QLatin1String(hidden)) >= 0)
            tUser->fieldInfo(QLatin1String(hidden)).visible = false;
    dsUser = new fb::DataSetModel(tUser, this);
    const int lookupColumn = m_hasParentColumn ? dsUser->columnOfField(QStringLiteral("PARENTNAME")) : -1;
    gUsers->setModel(new UsersGridModel(dsUser, lookupColumn, this));
    // The visible columns share the grid's width: no name is cut while
    // there is room.
    gUsers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Connected after setModel, which gives the view a new selection model. The view's current row
    // is passed on to the dataset, so the controls beside the grid follow it.
    connect(gUsers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { dsUser->setCurrentRow(current.row()); });
    if (lookupColumn >= 0)
        gUsers->setItemDelegateForColumn(lookupColumn, new ParentLookupDelegate(
                                                           cbParent,
                                                           [this](int index) {
                                                               // The drop-down in the grid leaves cbParent where it
                                                               // was; tUserAfterScroll then sets it to the stored
                                                               // value.
                                                               guarded([&] {
                                                                   cbParentChange(index);
                                                                   tUserAfterScroll();
                                                               });
                                                           },
                                                           gUsers));
    tAccDict->open();
    setWindowTitle(corrant::Title + QStringLiteral(" - ") + GetBaseCaption());
    pc1->setCurrentWidget(tsUsers);
    tUserAfterScroll();

    tvAcc->setUpdatesEnabled(false);
    buildTree();
    tvAcc->setUpdatesEnabled(true);
    if (QTreeWidgetItem* first = tvAcc->topLevelItem(0)) {
        first->setExpanded(true);
        tvAcc->setCurrentItem(first);
    }
    // The rows are applied to nodes, so the tree has to exist by now. The access page's list of
    // users is still empty; it is filled on the first switch to that page and shows the rights
    // read here.
    readRights();
    m_oldYears = ExistCmdLineParam(QStringLiteral("/OldYears"));
    bOldYears->setEnabled(!m_oldYears);
    // The keys start in the list of users, on the current user.
    if (!gUsers->currentIndex().isValid() && gUsers->model()->rowCount() > 0) {
        // The current cell has to be a visible one, and the first field, USERID, is hidden.
        for (int c = 0; c < gUsers->model()->columnCount(); ++c)
            if (!gUsers->isColumnHidden(c)) {
                gUsers->setCurrentIndex(gUsers->model()->index(0, c));
                break;
            }
    }
    gUsers->setFocus(Qt::OtherFocusReason);
}

// Creates the nodes of m_rights and the tree items in step: each NewResourceNode is followed by
// one addItem with the same parent. The node number is then the item's position in m_items, which
// selectedNode and imageOf rely on; a node without an item would shift the ones after it.
void TMainForm::buildTree()
{
    // Takes effect when no number from 1000000 up is there yet. The loop goes one past MaxSysTable
    // because table i uses number i + 1 below.
    if (GetSQLInt(QStringLiteral("select count(*) from RESDICT where RESID >= 1000000"), 0) == 0) {
        for (int i = 1; i <= MaxSysTable + 1; ++i)
            GetSQLValueFmt(QStringLiteral("insert into RESDICT (RESID, RESNAME) values (%d, '%s')"),
                           {i * SysTableResourceBase, QStringLiteral("SysTable%1").arg(i)});
    }

    fb::Transaction read(DefaultAdmDatabase(), fb::TransactionOptions::readCommitted());
    fb::TransactionGuard guard(read);
    // Top-level rows get 0 as their parent and sort first; the others follow by parent and own
    // number. A parent is thus created before its children if its number is above that of its own
    // parent: 12 under 10 under 4 arrives as 4, 10, 12.
    const QList<fb::Row> resources = read.queryRows(QStringLiteral(
        "select ResID, 0, ResIcon, ResName, AAction, DefAction, Exist from RESDICT "
        "where ResID < 1000000 and ResUpID is null "
        "union all "
        "select ResID, ResUpID, ResIcon, ResName, AAction, DefAction, Exist from RESDICT "
        "where ResID < 1000000 and ResUpID is not null "
        "order by 2, 1"));
    guard.commit();
    // A negative parent makes a top-level item. The image's index is kept in the item's data,
    // where children look it up to inherit it.
    const auto addItem = [this](int parent, const QString& caption, int image) {
        QTreeWidgetItem* item = parent < 0 ? new QTreeWidgetItem(tvAcc) : new QTreeWidgetItem(m_items[parent]);
        item->setText(0, caption);
        if (image >= 0)
            item->setIcon(0, m_images[image]);
        item->setData(0, Qt::UserRole, image);
        m_items << item;
    };
    const auto imageOf = [this](int node) { return node < 0 ? -1 : m_items[node]->data(0, Qt::UserRole).toInt(); };
    for (const fb::Row& r : resources) {
        const QString name = r[3].toString();
        if (r[6].toString().trimmed().isEmpty() || name == corrant::ReservedName)
            continue;
        const int parent = m_rights.FindResourceNode(r[1].toInt());
        m_rights.NewResourceNode(r[0].toInt(), r[4].toString(), r[5].toString(), {}, parent);
        int image = imageOf(parent);
        // An own icon replaces the inherited one. If its bytes cannot be decoded the image becomes
        // -1, and children without an icon inherit that.
        if (!r[2].isNull() && !r[2].toBytes().isEmpty()) {
            const QIcon icon = iconOf(r[2].toBytes());
            image = -1;
            if (!icon.isNull()) {
                m_images << icon;
                image = int(m_images.size()) - 1;
            }
        }
        addItem(parent, name, image);
    }

    // Without the resource 4 the system tables stand at the top level.
    const int tablesParent = m_rights.FindResourceNode(4);
    for (int i = 1; i <= MaxSysTable; ++i) {
        if (!SysTables.InUse.contains(i))
            continue;
        // Table i stands at (i + 1) * SysTableResourceBase and its fields directly after it: table
        // 1 takes twice the base, its first field twice the base plus 1.
        const int table = m_rights.NewResourceNode((i + 1) * SysTableResourceBase, QStringLiteral("VUID"),
                                                   QStringLiteral("VUID"), {}, tablesParent);
        addItem(tablesParent, SysTableCaption(i), imageOf(tablesParent));
        TAddManObj* card = SysTableCard(i);
        if (!card)
            continue;
        for (int f = 0; f < card->FieldCount(); ++f) {
            const TAField* field = card->Fields()[f];
            // DefAccess 0 gives update and view by default, 1 view alone, another value nothing.
            // The rights a field can have are update and view in all three cases.
            const QString defaults = field->DefAccess == 0   ? QStringLiteral("UV")
                                     : field->DefAccess == 1 ? QStringLiteral("V")
                                                             : QString();
            m_rights.NewResourceNode((i + 1) * SysTableResourceBase + f + 1, QStringLiteral("UV"), defaults,
                                     field->FldName, table);
            addItem(table, field->Text, imageOf(table));
        }
    }
}

void TMainForm::readRights()
{
    // Cells are read by row number and column index, so the cursor does not travel with the loop.
    // A null ADDINFO becomes an empty string, and FormCloseQuery turns an empty one back into
    // null.
    tAccDict->first();
    const int userColumn = tAccDict->fieldIndex(QStringLiteral("USERID"));
    const int resColumn = tAccDict->fieldIndex(QStringLiteral("RESID"));
    const int actionColumn = tAccDict->fieldIndex(QStringLiteral("AACTION"));
    const int infoColumn = tAccDict->fieldIndex(QStringLiteral("ADDINFO"));
    for (int row = 0; row < tAccDict->recordCount(); ++row) {
        const int user = tAccDict->value(row, userColumn).toInt();
        const int res = tAccDict->value(row, resColumn).toInt();
        const QString letters = tAccDict->value(row, actionColumn).toString();
        const fb::Value info = tAccDict->value(row, infoColumn);
        m_rights.ApplyAccRow(user, res, letters, info.isNull() ? QString() : info.toString());
    }
}

int TMainForm::selectedNode() const
{
    return int(m_items.indexOf(tvAcc->currentItem()));
}

QTreeWidgetItem* TMainForm::selectedUserItem() const
{
    return lvUser->currentItem();
}

int TMainForm::selectedUser() const
{
    // The value -1 stands for no selection, but a stored id may lie below 0 as well, so where the
    // difference matters selectedUserItem is tested too.
    const QTreeWidgetItem* item = selectedUserItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TMainForm::pc1Change()
{
    // Refilled on each switch to the page, since users may have been added, deleted or given
    // another's rights meanwhile.
    if (pc1->currentWidget() == tsAccess)
        FillUserList();
}

void TMainForm::FillUserList()
{
    // The blocker silences lvUserChange while rows come and go; tvAccChange at the end sets texts
    // and boxes in one pass.
    const QSignalBlocker blocker(lvUser);
    lvUser->clear();
    const int idField = tUser->fieldIndex(QStringLiteral("USERID"));
    const int nameField = tUser->fieldIndex(QStringLiteral("USERNAME"));
    const int parentField = tUser->fieldIndex(QStringLiteral("PARENTID"));
    for (int row = 0; row < tUser->recordCount(); ++row) {
        // Users who share another's rights have none of their own to edit and are left out.
        if (parentField >= 0 && !tUser->value(row, parentField).isNull())
            continue;
        auto* item = new QTreeWidgetItem(lvUser);
        item->setText(0, tUser->value(row, nameField).toString());
        for (int c = 1; c <= 4; ++c)
            item->setText(c, corrant::NotAllowed);
        item->setData(0, Qt::UserRole, tUser->value(row, idField).toInt());
    }
    if (lvUser->topLevelItemCount() > 0)
        lvUser->setCurrentItem(lvUser->topLevelItem(0));
    tvAccChange();
}

void TMainForm::setSubItems(QTreeWidgetItem* item, int node)
{
    // m_allowed must already belong to this node. With update and view allowed and only view
    // granted, the columns read NotAllowed, No, NotAllowed, Yes.
    const TAdmRights rights = m_rights.GetUserRights(node, item->data(0, Qt::UserRole).toInt());
    for (int tag = 0; tag < 4; ++tag)
        item->setText(tag + 1, !m_allowed.testFlag(boxLetters[tag])  ? corrant::NotAllowed
                               : rights.testFlag(boxLetters[tag]) ? corrant::Yes
                                                                  : corrant::No);
}

void TMainForm::tvAccChange()
{
    const int node = selectedNode();
    if (node < 0)
        return;
    // Set first, as UpdateCheckBoxes, setSubItems and UpdateAllBox read it. The box for everything
    // comes after the four, from whose ticks it is derived.
    m_allowed = m_rights.NodeData(node).Allowed;
    UpdateCheckBoxes();
    for (int i = 0; i < lvUser->topLevelItemCount(); ++i)
        setSubItems(lvUser->topLevelItem(i), node);
    {
        QSignalBlocker b0(cbI), b1(cbU), b2(cbD), b3(cbV);
        const int user = selectedUser();
        const TAdmRights rights = user == -1 && !selectedUserItem() ? TAdmRights() : m_rights.GetUserRights(node, user);
        for (int tag = 0; tag < 4; ++tag)
            box(tag)->setChecked(selectedUserItem() && rights.testFlag(boxLetters[tag]));
    }
    UpdateAllBox();
    QStringList path;
    // The loop stops at an item without a parent, so the top-level name is left out: C under B
    // under A gives B\C, and A alone an empty path.
    for (QTreeWidgetItem* item = tvAcc->currentItem(); item && item->parent(); item = item->parent())
        path.prepend(item->text(0));
    etPath->setText(path.join(QLatin1Char('\\')));
}

void TMainForm::lvUserChange()
{
    QTreeWidgetItem* item = selectedUserItem();
    {
        QSignalBlocker b0(cbI), b1(cbU), b2(cbD), b3(cbV);
        // The ticks come from the row's texts, which tvAccChange or setSubItems has brought up to
        // date for the current node.
        for (int tag = 0; tag < 4; ++tag)
            box(tag)->setChecked(item && item->text(tag + 1) == corrant::Yes);
    }
    UpdateCheckBoxes();
    UpdateAllBox();
}

void TMainForm::UpdateCheckBoxes()
{
    // Account 0 and those below it can be looked at but not changed: their boxes show the rights
    // and stay disabled.
    const bool userChosen = selectedUserItem() && selectedUser() > 0;
    for (int tag = 0; tag < 4; ++tag)
        box(tag)->setEnabled(userChosen && m_allowed.testFlag(boxLetters[tag]));
    cbAll->setEnabled(userChosen && m_allowed != TAdmRights());
}

void TMainForm::UpdateAllBox()
{
    const QSignalBlocker blocker(cbAll);
    TAdmRights ticked;
    for (int tag = 0; tag < 4; ++tag)
        if (box(tag)->isChecked())
            ticked |= boxLetters[tag];
    // Nothing ticked is tested first: on a node that allows nothing, the comparison with m_allowed
    // would also hold and show a tick. With update and view allowed and only view ticked, the box
    // is grayed.
    cbAll->setCheckState(ticked == TAdmRights() ? Qt::Unchecked
                         : ticked == m_allowed  ? Qt::Checked
                                                : Qt::PartiallyChecked);
}

void TMainForm::cbIClick(int tag, bool checked)
{
    const int node = selectedNode();
    QTreeWidgetItem* item = selectedUserItem();
    if (node < 0 || !item)
        return;
    // The click changes the model alone; the row in ACCDICT waits for FormCloseQuery, which saves
    // no rights unless Modified is set.
    Modified = true;
    const int user = selectedUser();
    const TAdmRights rights = TRightsModel::BoxChange(m_rights.NodeData(node).ResID,
                                                      m_rights.GetUserRights(node, user), boxLetters[tag], checked);
    m_rights.SetUserRights(node, user, rights);
    // A change may carry a second letter (update brings view): the boxes and
    // the list follow the rights.
    setSubItems(item, node);
    {
        QSignalBlocker b0(cbI), b1(cbU), b2(cbD), b3(cbV);
        for (int t = 0; t < 4; ++t)
            box(t)->setChecked(rights.testFlag(boxLetters[t]));
    }
    UpdateAllBox();
}

void TMainForm::cbAllClick()
{
    const int node = selectedNode();
    QTreeWidgetItem* item = selectedUserItem();
    if (node < 0 || !item)
        return;
    // A click on a grayed box ticks it.
    const bool all = cbAll->checkState() != Qt::Unchecked;
    {
        // Qt steps a three-state box from unchecked to grayed, so a click on an empty box arrives
        // as grayed and is turned into a full tick here. From grayed it goes to checked, from
        // checked to unchecked, which withdraws the rights.
        const QSignalBlocker blocker(cbAll);
        cbAll->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    }
    Modified = true;
    m_rights.SetUserRights(node, selectedUser(), all ? m_allowed : TAdmRights());
    setSubItems(item, node);
    QSignalBlocker b0(cbI), b1(cbU), b2(cbD), b3(cbV);
    // For a user above 0 the enabled boxes are the allowed letters, so these ticks agree with the
    // set just stored.
    for (int tag = 0; tag < 4; ++tag)
        box(tag)->setChecked(all && box(tag)->isEnabled());
}

void TMainForm::lvUserDblClick()
{
    if (!cbAll->isEnabled() || !GroupBox1->isEnabled())
        return;
    // setCheckState raises no clicked, hence the direct call. A full tick is taken away; an empty
    // or grayed box becomes full.
    cbAll->setCheckState(cbAll->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    cbAllClick();
}

void TMainForm::RefreshParents()
{
    // The list and m_userNames are rebuilt together, so both know the same users. Clearing loses
    // the selection; tUserAfterScroll at the end finds the current user's entry again.
    const QSignalBlocker blocker(cbParent);
    cbParent->clear();
    cbParent->addItem(adduser::OwnRights, -1);
    m_userNames.clear();
    for (const auto& [name, id] :
         GetSQLList(QStringLiteral("select UserID, UserName from UserDict where UserID > 0 order by UserName"))) {
        cbParent->addItem(name, id);
        m_userNames.insert(id, name);
    }
    tUserAfterScroll();
}

void TMainForm::tUserAfterScroll()
{
    // Also called while the dataset is closed or empty: id is then -1, and the controls are locked
    // and cleared.
    const bool has = tUser->isOpen() && !tUser->isEmpty();
    const int id = has ? tUser->value(QStringLiteral("USERID")).toInt() : -1;
    btnDelUser->setEnabled(id > 0);
    // The account 0 and the one below it are not edited here.
    gUsers->setEditTriggers(id < 1 ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    cbParent->setEnabled(id > 0 && m_hasParentColumn);
    {
        // Without the blocker setPlainText would call DBMemo1Change, and merely moving to a user
        // would start an edit of his record.
        const QSignalBlocker memoBlocker(DBMemo1);
        DBMemo1->setPlainText(has ? tUser->value(QStringLiteral("DESCRIPTION")).toString() : QString());
        DBMemo1->setReadOnly(id < 1);
    }
    const QSignalBlocker blocker(cbParent);
    const fb::Value parent = has && m_hasParentColumn ? tUser->value(QStringLiteral("PARENTID")) : fb::Value();
    // findData gives -1 for a parent missing from the list; max turns it into 0, the entry for own
    // rights.
    cbParent->setCurrentIndex(parent.isNull() ? 0 : std::max(0, cbParent->findData(parent.toInt())));
}

void TMainForm::DBMemo1Change()
{
    if (!tUser->isOpen() || tUser->isEmpty() || DBMemo1->isReadOnly())
        return;
    // Kept as a pending edit, posted when the memo loses the focus, the
    // current user changes or the window closes.
    if (!tUser->isEditing())
        tUser->edit();
    const QString text = DBMemo1->toPlainText();
    // An emptied memo is stored as null rather than as an empty text.
    tUser->setValue(QStringLiteral("DESCRIPTION"), text.isEmpty() ? fb::Value() : fb::Value(text));
}

bool TMainForm::PostPendingUser()
{
    // True also means that nothing was pending. On false the error has been shown, or the post was
    // aborted, and FormCloseQuery keeps the window open.
    if (!tUser->isOpen() || !tUser->isEditing())
        return true;
    try {
        tUser->post();
    } catch (const os::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        Err(e);
        return false;
    }
    return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBMemo1 && event->type() == QEvent::FocusOut)
        PostPendingUser();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::cbParentChange(int index)
{
    if (!tUser->isOpen() || tUser->isEmpty() || !m_hasParentColumn)
        return;
    // Data -1 stands for own rights and is stored as null. The post runs tUserBeforePost, which
    // refuses a user as his own parent, and, when a parent is set, tUserAfterPost deletes his own
    // rights.
    const int parent = cbParent->itemData(index).toInt();
    try {
        EditAndPost(*tUser, false, [&] {
            tUser->setValue(QStringLiteral("PARENTID"), parent < 0 ? fb::Value() : fb::Value(parent));
        });
    } catch (...) {
        tUserAfterScroll(); // the list shows the stored choice again
        throw;
    }
}

void TMainForm::tUserBeforePost()
{
    if (!m_hasParentColumn)
        return;
    const fb::Value parent = tUser->value(QStringLiteral("PARENTID"));
    // Sharing with oneself, as with USERID 5 and PARENTID 5, stops the post: Abort throws EAbort,
    // which PostPendingUser takes as a refusal without a second message.
    if (!parent.isNull() && parent.toInt() == tUser->value(QStringLiteral("USERID")).toInt()) {
        Warning(corrant::SelfParentText);
        os::Abort();
    }
}

void TMainForm::tUserAfterPost()
{
    if (!m_hasParentColumn || tUser->value(QStringLiteral("PARENTID")).isNull())
        return;
    // Runs after a post of any field while a parent is set. The user's own rows have no use then:
    // FillUserList leaves him out and FormCloseQuery writes none for him.
    GetSQLValue(QStringLiteral("delete from AccDict where UserID = :U"), nullptr,
                fb::Params{{QStringLiteral("U"), tUser->value(QStringLiteral("USERID"))}});
}

void TMainForm::btnAddUserClick()
{
    TAddUserForm form(this);
    form.FillUsers();
    // A user the database refuses is said in words, and the dialog comes
    // back with what was typed in it.
    for (;;) {
        if (form.runModal() != QDialog::Accepted)
            return;
        try {
            EditAndPost(*tUser, true, [&] {
                tUser->setValue(QStringLiteral("USERNAME"), form.etName->text());
                tUser->setValue(QStringLiteral("USERPASS"), form.storedPassword());
                if (m_hasParentColumn && form.parentID() >= 0)
                    tUser->setValue(QStringLiteral("PARENTID"), form.parentID());
            });
            break;
        } catch (const os::EAbort&) {
            // An abort ends the loop and goes to the caller's wrapper; other standard exceptions
            // are shown and the dialog returns.
            throw;
        } catch (const std::exception& e) {
            Err(e, adduser::NotAddedText);
        }
    }
    RefreshParents();
}

void TMainForm::btnDelUserClick()
{
    if (tUser->isEmpty())
        return;
    const int id = tUser->value(QStringLiteral("USERID")).toInt();
    os::MessageRequest request;
    request.text = corrant::DeleteQuestion.arg(tUser->value(QStringLiteral("USERNAME")).toString());
    request.type = os::MsgType::Confirmation;
    request.buttons = os::Button::Yes | os::Button::No | os::Button::Help;
    request.helpContext = corrant::DeleteHelpContext;
    request.showHelp = [] { ShowAdmHelp(corrant::HelpFile, corrant::DeleteHelpContext); };
    // Enter keeps the user: deleting takes a deliberate «Да».
    request.focus = os::Button::No;
    if (os::prompts().message(request) != os::ModalResult::Yes)
        return;
    // With Modified set, closing the window also clears up ACCDICT: the user is no longer in
    // UserDict, so his stored rows on shown resources find no counterpart and are deleted.
    Modified = true;
    m_rights.RemoveUser(id);
    tUser->remove();
    RefreshParents();
    tUser->refresh();
}

void TMainForm::cbChPassClick()
{
    if (!tUser->isEmpty())
        ChangeUserPassword(tUser->value(QStringLiteral("USERID")).toInt());
}

void TMainForm::aOldYearsExecute()
{
    if (m_oldYears)
        return;
    // The id is remembered because the dataset is closed and reopened below, which loses its
    // position.
    const fb::Value user = tUser->isEmpty() ? fb::Value() : tUser->value(QStringLiteral("USERID"));
    // The years are looked for while the user list still shows: the box that
    // says there are none stands over the list, not over an emptied grid.
    TOldYearsForm form(this);
    form.OpenYears();
    tUser->disableControls();
    try {
        form.exec();
    } catch (...) {
        // disableControls needs its counterpart on the failing path too, or the grid would stay
        // cut off from the dataset.
        tUser->enableControls();
        throw;
    }
    tUser->enableControls();
    // Commits tWork, the transaction tUser was given, before the reopening reads the users again.
    tWork.commitRetaining();
    tUser->close();
    tUser->open();
    if (!user.isNull())
        tUser->locate(QStringLiteral("USERID"), user);
}

bool TMainForm::FormCloseQuery()
{
    // A pending user record is posted even if no right was changed; its refusal stops the closing.
    if (!PostPendingUser())
        return false;
    if (!Modified)
        return true;
    try {
        // The changes to the rights go into one transaction. A failure leaves before the commit
        // with Modified still set, so the next attempt to close saves again.
        fb::Transaction tSave(DefaultAdmDatabase());
        fb::TransactionGuard guard(tSave);
        // Only what this window shows is replaced (the rows of its resources
        // and the rows of users who share another's rights); the rights on
        // hidden resources and tables stay as they are. The stored rows are
        // compared with the rows to write, so that only the differences reach
        // the database: the end state is the same as deleting every replaced
        // row and inserting the new set, without a scan of ACCDICT per resource.
        const QList<int> shownIDs = m_rights.ResourceIDs();
        const QSet<int> shown(shownIDs.begin(), shownIDs.end());
        QList<int> users;
        QSet<int> sharing;
        // These users' stored rows are collected whatever their resource, hidden ones included,
        // and are not written again, so they end up deleted.
        if (m_hasParentColumn) {
            for (const fb::Row& r : tSave.queryRows(QStringLiteral("select UserID from UserDict where ParentID is not null")))
                sharing.insert(r[0].toInt());
        }
        const QString ownRights = m_hasParentColumn ? QStringLiteral(" and ParentID is null") : QString();
        for (const fb::Row& r : tSave.queryRows(
                 QStringLiteral("select UserID from UserDict where UserID > 0%1 order by UserID").arg(ownRights)))
            users << r[0].toInt();

        struct Stored
        {
            QString action;
            fb::Value info;
            bool kept = false;
        };
        QHash<QPair<int, int>, Stored> stored;
        for (const fb::Row& r : tSave.queryRows(QStringLiteral("select UserID, ResID, AAction, AddInfo from AccDict"))) {
            const int user = r[0].toInt();
            const int res = r[1].toInt();
            // A row on a hidden resource of a user with rights of his own is not collected, and so
            // neither changed nor deleted.
            if (shown.contains(res) || sharing.contains(user))
                stored.insert({user, res}, Stored{r[2].toString(), r[3]});
        }

        fb::Query qAddRec(tSave, QStringLiteral("insert into AccDict (UserID, ResID, AAction, AddInfo) "
                                                "values (:USERID, :RESID, :AACTION, :ADDINFO)"));
        fb::Query qSetRec(tSave, QStringLiteral("update AccDict set AAction = :AACTION, AddInfo = :ADDINFO "
                                                "where UserID = :USERID and ResID = :RESID"));
        fb::Query qDelRec(tSave, QStringLiteral("delete from AccDict where UserID = :USERID and ResID = :RESID"));
        // Take user 5 and resource 10 stored with V. If the model gives UV, the row is updated; if
        // V with the same additional text, nothing is sent; if no row comes, it is left for
        // deletion. A pair not stored before is inserted.
        for (const TAccRow& row : m_rights.RowsToWrite(users)) {
            const fb::Value info = row.AddInfo.isEmpty() ? fb::Value() : fb::Value(row.AddInfo);
            auto old = stored.find({row.UserID, row.ResID});
            fb::Query* q = &qAddRec;
            if (old != stored.end() && !old->kept) {
                old->kept = true;
                // Null matches only null. A stored empty string therefore counts as different from
                // an empty AddInfo, which is written as null.
                const bool sameInfo = old->info.isNull() ? info.isNull() : !info.isNull() && old->info.toString() == row.AddInfo;
                if (old->action == row.AAction && sameInfo)
                    continue;
                q = &qSetRec;
            }
            q->setParam(QStringLiteral("USERID"), row.UserID);
            q->setParam(QStringLiteral("RESID"), row.ResID);
            q->setParam(QStringLiteral("AACTION"), row.AAction);
            q->setParam(QStringLiteral("ADDINFO"), info);
            q->execute();
        }
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (it->kept)
                continue;
            qDelRec.setParam(QStringLiteral("USERID"), it.key().first);
            qDelRec.setParam(QStringLiteral("RESID"), it.key().second);
            qDelRec.execute();
        }
        guard.commit();
    } catch (const os::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        Err(e);
        return false;
    }
    // Reached only after the commit, so a later close does not write the same changes again.
    Modified = false;
    Warning(corrant::SavedText);
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A failed save or a refused user record keeps the window open, and the edits with it.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
