#include "ObjectFilterFormUnitPupilByName.h"

#include "FixedList.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

QList<TFixedColumn> columns()
{
    return {{QString(), QStringLiteral("SCHOLAR_ID")},
            {QStringLiteral("ОУ"), QStringLiteral("OU_CAPTION"), false, 120},
            {QStringLiteral("Класс"), QStringLiteral("CLASS_CAPTION")},
            {QStringLiteral("Фамилия"), QStringLiteral("F"), false, 100},
            {QStringLiteral("Имя"), QStringLiteral("I"), false, 100},
            {QStringLiteral("Отчество"), QStringLiteral("O"), false, 100},
            {QString(), QStringLiteral("CLASS_ID")},
            {QString(), QStringLiteral("LINK_ID")},
            {QString(), QStringLiteral("CLASS_TYPE_ID")},
            {QStringLiteral("Дата рождения"), QStringLiteral("D"), true}};
}

} // namespace

QString TObjectFilterFormPupilByName::GeometrySection()
{
    return QStringLiteral("ObjectFilterFormPupilByName");
}

TObjectFilterFormPupilByName::TObjectFilterFormPupilByName(QWidget* owner, TChildDM* dm)
    : TListWindow(owner, GeometrySection(), FixedListGeometryKeys()), m_dm(dm), m_rootId(VarNull()),
      m_kind(VarNull())
{
    setObjectName(QStringLiteral("ObjectFilterFormPupilByName"));
    setWindowTitle(QStringLiteral("Поиск ученика по фамилии"));
    resize(760, 480);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    eSearch = new QLineEdit(this);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    btnSearch = new QPushButton(QStringLiteral("Искать"), this);
    btnSearch->setDefault(true);
    top->addWidget(eSearch, 1);
    top->addWidget(btnSearch);
    main->addLayout(top);

    const QList<TFixedColumn> listed = columns();
    m_model = new TFixedListModel(listed, this);
    grFilteredObjectsList = MakeFixedListView(this, m_model, listed, QStringLiteral("grFilteredObjectsList"));
    for (const int hidden : {int(kColScholarId), int(kColClassId), int(kColLinkId), int(kColClassTypeId)})
        grFilteredObjectsList->setColumnHidden(hidden, true);
    grFilteredObjectsList->horizontalHeader()->setStretchLastSection(true);
    m_model->Reset(&m_rows);
    main->addWidget(grFilteredObjectsList, 1);

    main->addLayout(makeBottomRow(btnGoToFocused, btnExport, btnClose));

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnGoToFocused, &QPushButton::clicked, this, [this] { btnGoToFocusedClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(grFilteredObjectsList, &QAbstractItemView::doubleClicked, this, [this] { btnGoToFocusedClick(); });
    connect(grFilteredObjectsList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { focusedRecordChanged(); });
    connect(grFilteredObjectsList->model(), &QAbstractItemModel::modelReset, this,
            [this] { focusedRecordChanged(); });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grFilteredObjectsList);
    }
    restoreSavedGeometry();
}

TObjectFilterFormPupilByName::~TObjectFilterFormPupilByName()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grFilteredObjectsList);
}

std::unique_ptr<TObjectFilterFormPupilByName> TObjectFilterFormPupilByName::CreateWithDM(QWidget* owner,
                                                                                       TChildDM* dm)
{
    return std::make_unique<TObjectFilterFormPupilByName>(owner, dm);
}

void TObjectFilterFormPupilByName::Search()
{
    if (!m_dm)
        return;
    const bool workers = !VarIsNullOrEmpty(m_kind) && m_kind.toInt() == 2;
    grFilteredObjectsList->setColumnHidden(kColClass, workers);
    const QString name = eSearch->text();
    ReadRecords(*this, *m_dm,
                workers ? QStringLiteral("select * from R_WORKER_BY_NAME_GET(:NAME)")
                        : QStringLiteral("select * from R_SCHOLAR_BY_NAME_GET(:NAME)"),
                [&name](fb::Query& q) {
                    // Exactly as typed: no trimming, no wildcards.
                    q.setParam(QStringLiteral("NAME"), fb::Value(name));
                },
                m_rows);
    m_model->Reset(&m_rows);
}

void TObjectFilterFormPupilByName::focusedRecordChanged()
{
    btnGoToFocused->setEnabled(grFilteredObjectsList->currentIndex().isValid());
}

void TObjectFilterFormPupilByName::btnSearchClick()
{
    RunShowingFailure([this] { Search(); });
}

void TObjectFilterFormPupilByName::btnGoToFocusedClick()
{
    const TAssociativeArray* row = m_model->Record(FocusedModelRow(*grFilteredObjectsList));
    done(mrOk);
    if (!row || !m_dm)
        return;
    const QVariant scholarId = row->GetValue(QStringLiteral("SCHOLAR_ID"));
    if (VarIsNullOrEmpty(scholarId) || scholarId.toLongLong() == 0)
        return;
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), scholarId);
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        RunShowingFailure([&] { window->GoToObject(target); });
}

void TObjectFilterFormPupilByName::btnExportClick()
{
    RunShowingFailure([this] { QuickExportInRecordOrder(*this, *grFilteredObjectsList, *m_model); });
}

std::unique_ptr<QObject> CreateByNameSearchWindow(TChildDM& dm)
{
    return std::make_unique<TObjectFilterFormPupilByName>(nullptr, &dm);
}

} // namespace velmor
