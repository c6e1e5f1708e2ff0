/*
 * Lets a pupil pick her class and name in a modal window and then asks for her password. The
 * classes and pupils come from the datasets qForms and qUsers of dmStat, which the form opens and
 * closes but does not own. A click on a class moves qForms, whose currentChanged signal makes
 * ReopenPupils load, sort and show the pupils of that class. OKClick only collects the pupil's
 * code, name and password; SelectPupil compares the password and shows the same form again if the
 * prompt is cancelled.
 */
#include "SelUser.h"

#include "TarnelGlobals.h"
#include "common/mDialogs.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include "platform/fb/DataSetModel.h"
#include "platform/os/Application.h"

#include <QCollator>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString PasswordSql = QStringLiteral("SELECT UPassword FROM ScBoyDic WHERE ScBoyCode = :CODE");
const QString LockedSql = QStringLiteral("SELECT ULocked FROM ScBoyDic WHERE ScBoyCode = :CODE");

} // namespace

TSelUserForm::TSelUserForm(QWidget* parent)
    : TPlacedForm(QStringLiteral("SelUserForm"), parent)
{
    setObjectName(QStringLiteral("SelUserForm"));
    setWindowTitle(seluser::Caption);
    setMinimumSize(300, 254);

    gForms = new QTableView(this);
    gForms->setObjectName(QStringLiteral("gForms"));
    gForms->setSelectionBehavior(QAbstractItemView::SelectRows);
    gForms->setSelectionMode(QAbstractItemView::SingleSelection);
    gForms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    gForms->setTabKeyNavigation(false);
    gForms->horizontalHeader()->hide();
    gForms->horizontalHeader()->setStretchLastSection(true);
    gForms->verticalHeader()->hide();
    gForms->setMaximumWidth(110);

    lvPupils = new QListWidget(this);
    lvPupils->setObjectName(QStringLiteral("lvPupils"));
    lvPupils->setViewMode(QListView::ListMode);
    lvPupils->setFlow(QListView::TopToBottom);
    // Names run down and continue in a further column when the height is used up; Adjust lays them
    // out again when the list is resized.
    lvPupils->setWrapping(true);
    lvPupils->setResizeMode(QListView::Adjust);
    lvPupils->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPupils->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPupils->setTextElideMode(Qt::ElideMiddle);

    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    Separator = new QFrame(this);
    Separator->setFrameShape(QFrame::HLine);
    Separator->setFrameShadow(QFrame::Sunken);
    bAnonymous = new QPushButton(seluser::AnonymousName, this);
    bAnonymous->setObjectName(QStringLiteral("bAnonymous"));
    bAnonymous->setAutoDefault(false);

    auto* buttons = new QVBoxLayout();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    buttons->addStretch();
    buttons->addWidget(Separator);
    buttons->addWidget(bAnonymous);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gForms);
    layout->addWidget(lvPupils, 1);
    layout->addLayout(buttons);
    // Hides the anonymous button and its line until SelectPupil asks for them. Both widgets must
    // exist by now.
    SetOptions(false, false);

    connect(bOK, &QPushButton::clicked, this, &TSelUserForm::OKClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Closes with a result of its own, which SelectPupil tells apart from accept and reject; no
    // pupil needs to be selected for it.
    connect(bAnonymous, &QPushButton::clicked, this, [this] { done(AnonymousResult); });
    connect(lvPupils, &QListWidget::itemSelectionChanged, this, &TSelUserForm::UpdateOK);
    connect(lvPupils, &QListWidget::itemDoubleClicked, this, [this] {
        if (bOK->isEnabled())
            OKClick();
    });

    fb::DataSet& classes = dmStat->qForms;
    classes.close();
    classes.open();
    m_forms = new fb::DataSetModel(&classes, this);
    m_forms->setReadOnly(true);
    gForms->setModel(m_forms);
    const int shown = m_forms->columnOfField(QStringLiteral("FORMNAME"));
    // The model has a column for more than the name, so each column except FORMNAME is hidden.
    for (int c = 0; c < m_forms->columnCount(); ++c)
        gForms->setColumnHidden(c, c != shown);
    if (shown >= 0)
        gForms->setCurrentIndex(m_forms->index(classes.recNo(), shown));
    // Connected after the starting row is set, so that setting it does not move the dataset. From
    // here on the grid leads and the dataset follows.
    connect(gForms->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_forms->setCurrentRow(current.row());
            });
    // The first class is loaded by hand, because its currentChanged signal is connected only
    // afterwards.
    ReopenPupils();
    connect(&classes, &fb::DataSet::currentChanged, this, &TSelUserForm::ReopenPupils);
    gForms->setFocus();
    UpdateOK();
}

TSelUserForm::~TSelUserForm()
{
    // The grid lets go of the classes before they close.
    gForms->setModel(nullptr);
    for (fb::DataSet* ds : {&dmStat->qUsers, &dmStat->qForms}) {
        // Disconnected before closing, so that a signal sent by the close cannot call ReopenPupils
        // on a form that is being destroyed.
        disconnect(ds, nullptr, this, nullptr);
        ds->close();
        CommitDataSet(*ds);
    }
}

// To be called before the window is shown. CheckLock makes OKClick refuse a locked pupil.
void TSelUserForm::SetOptions(bool ShowAnonymous, bool CheckLock)
{
    Separator->setVisible(ShowAnonymous);
    bAnonymous->setVisible(ShowAnonymous);
    m_checkLock = CheckLock;
}

// Rebuilds the list for the current class and selects its first name. If the pupils' dataset is
// not open, the list ends up empty and OK disabled.
void TSelUserForm::ReopenPupils()
{
    fb::DataSet& pupils = dmStat->qUsers;
    dmStat->OpenFormPupils(dmStat->qForms, pupils, nullptr);

    // Each name travels with its code, so sorting cannot part them, and the list need not match
    // the dataset's row order.
    std::vector<std::pair<QString, int>> items;
    if (pupils.isOpen()) {
        const int name = pupils.fieldIndex(QStringLiteral("UNAME"));
        const int code = pupils.fieldIndex(QStringLiteral("SCBOYCODE"));
        for (int row = 0; row < pupils.recordCount(); ++row)
            items.emplace_back(pupils.value(row, name).toString(), pupils.value(row, code).toInt());
    }
    // The pupils read in the order of the database's collation; the list
    // shows them as a Russian reader sorts names.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // Stable, so that names the collator holds equal keep the order in which they were read.
    std::stable_sort(items.begin(), items.end(),
                     [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });

    lvPupils->setUpdatesEnabled(false);
    {
        // With the signals blocked, itemSelectionChanged does not reach UpdateOK for each step; it
        // is called once at the end instead.
        const QSignalBlocker quiet(lvPupils);
        lvPupils->clear();
        for (const auto& [text, code] : items) {
            auto* item = new QListWidgetItem(text, lvPupils);
            item->setData(Qt::UserRole, code);
        }
        if (lvPupils->count() > 0)
            lvPupils->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    lvPupils->setUpdatesEnabled(true);
    FitPupilsWidth();
    UpdateOK();
}

void TSelUserForm::FitPupilsWidth()
{
    // A pupil picks her own name, and two alike differ at their ends: the
    // list is never narrower than the class's longest name, so the window
    // opens wide enough for it whatever size was kept before.
    // Only a name longer than the screen allows is shortened, in its middle,
    // so that its beginning and its end are seen.
    int widest = 0;
    for (int i = 0; i < lvPupils->count(); ++i)
        widest = qMax(widest, lvPupils->sizeHintForIndex(lvPupils->model()->index(i, 0)).width());
    // Room for the scroll bar is always counted, shown or not, so its appearance does not cut into
    // the names. With a widest name of 180, a frame of 1, no spacing and a bar of 17, the list
    // wants 199.
    int wanted = widest + 2 * (lvPupils->frameWidth() + lvPupils->spacing()) +
                 lvPupils->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        int buttons = 0;
        // The anonymous button counts even while hidden, so the result does not depend on
        // SetOptions.
        for (const QPushButton* b : {bOK, bCancel, bAnonymous})
            buttons = qMax(buttons, b->sizeHint().width());
        const QMargins margins = layout()->contentsMargins();
        // The window's frame, which the window manager adds, is allowed for generously.
        constexpr int FrameAllowance = 16;
        const int others = margins.left() + margins.right() + 2 * layout()->spacing() + gForms->maximumWidth() +
                           buttons + FrameAllowance;
        // The cap is what the screen leaves beside the other parts. Margins of 9 and 9, two gaps
        // of 6, 110 for the classes, 80 for the buttons and 16 for the frame make 236, so on a
        // screen 800 wide the list gets at most 564.
        wanted = qMin(wanted, screen->availableGeometry().width() - others);
    }
    lvPupils->setMinimumWidth(wanted);
}

void TSelUserForm::UpdateOK()
{
    const bool selected = !lvPupils->selectedItems().isEmpty();
    bOK->setEnabled(selected);
    // OK is the default button only while a name is selected.
    bOK->setDefault(selected);
}

void TSelUserForm::OKClick()
{
    const QList<QListWidgetItem*> selected = lvPupils->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.first();
    // The code comes from the item, not from the current row of qUsers, which does not follow the
    // list.
    PupilCode = item->data(Qt::UserRole).toInt();
    const fb::Params code{{QStringLiteral("CODE"), PupilCode}};
    PupilPassword = dmStat->GetSQLValue(PasswordSql, 0, code);
    // Class and name together: class 7B and the item Ivanova give "7B: Ivanova".
    PupilName = dmStat->qForms.value(QStringLiteral("FORMNAME")).toString() + QStringLiteral(": ") + item->text();
    // Any text in ULocked counts as a lock. The window then stays open, and the fields filled
    // above are overwritten by the next OK.
    if (m_checkLock && !dmStat->GetSQLValue(LockedSql, 0, code).isEmpty()) {
        Warning(seluser::PupilLockedText);
        return;
    }
    accept();
}

// The width was measured in the old font, so a new one calls for measuring again.
void TSelUserForm::changeEvent(QEvent* event)
{
    TPlacedForm::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitPupilsWidth();
}

void TSelUserForm::showEvent(QShowEvent* event)
{
    // The base class goes first, so the move below has the last word on the position. A maximized
    // or full-screen window is left where it is.
    TPlacedForm::showEvent(event);
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // Centred by the outer frame within the free desktop area: a frame of 600 by 400 on an
        // area of 1920 by 1040 at the origin lands at 660, 320.
        move(desktop.x() + (desktop.width() - frameGeometry().width()) / 2,
             desktop.y() + (desktop.height() - frameGeometry().height()) / 2);
    }
}

// Returns true with the pupil's code and name, or with -1 and the anonymous name. On cancel it
// returns false with Code -2 and leaves Name alone.
bool SelectPupil(int& Code, QString& Name, bool ShowAnonymous, bool CheckLock)
{
    Code = -1;
    const auto form = std::make_unique<TSelUserForm>(Backdrop());
    form->SetOptions(ShowAnonymous, CheckLock);
    // One form serves all rounds, so its selection outlives a cancelled password prompt.
    for (;;) {
        const int result = os::execModal(*form);
        if (result == TSelUserForm::AnonymousResult) {
            Code = -1;
            Name = seluser::AnonymousName;
            return true;
        }
        if (result != QDialog::Accepted) {
            Code = -2;
            return false;
        }
        QString typed;
        bool cancelled = false;
        // The typed text starts empty, so a pupil whose stored password is empty is not asked at
        // all. Otherwise the prompt returns after each wrong entry until the text matches or the
        // user cancels.
        while (typed != form->PupilPassword) {
            if (!InputPassword(seluser::PasswordCaption, seluser::PasswordLabel, typed)) {
                cancelled = true;
                break;
            }
            if (typed != form->PupilPassword)
                Warning(seluser::WrongPasswordText);
        }
        if (cancelled)
            continue; // the same class and pupil are still chosen
        Code = form->PupilCode;
        Name = form->PupilName;
        return true;
    }
}
