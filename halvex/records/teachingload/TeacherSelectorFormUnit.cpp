/*
 * Offers a list of teachers in a popup and reports how it was closed through a signal. One opening
 * runs Fill, Popup, then Closed, after which GetSelected still gives the focused record. Buttons
 * and keys go through closeWith, which stores the result and hides the window; hideEvent alone
 * emits Closed, so a click outside is reported as well, with the Cancel that Fill had set. The
 * detail window hides the popup too, and m_inDetail keeps that from counting as a close.
 */
#include "TeacherSelectorFormUnit.h"

#include "TeacherLoadingDetailFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/records/RecordValues.h"
#include "platform/os/ScreenPlace.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kTeacherCaption = QStringLiteral("TEACHER_CAPTION");
// The record's index in FTeachers.
constexpr int kIndexRole = Qt::UserRole + 1;

} // namespace

TTeacherSelectorForm::TTeacherSelectorForm(QWidget* owner) : QFrame(owner, Qt::Popup), m_result(mrCancel)
{
    setObjectName(QStringLiteral("TeacherSelectorForm"));
    setFrameShape(QFrame::Box);
    resize(360, 260);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    Model = new QStandardItemModel(0, 1, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Преподаватель")});
    grTeachers = new QTreeView(this);
    grTeachers->setObjectName(QStringLiteral("grTeachers"));
    grTeachers->setModel(Model);
    grTeachers->setRootIsDecorated(false);
    grTeachers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grTeachers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grTeachers->setSelectionMode(QAbstractItemView::SingleSelection);
    grTeachers->header()->setStretchLastSection(true);
    grTeachers->header()->setSectionsMovable(false);
    layout->addWidget(grTeachers, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnLoading = button("btnLoading", QStringLiteral("Нагрузка"));
    buttons->addStretch(1);
    btnSelect = button("btnSelect", QStringLiteral("Выбрать"));
    btnSelect->setDefault(true);
    btnClear = button("btnClear", QStringLiteral("Очистить значение"));
    btnCancel = button("btnCancel", QStringLiteral("Отмена"));
    layout->addLayout(buttons);

    connect(btnSelect, &QPushButton::clicked, this, [this] { closeWith(mrOk); });
    connect(btnClear, &QPushButton::clicked, this, [this] { closeWith(mrIgnore); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeWith(mrCancel); });
    connect(btnLoading, &QPushButton::clicked, this, &TTeacherSelectorForm::btnLoadingClick);
    connect(grTeachers, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            closeWith(mrOk);
    });
    // The selection model comes with setModel, so this connection has to follow it; giving the
    // view another model would leave it on the old one.
    connect(grTeachers->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TTeacherSelectorForm::focusedRowChanged);

    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(grTeachers);
    // No row is focused yet, so "Нагрузка" starts disabled.
    focusedRowChanged();
}

TTeacherSelectorForm::~TTeacherSelectorForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grTeachers);
}

void TTeacherSelectorForm::Fill(TChildDM& dm, const QVariant& teacherId, const TAssociativeArrayList& teachers)
{
    // Only the address is kept for btnLoadingClick, so the data module must outlive the use of
    // this opening.
    m_dm = &dm;
    // Clears the result of the previous opening; otherwise a click outside could report an old OK.
    m_result = mrCancel;
    FTeachers.Assign(&teachers);
    Model->removeRows(0, Model->rowCount());
    int focused = -1;
    for (int i = 0; i < FTeachers.GetCount(); ++i) {
        const TAssociativeArray& teacher = *FTeachers.GetItem(i);
        auto* item = new QStandardItem(TextOf(teacher, kTeacherCaption));
        item->setData(i, kIndexRole);
        Model->appendRow(item);
        // The loop runs on after a match, so the last one wins: with ids 4, 7, 7 and the current
        // id 7, row 2 is focused; with id 9, row 0.
        if (KeyEquals(teacher, kTeacherId, teacherId))
            focused = i;
    }
    if (focused < 0 && Model->rowCount() > 0)
        focused = 0;
    if (focused >= 0)
        grTeachers->setCurrentIndex(Model->index(focused, 0));
    // An empty list makes no row current and may send no signal, so the button is set here in any
    // case.
    focusedRowChanged();
}

// The record belongs to FTeachers and should not be kept past the next Fill, which replaces the
// list.
const TAssociativeArray* TTeacherSelectorForm::GetSelected() const
{
    const QModelIndex current = grTeachers->currentIndex();
    if (!current.isValid())
        return nullptr;
    const int i = current.siblingAtColumn(0).data(kIndexRole).toInt();
    return i >= 0 && i < FTeachers.GetCount() ? FTeachers.GetItem(i) : nullptr;
}

void TTeacherSelectorForm::Popup(const QRect& cell)
{
    // Kept so that btnLoadingClick can reopen the drop-down in the same place.
    m_cell = cell;
    // Brings the layout up to date before the first show, so that minimumSizeHint covers the
    // buttons.
    layout()->activate();
    setGeometry(os::popupPlace(cell, size().expandedTo(minimumSizeHint())));
    show();
    grTeachers->setFocus();
}

void TTeacherSelectorForm::closeWith(int result)
{
    // The order matters: hide() calls hideEvent at once, and that emits the stored result. If the
    // window is already hidden, no signal follows.
    m_result = result;
    hide();
}

void TTeacherSelectorForm::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Spontaneous hides come from the window system and are not a close.
    if (!m_inDetail && !event->spontaneous())
        emit Closed(m_result);
}

void TTeacherSelectorForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: closeWith(mrCancel); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a focused teacher is swallowed and the drop-down stays open, so this key
        // gives no OK without a record.
        if (GetSelected())
            closeWith(mrOk);
        return;
    default: QFrame::keyPressEvent(event);
    }
}

void TTeacherSelectorForm::focusedRowChanged()
{
    btnLoading->setEnabled(GetSelected() != nullptr);
}

void TTeacherSelectorForm::btnLoadingClick()
{
    const TAssociativeArray* teacher = GetSelected();
    // Until the first Fill there is no data module to read with.
    if (!teacher || !m_dm)
        return;
    TTeacherLoadingDetailForm detail(this);
    detail.Load(*m_dm, teacher->GetValue(kTeacherId), TextOf(*teacher, kTeacherCaption));
    // Noted before hiding: a call made while the drop-down was closed must not open it afterwards.
    const bool wasOpen = isVisible();
    // Set before hide(), so hideEvent stays silent, and cleared before the drop-down returns, so
    // its next close is reported. The result is untouched and remains Cancel.
    m_inDetail = true;
    hide();
    if (ShowDetail)
        ShowDetail(detail);
    else
        detail.ShowModal();
    m_inDetail = false;
    if (wasOpen)
        Popup(m_cell);
}

} // namespace velmor
