/*
 * Lets an operator tick, for one account, the subjects of a class whose journals it may use, and
 * shows beside them the rights already set and the default ones. The constructor finds the account
 * of the focused employee, then its journal right, then fills the two left lists; subjects are
 * read only once ChooseClass has a class. Ticks live in m_subjects until btnOkClick writes them,
 * while btnDeleteClick removes one right at once. Nearly everything takes its parameters from
 * m_user and m_class, so these must be set before a read or a write.
 */
#include "UserAdmCJAccessUnit.h"

#include "EmptyTextGrid.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "UserAdminQueries.h"
#include "UserAdminWindows.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/TitleFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kSection = QStringLiteral("UserAdmCJAccessForm");

// The width a group box needs for its title as the style draws it (some
// styles draw it bold, wider than the box's own hint counts it).
int titleWidth(QGroupBox& box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(&box);
    // A rectangle much wider than the titles used here, so that the label is measured at its full
    // length and not squeezed into the box's present size.
    opt.rect = QRect(0, 0, 4000, 100);
    opt.text = box.title();
    opt.lineWidth = 1;
    opt.textAlignment = box.alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &box);
    // QRect::right() is the last pixel inside, hence the 1; the gap before the label is then
    // repeated after it. A label starting at 9 and 300 wide ends at 308 and gives 308 + 1 + 9 =
    // 318. A negative left adds nothing.
    return label.right() + 1 + std::max(0, label.left());
}
const QString kUserId = QStringLiteral("USER_ID");
const QString kClassId = QStringLiteral("CLASS_ID");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kIsChecked = QStringLiteral("IS_CHECKED");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kText = QStringLiteral("TEXT");
// Position of IS_CHECKED in the column list given to m_subjects in buildControls; the two must
// move together, as the click handler and the column width both go by it.
constexpr int colChecked = 1;
constexpr int kWarningIcon = 0;
constexpr int kOkButton = 0;

// Gives a view that selects whole rows, one at a time, and never opens an editor. Ticks therefore
// can't change through the view itself; grApp turns clicks into changes on its own.
QTableView* readOnlyView(QWidget* parent, TRecordTableModel* model, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionsMovable(false);
    return view;
}

} // namespace

std::unique_ptr<TUserAdmCJAccessForm> TUserAdmCJAccessForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TUserAdmCJAccessForm>(owner, dm);
}

// The order matters: the class record is ready before the controls that use it, the default sizes
// are set before the kept geometry is restored, and the account is known before the journal right
// and the lists are read with its USER_ID.
TUserAdmCJAccessForm::TUserAdmCJAccessForm(QWidget* owner, TChildDM& dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Установка прав доступа к классным журналам для пользователя - ")
                   + VarKeyText(dm.FocusedCaption));
    SetUpClassChoice(m_class);
    // Null stands for an employee without an account. It stays so when USERADM_GET returns no row,
    // and FormShow tests for it.
    m_user.SetValue(kUserId, VarNull());
    m_user.SetValue(QStringLiteral("USER_NAME"), VarNull());
    buildControls();
    // Wide enough for the caption with the user's name, where the screen is.
    os::fitToTitle(this);
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    RestoreUserAdminGeometry(*this, kSection);

    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERADM_GET(:OBJ_ID)"),
                      {{QStringLiteral("OBJ_ID"), dm.FocusedObjID}}, rows);
    if (rows.GetCount() > 0) {
        m_user.SetValue(kUserId, rows.GetItem(0)->GetValue(kUserId));
        m_user.SetValue(QStringLiteral("USER_NAME"), rows.GetItem(0)->GetValue(QStringLiteral("USER_NAME")));
    }
    // The parameter is called OBJ_ID but takes the account's USER_ID found just above, not the
    // employee's id, so this read can't be moved before the first one.
    ReadUserAdminRows(QStringLiteral("SELECT IS_CHECKED FROM USERADM_APP_GET(:OBJ_ID) WHERE LEVEL_ID = 46"),
                      {{QStringLiteral("OBJ_ID"), m_user.GetValue(kUserId)}}, rows);
    // No row, or a tick other than 1, counts as no journal right.
    m_hasJournal = rows.GetCount() > 0 && KeyInt(*rows.GetItem(0), kIsChecked) == 1;
    LoadCurrentAccess();
    LoadDefaultAccess();
}

TUserAdmCJAccessForm::~TUserAdmCJAccessForm() = default;

void TUserAdmCJAccessForm::buildControls()
{
    grDefaultAccess = new TEmptyTextGrid({QString()}, NoDataText(), this);
    grDefaultAccess->setObjectName(QStringLiteral("grDefaultAccess"));
    grDefaultAccess->horizontalHeader()->hide();
    auto* defaults = new QGroupBox(QStringLiteral(" Права доступа по умолчанию"), this);
    (new QVBoxLayout(defaults))->addWidget(grDefaultAccess);

    m_access = new TRecordTableModel(this);
    // Only TEXT is shown; it isn't a column of the query but is put together in LoadCurrentAccess.
    // The two ids are hidden, and btnDeleteClick takes them from the record.
    m_access->SetColumns({{kText, QString()}, {kClassId, QString()}, {kSubjectId, QString()}});
    vAccessLeft = readOnlyView(this, m_access, QStringLiteral("vAccessLeft"));
    vAccessLeft->horizontalHeader()->hide();
    vAccessLeft->setColumnHidden(1, true);
    vAccessLeft->setColumnHidden(2, true);
    auto* current = new QGroupBox(QStringLiteral("Установленные права доступа"), this);
    (new QVBoxLayout(current))->addWidget(vAccessLeft);
    // The selection model exists only because readOnlyView has already set the model. Setting
    // another model on the view later would bring a new selection model, and this connection would
    // not follow.
    connect(vAccessLeft->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { vAccessLeftFocusedRecordChanged(); });

    cbClass = new PopupEdit(this);
    cbClass->setObjectName(QStringLiteral("cbClass"));
    // Nothing can be typed, so the text shown and the LISTVAL_ID in m_class change together, in
    // ChooseClass.
    cbClass->setReadOnly(true);
    m_subjects = new TRecordTableModel(this);
    m_subjects->SetColumns({{kSubjectId, QString()},
                            {kIsChecked, QString(), true},
                            {QStringLiteral("SUBJECT_CAPTION"), QStringLiteral("Предмет")}});
    grApp = readOnlyView(this, m_subjects, QStringLiteral("grApp"));
    grApp->setColumnHidden(0, true);
    grApp->horizontalHeader()->setSectionResizeMode(colChecked, QHeaderView::Fixed);
    grApp->horizontalHeader()->setMinimumSectionSize(20);
    grApp->horizontalHeader()->resizeSection(colChecked, 20);
    // Stands in for the editor the view doesn't have. Only clicks in the tick column count; a 1
    // becomes 0 and any other value, an empty one included, becomes 1.
    connect(grApp, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != colChecked)
            return;
        const TAssociativeArray* subject = m_subjects->Record(index.row());
        grAppTableView1Column2PropertiesChange(index.row(), subject && KeyInt(*subject, kIsChecked) == 1 ? 0 : 1);
    });
    auto* subjects = new QGroupBox(QStringLiteral("Установка доступа к классным журналам по предметам:"), this);
    (new QVBoxLayout(subjects))->addWidget(grApp);
    subjects->setMinimumWidth(titleWidth(*subjects));
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Учебный коллектив:"), this));
    right->addWidget(cbClass);
    right->addWidget(subjects, 1);

    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter pressed elsewhere could trigger one.
    // With this off on all three buttons, Enter doesn't delete or save.
    btnDelete->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("Сохранить"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setEnabled(false);
    btnOk->setAutoDefault(false);
    btnExit = new QPushButton(QStringLiteral("Выход"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setAutoDefault(false);

    // The default rights over the rights set, beside the subjects: an
    // 800 pixel screen holds them with the subjects' long title whole.
    auto* left = new QVBoxLayout;
    left->addWidget(defaults, 1);
    left->addWidget(current, 1);
    left->addWidget(btnDelete, 0, Qt::AlignLeft);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 1);
    panes->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnExit);
    auto* main = new QVBoxLayout(this);
    main->addLayout(panes, 1);
    main->addLayout(buttons);
    // The panes share the width, each at least as wide as its titles; the
    // window opens at 846 by 503 where the screen has room for it.
    setMinimumSize(main->totalMinimumSize());
    // Each side takes the larger value: a minimum of 900 by 480 opens at 900 by 503.
    resize(main->totalMinimumSize().expandedTo(QSize(846, 503)));

    m_popup = new TListPopupForm(this);
    cbClass->AttachPopup(m_popup);
    connect(cbClass, &PopupEdit::initPopup, this, [this] { cbClassPropertiesInitPopup(); });
    connect(cbClass, &PopupEdit::closeUp, this, [this] { cbClassPropertiesCloseUp(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Always 2, however the dialog closes: saving and deleting take effect while it is open, so the
// result carries no news of them.
int TUserAdmCJAccessForm::ShowModal()
{
    os::execModal(*this);
    return 2;
}

void TUserAdmCJAccessForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on return from the
    // minimised state; fitting then would undo the size the user gave the window.
    if (!event->spontaneous())
        FitWindowToContent(*this);
    if (!m_warned) {
        // Set before the call, so that a show event arriving while a message is up doesn't start
        // the warnings again.
        m_warned = true;
        FormShow();
    }
}

// Accepting, rejecting and closing the window all pass through here, so the geometry is stored
// once per closing, before QDialog hides the window. The destructor stores nothing.
void TUserAdmCJAccessForm::done(int result)
{
    SaveUserAdminGeometry(*this, kSection);
    QDialog::done(result);
}

// Either missing condition locks the class field, and without a class no subjects are loaded to
// tick, so Save stays off. Delete isn't touched: it depends only on the focused row, so rights
// already set can still be listed and removed.
void TUserAdmCJAccessForm::FormShow()
{
    if (VarIsNull(m_user.GetValue(kUserId))) {
        btnOk->setEnabled(false);
        cbClass->setEnabled(false);
        ShowMessageBox(this, QStringLiteral("Для сотрудника не создан пользователь. Установка прав доступа невозможна."),
                       QStringLiteral("Внимание!"), kWarningIcon, kOkButton);
    }
    if (!m_hasJournal) {
        btnOk->setEnabled(false);
        cbClass->setEnabled(false);
        ShowMessageBox(this,
                       QStringLiteral("Пользователю необходимо сначала установить право доступа к приложению "
                                      "\"Классный журнал\"."),
                       QStringLiteral("Внимание!"), kWarningIcon, kOkButton);
    }
    btnExit->setFocus();
}

// ---- the panes ----

void TUserAdmCJAccessForm::LoadCurrentAccess()
{
    // Builds the shown text of each row from its two captions, for example "5А - Алгебра", and
    // replaces the whole list. The Delete button is then updated by hand, so that it doesn't
    // depend on the view reporting a change of focus when the rows are replaced.
    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT CLASS_CAPTION, SUBJECT_CAPTION, CLASS_ID, SUBJECT_ID FROM "
                                     "USERADM_CJ_ACCESS_GET(:USER_ID) ORDER BY SORT_ORDER1, CLASS_CAPTION, "
                                     "SORT_ORDER2, SUBJECT_CAPTION"),
                      {{kUserId, m_user.GetValue(kUserId)}}, rows);
    for (int i = 0; i < rows.GetCount(); ++i) {
        TAssociativeArray& r = *rows.GetItem(i);
        r.SetValue(kText, VarKeyText(r.GetValue(QStringLiteral("CLASS_CAPTION"))) + QStringLiteral(" - ")
                              + VarKeyText(r.GetValue(QStringLiteral("SUBJECT_CAPTION"))));
    }
    m_access->Assign(rows);
    vAccessLeftFocusedRecordChanged();
}

void TUserAdmCJAccessForm::LoadDefaultAccess()
{
    // The last argument matches the single column the grid was created with.
    grDefaultAccess->Fill(QStringLiteral("SELECT CAPTION FROM USERADM_CJ_DEFAULT_ACCESS(:USER_ID) ORDER BY "
                                         "SORT_ORDER1, SORT_ORDER2"),
                          {{kUserId, m_user.GetValue(kUserId)}}, 1);
}

void TUserAdmCJAccessForm::LoadSubjects()
{
    // Replaces the subjects with those of the class in m_class, ticked as the database has them.
    // Ticks not saved yet are lost, which is why callers turn Save off afterwards.
    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT SUBJECT_ID, SUBJECT_CAPTION, IS_CHECKED FROM "
                                     "USERADM_CLASS_SUBJECTS_LIST(:USER_ID, :CLASS_ID) ORDER BY SORT_ORDER"),
                      {{kUserId, m_user.GetValue(kUserId)}, {kClassId, m_class.GetValue(kListvalId)}}, rows);
    m_subjects->Assign(rows);
}

// ---- the class ----

void TUserAdmCJAccessForm::cbClassPropertiesInitPopup()
{
    cbClass->SetPopupWidth(cbClass->width() - 3);
    m_popup->InitPopup(m_class.GetValue(QStringLiteral("VAL")).toString(), m_class.GetValue(kListvalId), cbClass,
                       VarNull(), &m_class);
}

void TUserAdmCJAccessForm::cbClassPropertiesCloseUp()
{
    // A popup closed without a choice leaves the class, its subjects and any unsaved ticks as they
    // are.
    if (m_popup->IsValueChosen())
        ChooseClass(m_popup->ValueID, m_popup->ValueText);
}

// The id goes into m_class first because LoadSubjects reads it from there. Save is turned off once
// the subjects are in, as fresh ticks equal what is stored; a tick turns it on again.
void TUserAdmCJAccessForm::ChooseClass(const QVariant& classId, const QString& caption)
{
    m_class.SetValue(kListvalId, classId);
    cbClass->setText(caption);
    RunShowingFailure([this] {
        LoadSubjects();
        btnOk->setEnabled(false);
        LoadCurrentAccess();
        LoadDefaultAccess();
    });
}

// Changes the record in memory only; nothing reaches the database before Save. A row without a
// record is ignored. Save is enabled by any change, also by one that puts a tick back as it was.
void TUserAdmCJAccessForm::grAppTableView1Column2PropertiesChange(int row, int checked)
{
    TAssociativeArray* subject = m_subjects->Record(row);
    if (!subject)
        return;
    subject->SetValue(kIsChecked, checked);
    m_subjects->RowChanged(row);
    btnOk->setEnabled(true);
}

// ---- save and delete ----

void TUserAdmCJAccessForm::btnOkClick()
{
    const bool saved = RunShowingFailure([this] {
        fb::Transaction& tr = m_dm.Connector().trBase;
        // Clearing must come before setting, or it would wipe the rights just written. With eight
        // subjects and three ticked, this runs one clear and three sets; with none ticked only the
        // clear runs and the class loses its access.
        RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
            fb::Query clear(tr, QStringLiteral("EXECUTE PROCEDURE USERADM_CJ_ACCESS_CLEAR(:USER_ID, :CLASS_ID)"));
            clear.setParam(kUserId, fb::Value::fromVariant(m_user.GetValue(kUserId)));
            clear.setParam(kClassId, fb::Value::fromVariant(m_class.GetValue(kListvalId)));
            clear.execute();
            for (int i = 0; i < m_subjects->Count(); ++i) {
                const TAssociativeArray& subject = *m_subjects->Record(i);
                if (KeyInt(subject, kIsChecked) != 1)
                    continue;
                fb::Query set(tr, QStringLiteral(
                                      "EXECUTE PROCEDURE USERADM_CJ_ACCESS_SET(:USER_ID, :CLASS_ID, :SUBJECT_ID)"));
                set.setParam(kUserId, fb::Value::fromVariant(m_user.GetValue(kUserId)));
                set.setParam(kClassId, fb::Value::fromVariant(m_class.GetValue(kListvalId)));
                set.setParam(kSubjectId, fb::Value::fromVariant(subject.GetValue(kSubjectId)));
                set.execute();
            }
        });
    });
    // After a failure the ticks and the enabled Save button stay, so the user can try again
    // without ticking anew.
    if (!saved)
        return;
    // Kept apart from the write: a failure here concerns only reading the lists back, and the
    // rights are already saved. Save is turned off last, so it stays on if that reading fails.
    RunShowingFailure([this] {
        LoadCurrentAccess();
        LoadDefaultAccess();
        btnOk->setEnabled(false);
    });
}

void TUserAdmCJAccessForm::btnDeleteClick()
{
    const QModelIndex focused = vAccessLeft->currentIndex();
    const TAssociativeArray* row = focused.isValid() ? m_access->Record(focused.row()) : nullptr;
    if (!row)
        return;
    // Class id and position are copied now because they are needed after the write, and the record
    // itself goes away with Remove.
    const QVariant classId = row->GetValue(kClassId);
    const int index = focused.row();
    const bool removed = RunShowingFailure([&] {
        // The same procedure the save uses, with a fourth argument of 1 that the save leaves out;
        // with it the call takes the right away.
        ExecUserAdmin(QStringLiteral("EXECUTE PROCEDURE USERADM_CJ_ACCESS_SET(:USER_ID, :CLASS_ID, :SUBJECT_ID, 1)"),
                      {{kUserId, m_user.GetValue(kUserId)}, {kClassId, classId}, {kSubjectId, row->GetValue(kSubjectId)}});
    });
    if (!removed)
        return;
    // Only when the removed right belongs to the class shown on the right must its subjects be
    // read again, so that the tick goes out. With class 12 chosen, deleting a row of class 12
    // reloads them and drops unsaved ticks; deleting a row of class 15 leaves ticks and Save
    // alone. The null test covers the case of no class chosen yet.
    if (!VarIsNull(m_class.GetValue(kListvalId)) && VarEquals(classId, m_class.GetValue(kListvalId)))
        RunShowingFailure([this] {
            LoadSubjects();
            btnOk->setEnabled(false);
        });
    // The row is taken out here instead of reading the list again. The position is still right, as
    // LoadSubjects touches only the other model, and the row goes even if that reload failed.
    m_access->Remove(index);
    vAccessLeftFocusedRecordChanged();
}

void TUserAdmCJAccessForm::vAccessLeftFocusedRecordChanged()
{
    btnDelete->setEnabled(vAccessLeft->currentIndex().isValid() && m_access->Count() > 0);
}

} // namespace velmor
