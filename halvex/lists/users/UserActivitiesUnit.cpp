/*
 * Shows when one account started and left applications, on which computer and under which task
 * name, in a table nobody can edit. The constructor builds the empty table and puts the window
 * back where it was kept; LoadLog then fills it and can be called again for another account;
 * ShowModal runs the dialog. The window place is stored by the destructor, under the same section
 * name the constructor reads.
 */
#include "UserActivitiesUnit.h"

#include "UserAdminQueries.h"
#include "UserAdminWindows.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/os/Application.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kSection = QStringLiteral("UserActivitiesForm");

// A null or empty value gives an empty text, so a row without DATE_EXIT has a blank cell there.
// Seconds are dropped: 5 March 2024 14:07:30 is shown as 05.03.2024 14:07.
QString dateTimeText(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return {};
    return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

} // namespace

TUserActivitiesForm::TUserActivitiesForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Активность пользователя"));
    setMinimumSize(600, 400);
    auto* box = new QGroupBox(QStringLiteral("Доступ к приложениям"), this);
    auto* boxLayout = new QVBoxLayout(box);
    grActivities = new QTableWidget(0, 4, box);
    grActivities->setObjectName(QStringLiteral("grActivities"));
    grActivities->setHorizontalHeaderLabels({QStringLiteral("Запуск"), QStringLiteral("Выход"),
                                             QStringLiteral("Имя компьютера"), QStringLiteral("Название задачи")});
    grActivities->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grActivities->verticalHeader()->hide();
    grActivities->horizontalHeader()->setSectionsMovable(false);
    grActivities->horizontalHeader()->setStretchLastSection(true);
    boxLayout->addWidget(grActivities);
    // The captions whole before any row.
    WidenColumnsToTexts(*grActivities);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* main = new QVBoxLayout(this);
    main->addWidget(box, 1);
    main->addLayout(buttons);
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    RestoreUserAdminGeometry(*this, kSection);
}

TUserActivitiesForm::~TUserActivitiesForm()
{
    SaveUserAdminGeometry(*this, kSection);
}

// Sets the row count to what was read, so a second call shortens or lengthens the table; setItem
// then replaces each cell, the table deleting the old item and owning the new one. The language
// goes out as an empty QVariant while there is no connector.
void TUserActivitiesForm::LoadLog(const QVariant& userId)
{
    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT * FROM LOG_LIST (:USER_ID,:LANG_CODE)"),
                      {{QStringLiteral("USER_ID"), userId},
                       {QStringLiteral("LANG_CODE"),
                        VelmorDMConnector ? VelmorDMConnector->Settings.GetValue(QStringLiteral("LANG")) : QVariant()}},
                      rows);
    grActivities->setRowCount(rows.GetCount());
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& r = *rows.GetItem(i);
        // The order here must stay that of the header captions, as cells are placed by position.
        const QStringList texts = {dateTimeText(r.GetValue(QStringLiteral("DATE_START"))),
                                   dateTimeText(r.GetValue(QStringLiteral("DATE_EXIT"))),
                                   VarKeyText(r.GetValue(QStringLiteral("PC_NAME"))),
                                   VarKeyText(r.GetValue(QStringLiteral("TASK_CAPTION")))};
        for (int c = 0; c < texts.size(); ++c)
            grActivities->setItem(i, c, new QTableWidgetItem(texts.at(c)));
    }
    // Done again because the constructor's call saw only the captions.
    WidenColumnsToTexts(*grActivities);
}

// Gives 1 for an accepted dialog and 2 for anything else; the close button rejects, so it gives 2.
int TUserActivitiesForm::ShowModal()
{
    return os::execModal(*this) == QDialog::Accepted ? 1 : 2;
}

} // namespace velmor
