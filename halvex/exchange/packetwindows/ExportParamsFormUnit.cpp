/*
 * Asks for the target file and the scope of an export and keeps the answers for the caller to read
 * through the getters. "Экспорт" is disabled until a file has been picked in the save prompt, and
 * btnOkClick then checks the date before it accepts. Accepting and rejecting both end in done(),
 * which saves the window position that the constructor restores. SetSchoolCaption has to be called
 * before the folder button is pressed, since the caption is read at that moment.
 */
#include "ExportParamsFormUnit.h"

#include "ExportDialogParts.h"
#include "PacketExportUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/Prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The two buttons exclude each other because they share the group box as parent. The first is
// checked here, before the constructor connects its handlers, so the dialog starts with "all data"
// and "without documents".
QGroupBox* radioGroup(QWidget* parent, const QString& name, const QString& caption, QRadioButton*& first,
                      const QString& firstText, QRadioButton*& second, const QString& secondText)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    first = new QRadioButton(firstText, group);
    second = new QRadioButton(secondText, group);
    first->setChecked(true);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(first);
    layout->addWidget(second);
    return group;
}

} // namespace

// Serves as both the object name and the section of the stored position; with another string,
// positions saved earlier would no longer be found.
QString TExportParamsForm::GeometrySection()
{
    return QStringLiteral("ExportParamsForm");
}

TExportParamsForm::TExportParamsForm(TChildDM& dm, QWidget* owner)
    : QDialog(owner, FixedExportDialogFlags())
    , m_dm(dm)
{
    setObjectName(GeometrySection());
    setWindowTitle(QStringLiteral("Экспорт данных"));

    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Выгрузить в файл:"), this));
    edFileName = MakeExportTargetField(this, QStringLiteral("edFileName"), edFileNameButton);
    edFileName->setMinimumWidth(420);
    main->addWidget(edFileName);

    rgBlobFilter = radioGroup(this, QStringLiteral("rgBlobFilter"), QStringLiteral("Выгрузка бинарных данных:"),
                              rbWithoutDocuments, QStringLiteral("не включать документы, фотографии, файлы"),
                              rbWithDocuments, QStringLiteral("включать документы, фотографии, файлы"));
    // The group is hidden but its buttons exist, so WithDocuments() can still be called and gives
    // false as long as the first button stays checked.
    rgBlobFilter->hide();
    main->addWidget(rgBlobFilter);

    rgExportFilter = radioGroup(
        this, QStringLiteral("rgExportFilter"), QStringLiteral("Тип выгрузки:"), rbAllData,
        QStringLiteral("выгружать все данные"), rbChangedSince,
        QStringLiteral("выгружать только те данные, которые были изменены начиная с указанной даты"));
    main->addWidget(rgExportFilter);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Дата, начиная с которой надо выгружать данные"), this));
    ExportDateEdit = new NullableDateEdit(this);
    ExportDateEdit->setObjectName(QStringLiteral("ExportDateEdit"));
    ExportDateEdit->addCalendarButton();
    ExportDateEdit->setDisplayFormat(dm.Connector().FormatSettings.ShortDateFormat);
    // Matches the initial choice of all data; the toggled handler doesn't run until the choice
    // changes.
    ExportDateEdit->setEnabled(false);
    dateRow->addWidget(ExportDateEdit);
    dateRow->addStretch(1);
    main->addLayout(dateRow);

    main->addLayout(MakeExportButtons(this, btnOk, btnCancel));
    // The layout holds the dialog at its size hint, which is why only the position is saved and
    // restored.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(edFileNameButton, &QAction::triggered, this, [this] { edFileNamePropertiesButtonClick(); });
    // One button is enough to watch: as the two are exclusive, rbChangedSince toggles whichever
    // way the choice goes.
    connect(rbChangedSince, &QRadioButton::toggled, this, [this] { rgExportFilterPropertiesChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    RestoreWindowGeometry(*this, GeometrySection(), TGeometryKeys::PositionOnly());
    // The box starts 60 days back: on 2 March 2026 it shows 1 January 2026.
    ExportDateEdit->setDate(Today().addDays(-60));
}

TExportParamsForm::~TExportParamsForm() = default;

QString TExportParamsForm::FileName() const
{
    return edFileName->text();
}

bool TExportParamsForm::WithDocuments() const
{
    return rbWithDocuments->isChecked();
}

bool TExportParamsForm::ByDate() const
{
    return rbChangedSince->isChecked();
}

// Midnight, local time, at the start of the chosen day. The box holds a date even when all data is
// exported, so ask ByDate() first to know whether it counts.
QDateTime TExportParamsForm::ExportDate() const
{
    return QDateTime(ExportDateEdit->date(), QTime(0, 0));
}

// Used in the proposed file name only when the data module's RootCaption is empty.
void TExportParamsForm::SetSchoolCaption(const QString& caption)
{
    m_schoolCaption = caption;
}

void TExportParamsForm::edFileNamePropertiesButtonClick()
{
    const TVelmorDMConnector& connector = m_dm.Connector();
    // The dialog starts in the folder of the chosen file, or else in the
    // exchange folder (the data folder where the settings name none), with
    // the file's plain name in its name box.
    os::FileRequest request;
    if (const QString chosen = edFileName->text(); !chosen.isEmpty()) {
        // A second press reopens the earlier choice: "D:/out/a.exp" gives the folder "D:/out" and
        // the name "a.exp".
        request.folder = QFileInfo(chosen).absolutePath();
        request.fileName = QFileInfo(chosen).fileName();
    } else {
        request.folder = connector.ExchangeStartFolder();
        request.fileName = ProposedExportFileName(m_dm.RootCaption.isEmpty() ? m_schoolCaption : m_dm.RootCaption,
                                                  Today(), connector.FormatSettings.ShortDateFormat);
    }
    request.filter = QtFileFilter(QStringLiteral("Файл содержащий импорт данных Tesseran 3|*.exp"));
    request.defaultSuffix = QStringLiteral("exp");
    request.owner = this;
    const QString path = os::prompts().saveFile(request);
    // With no path returned, the file chosen earlier and the state of "Экспорт" stay as they were.
    if (path.isEmpty())
        return;
    edFileName->setText(path);
    // Nothing here disables the button again, as the field can't go back to empty.
    btnOk->setEnabled(true);
}

void TExportParamsForm::btnOkClick()
{
    // The data changed since a date need a date: the dialog stays open until
    // the box holds one.
    if (ByDate() && !ExportDateEdit->hasDate()) {
        // The whole text is selected so that the next typing replaces it.
        ExportDateEdit->setFocus();
        ExportDateEdit->selectAll();
        ShowMessageBox(this, QStringLiteral("Укажите дату, начиная с которой надо выгружать данные."),
                       windowTitle(), 2 /* error */, 0 /* OK */);
        return;
    }
    accept();
}

void TExportParamsForm::rgExportFilterPropertiesChange()
{
    // Only the enabled state changes; a date already entered is kept when the user switches to all
    // data and back.
    ExportDateEdit->setEnabled(rbChangedSince->isChecked());
}

// accept(), reject() and the title bar's close button all lead here, so the position is saved on
// cancel too, and before QDialog::done hides the window.
void TExportParamsForm::done(int result)
{
    SaveWindowGeometry(*this, GeometrySection(), TGeometryKeys::PositionOnly());
    QDialog::done(result);
}

} // namespace velmor
