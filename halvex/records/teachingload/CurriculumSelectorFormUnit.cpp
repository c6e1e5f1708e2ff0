/*
 * Shows the curricula read from the server and has the server copy the chosen one for the data
 * module's focused object. CreateWithDM builds the window and loads the list, ShowModal runs it,
 * and btnCopyClick requests the copy and closes the window with mrOk once the call has gone
 * through. Each curriculum's id travels in the hidden second column of the model, written by
 * LoadCurriculums and read by btnCopyClick. The data module is held by reference and has to
 * outlive the window.
 */
#include "CurriculumSelectorFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/records/RecordDialog.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");

} // namespace

TCurriculumSelectorForm::TCurriculumSelectorForm(QWidget* owner, TChildDM& dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("CurriculumSelectorForm"));
    setWindowTitle(QStringLiteral("Выбор учебного плана"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    resize(400, 300);

    auto* layout = new QVBoxLayout(this);
    Model = new QStandardItemModel(0, 2, this);
    grCurriculums = new QTreeView(this);
    grCurriculums->setObjectName(QStringLiteral("grCurriculums"));
    grCurriculums->setModel(Model);
    grCurriculums->setRootIsDecorated(false);
    grCurriculums->setHeaderHidden(true);
    grCurriculums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grCurriculums->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Possible only after the model has been set, as the column does not exist in the view before.
    grCurriculums->setColumnHidden(1, true);
    layout->addWidget(grCurriculums, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCopy = new QPushButton(QStringLiteral("Скопировать"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnCopy, &QPushButton::clicked, this, &TCurriculumSelectorForm::btnCopyClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });
    // The view gets its selection model with setModel, so connecting earlier would miss the one in
    // use.
    connect(grCurriculums->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TCurriculumSelectorForm::focusedRowChanged);
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // No row exists yet, so the copy button starts out disabled.
    focusedRowChanged();
}

TCurriculumSelectorForm::~TCurriculumSelectorForm() = default;

std::unique_ptr<TCurriculumSelectorForm> TCurriculumSelectorForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TCurriculumSelectorForm>(owner, dm);
    form->LoadCurriculums();
    return form;
}

int TCurriculumSelectorForm::ShowModal()
{
    // Centred on the main window.
    if (MainMDIForm) {
        const QRect main = MainMDIForm->frameGeometry();
        // rect() starts at 0,0, so its centre is the offset from the corner to the middle. For a
        // 400 by 300 window and a main window centred on 800,450 the corner goes to 601,301.
        move(main.center() - rect().center());
    }
    // Any other way of closing, Escape included, is reported as mrCancel.
    return os::execModal(*this) == TRecordDialog::mrOk ? TRecordDialog::mrOk : TRecordDialog::mrCancel;
}

void TCurriculumSelectorForm::LoadCurriculums()
{
    TAssociativeArrayList rows;
    try {
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_CURRICULUM_LIST ORDER BY OBJ_CAPTION"), {}, rows,
                      TDiscipline::WriteAfterRollback);
    } catch (...) {
        // The error does not end the method: the old rows are still removed below, so no outdated
        // list stays on offer.
        ShowDialogError(this, std::current_exception());
    }
    Model->removeRows(0, Model->rowCount());
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        auto* caption = new QStandardItem(VarKeyText(row.GetValue(QStringLiteral("OBJ_CAPTION"))));
        auto* id = new QStandardItem;
        // Stored as the value itself, not as text, under the role that data() reads by default, so
        // the id goes back to the server in its own type.
        id->setData(row.GetValue(kObjId), Qt::DisplayRole);
        Model->appendRow({caption, id});
    }
    if (Model->rowCount() > 0)
        grCurriculums->setCurrentIndex(Model->index(0, 0));
    // The window as wide as its longest plan's name needs, where the screen
    // has room.
    layout()->activate();
    // The cast is needed because QTreeView makes sizeHintForColumn protected while its base class
    // has it public; the tree's own version still runs. Frame and scroll bar are added so that the
    // longest name fits beside them.
    const int list = static_cast<QAbstractItemView*>(grCurriculums)->sizeHintForColumn(0) + 2 * grCurriculums->frameWidth()
        + grCurriculums->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grCurriculums);
    // The window grows by what the list lacks and does not shrink: a list 380 wide that needs 520
    // takes a window of 400 to 540.
    if (list > grCurriculums->width())
        resize(width() + list - grCurriculums->width(), height());
    focusedRowChanged();
}

void TCurriculumSelectorForm::focusedRowChanged()
{
    btnCopy->setEnabled(grCurriculums->currentIndex().isValid());
}

void TCurriculumSelectorForm::btnCopyClick()
{
    const QModelIndex current = grCurriculums->currentIndex();
    if (!current.isValid())
        return;
    const QVariant curriculumId = current.siblingAtColumn(1).data();
    try {
        TAssociativeArrayList none;
        // The copy is made by selecting from the server's procedure; the rows it may return are
        // not used.
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_CURRICULUM_COPY(:OBJ_ID,:CURRICULUM_ID)"),
                      {{kObjId, m_dm.FocusedObjID}, {QStringLiteral("CURRICULUM_ID"), curriculumId}}, none,
                      TDiscipline::WriteAfterRollback);
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        // The window stays open after a failure, so another curriculum can be tried.
        return;
    }
    done(TRecordDialog::mrOk);
}

} // namespace velmor
