/*
 * Shows the journal of pupils' movements for one object and a range of dates, arrivals above and
 * departures below. The constructor builds two fixed-column models over two member lists, and each
 * load fills the lists through ReadRecords and resets the models. Showing the window queues a
 * refresh once a data module and an object id are set, so SetObjectID belongs before the window is
 * shown. Button handlers run through RunShowingFailure, while LoadJournal itself lets errors go to
 * its caller.
 */
#include "Movement_JournalFormUnit.h"

#include "FixedList.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Query.h"
#include "platform/os/Exceptions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The arrivals' columns and the departures' captions of the same items.
QList<TFixedColumn> arrivals()
{
    // The third member is set only for the two date columns of each list. DATE_IN is also the
    // column LoadJournal's statement sorts by, so a rename on the server touches both places.
    return {{QStringLiteral("Дата приема"), QStringLiteral("DATE_IN"), true},
            {QStringLiteral("Принят в ОУ"), QStringLiteral("IN_OU")},
            {QStringLiteral("Принят в класс"), QStringLiteral("IN_CLASS")},
            {QStringLiteral("Тип класса"), QStringLiteral("TYPE_CLASS")},
            {QStringLiteral("Учащийся"), QStringLiteral("PUPIL")},
            {QStringLiteral("Пол"), QStringLiteral("SEX")},
            {QStringLiteral("Номер приказа"), QStringLiteral("NUM_ORDER")},
            {QStringLiteral("Дата приказа"), QStringLiteral("DATE_ORDER"), true},
            {QStringLiteral("Принят из"), QStringLiteral("IN_IS")},
            {QStringLiteral("Принят из ОУ следующего вида"), QStringLiteral("IN_OU_VID")},
            {QStringLiteral("Принят из ОУ (краткое наименование)"), QStringLiteral("IN_OU_SHORT")},
            {QStringLiteral("Принят из ОУ организационно-правовой формы"), QStringLiteral("IN_OU_LEGAL")},
            {QStringLiteral("Принят из ОУ следующего района"), QStringLiteral("IN_OU_DISTRICT")}};
}

QList<TFixedColumn> departures()
{
    return {{QStringLiteral("Дата выбытия"), QStringLiteral("DATE_OUT"), true},
            {QStringLiteral("Выбыл из ОУ"), QStringLiteral("OUT_OU")},
            {QStringLiteral("Выбыл из класса"), QStringLiteral("OUT_CLASS")},
            {QStringLiteral("Тип класса"), QStringLiteral("TYPE_CLASS")},
            {QStringLiteral("Учащийся"), QStringLiteral("PUPIL")},
            {QStringLiteral("Пол"), QStringLiteral("SEX")},
            {QStringLiteral("Номер приказа"), QStringLiteral("NUM_ORDER")},
            {QStringLiteral("Дата приказа"), QStringLiteral("DATE_ORDER"), true},
            {QStringLiteral("Выбыл в"), QStringLiteral("OUT_TO")},
            {QStringLiteral("Выбыл в ОУ следующего вида"), QStringLiteral("OUT_OU_VID")},
            {QStringLiteral("Выбыл в ОУ (краткое наименование)"), QStringLiteral("OUT_OU_SHORT")},
            {QStringLiteral("Выбыл в ОУ организационно-правовой формы"), QStringLiteral("OUT_OU_LEGAL")},
            {QStringLiteral("Выбыл в ОУ следующего района"), QStringLiteral("OUT_OU_DISTRICT")}};
}

// Pins the header at 32 pixels in both grids, so that its height does not follow the captions.
void journalLook(QTableView& grid)
{
    grid.horizontalHeader()->setFixedHeight(32);
}

// The box belongs to its Qt parent, so the caller keeps a plain pointer and must not delete it.
NullableDateEdit* journalDateBox(QWidget* parent, const QString& name, const QDate& date)
{
    auto* box = new NullableDateEdit(parent);
    box->setObjectName(name);
    box->addCalendarButton();
    box->setDate(date);
    return box;
}

} // namespace

// The constructor passes this to the base class before the form itself is built, so it must not
// depend on any member.
QString TMovement_JournalForm::GeometrySection()
{
    return QStringLiteral("Movement_JournalForm");
}

// The object id starts as null, which keeps showEvent from reading anything until SetObjectID has
// been called.
TMovement_JournalForm::TMovement_JournalForm(QWidget* owner, TChildDM* dm)
    : TListWindow(owner, GeometrySection(), FixedListGeometryKeys()), m_dm(dm), m_objId(VarNull())
{
    setObjectName(QStringLiteral("Movement_JournalForm"));
    setWindowTitle(QStringLiteral("Движение учащихся"));
    resize(900, 560);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    // Taken once, so that both boxes start from the same day: on 15 March 2024 they show 1
    // September 2023 and 15 March 2024.
    const QDate today = Today();
    deDT_FROM = journalDateBox(this, QStringLiteral("deDT_FROM"), SchoolYearStart(today));
    deDT_TO = journalDateBox(this, QStringLiteral("deDT_TO"), today);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setDefault(true);
    eSearch = new QLineEdit(this);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    // The design's text field does nothing in the journal: a field without a
    // caption or a use is not shown.
    eSearch->hide();
    top->addWidget(new QLabel(QStringLiteral("Дата с:"), this));
    top->addWidget(deDT_FROM);
    top->addWidget(new QLabel(QStringLiteral("Дата по:"), this));
    top->addWidget(deDT_TO);
    top->addWidget(btnRefresh);
    top->addStretch(1);
    top->addWidget(eSearch);
    main->addLayout(top);

    // One list serves both a model and its view, so the column positions of the two agree.
    const QList<TFixedColumn> in = arrivals();
    const QList<TFixedColumn> out = departures();
    m_in = new TFixedListModel(in, this);
    m_out = new TFixedListModel(out, this);
    auto* grids = new QSplitter(Qt::Vertical, this);
    grInPupil = MakeFixedListView(grids, m_in, in, QStringLiteral("grInPupil"));
    grOutPupil = MakeFixedListView(grids, m_out, out, QStringLiteral("grOutPupil"));
    journalLook(*grInPupil);
    journalLook(*grOutPupil);
    grids->addWidget(grInPupil);
    grids->addWidget(grOutPupil);
    main->addWidget(grids, 1);
    // Both lists are still empty here. LoadJournal calls Reset again after each read, because
    // filling a list does not by itself tell its model.
    m_in->Reset(&m_rows);
    m_out->Reset(&m_departures);

    // makeBottomRow creates the three buttons and fills these pointers, so the lines below that
    // use them must come after it.
    main->addLayout(makeBottomRow(btnGoToFocused, btnExport, btnClose));
    btnGoToFocused->setVisible(false);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    // The settings form may be absent. The controls registered here must be the same four the
    // destructor unregisters.
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        for (QWidget* control : std::initializer_list<QWidget*>{grInPupil, grOutPupil, deDT_FROM, deDT_TO})
            UserSettingsForm->RegisterControl(control);
    }
    // Comes after resize, so that a saved geometry wins and 900 by 560 is only the size without
    // one.
    restoreSavedGeometry();
}

// The controls are still alive here, since Qt deletes child widgets later, in the base class's
// destructor. Unregistering must therefore stay in this body.
TMovement_JournalForm::~TMovement_JournalForm()
{
    if (UserSettingsForm)
        for (QWidget* control : std::initializer_list<QWidget*>{grInPupil, grOutPupil, deDT_FROM, deDT_TO})
            UserSettingsForm->UnregisterControl(control);
}

std::unique_ptr<TMovement_JournalForm> TMovement_JournalForm::CreateWithDM(QWidget* owner, TChildDM* dm)
{
    return std::make_unique<TMovement_JournalForm>(owner, dm);
}

void TMovement_JournalForm::LoadJournal()
{
    if (!m_dm)
        return;
    // Both dates are demanded before the first statement runs, so a box without a date fails the
    // load before either list changes.
    const QDate from = deDT_FROM->requireDate(QStringLiteral("Дата с:"));
    const QDate to = deDT_TO->requireDate(QStringLiteral("Дата по:"));
    // Serves both statements, so arrivals and departures cover the same object and days. The id is
    // copied, so a SetObjectID between the two reads does not split them.
    const auto bind = [&, objId = m_objId](fb::Query& q) {
        q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(objId));
        q.setParam(QStringLiteral("DT_FROM"), fb::Value(from));
        q.setParam(QStringLiteral("DT_TO"), fb::Value(to));
    };
    ReadRecords(*this, *m_dm,
                QStringLiteral("select * from R_MOVEMENT_JOURNAL_IN(:OBJ_ID,:DT_FROM,:DT_TO) ORDER BY DATE_IN"), bind,
                m_rows);
    m_in->Reset(&m_rows);
    // Without the departures' procedure the second statement would fail, so the load ends here
    // with the arrivals shown.
    if (!hasDepartures())
        return;
    ReadRecords(*this, *m_dm,
                QStringLiteral("select * from R_MOVEMENT_JOURNAL_OUT(:OBJ_ID,:DT_FROM,:DT_TO) ORDER BY DATE_OUT"), bind,
                m_departures);
    m_out->Reset(&m_departures);
}

// Looks the procedure up in the server's system table, where unquoted names are stored in
// capitals. An error leaves the member unset, so the next load asks again. Needs m_dm, which
// LoadJournal has checked.
bool TMovement_JournalForm::hasDepartures()
{
    if (!m_hasDepartures) {
        TAssociativeArrayList found;
        ReadRecords(*this, *m_dm,
                    QStringLiteral("SELECT COUNT(*) AS N FROM RDB$PROCEDURES "
                                   "WHERE RDB$PROCEDURE_NAME = 'R_MOVEMENT_JOURNAL_OUT'"),
                    [](fb::Query&) {}, found);
        m_hasDepartures = found.GetCount() > 0 && found.GetItem(0)->GetValue(QStringLiteral("N")).toInt() > 0;
    }
    return *m_hasDepartures;
}

// Months from September on belong to the year that starts then, earlier ones to the year before: 1
// September 2024 gives itself, 31 August 2024 gives 1 September 2023.
QDate TMovement_JournalForm::SchoolYearStart(const QDate& day)
{
    return QDate(day.month() >= 9 ? day.year() : day.year() - 1, 9, 1);
}

// A spontaneous event comes from the window system, such as restoring a minimised window, and must
// not read again. The refresh is queued so that it runs after this event is handled, not inside
// it.
void TMovement_JournalForm::showEvent(QShowEvent* event)
{
    TListWindow::showEvent(event);
    // The journal opens read, for the object it was opened for.
    if (!event->spontaneous() && m_dm && !VarIsNullOrEmpty(m_objId))
        QMetaObject::invokeMethod(this, [this] { btnRefreshClick(); }, Qt::QueuedConnection);
}

void TMovement_JournalForm::btnRefreshClick()
{
    RunShowingFailure([this] { LoadJournal(); });
}

// Hands over the arrivals' grid and model; the departures are not part of this export.
void TMovement_JournalForm::btnExportClick()
{
    RunShowingFailure([this] { QuickExportInRecordOrder(*this, *grInPupil, *m_in); });
}

// The caller owns the window. It keeps the module's address, so the module must outlive it.
std::unique_ptr<QObject> CreateMovementJournalWindow(TChildDM& dm)
{
    return std::make_unique<TMovement_JournalForm>(nullptr, &dm);
}

} // namespace velmor
