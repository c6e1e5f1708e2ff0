/*
 * Lets the user tick child objects and exports one data packet for each into a chosen folder. The
 * constructor restores the last folder, has the data module supply the objects and sets the first
 * state of the OK button; after that a timer, running while the dialog is open, keeps the button
 * in step with IsReady(). The table is the only store: ticks, captions and ids are read back from
 * its cells when btnOkClick() exports the ticked rows in order. Every close passes through done(),
 * which stops the timer and saves the folder.
 */
#include "MassExportFormUnit.h"

#include "ExportDialogParts.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

// These are both the table's columns and the positions in the list given to AppendRow(), so the
// order here must match the order in which the values are supplied.
enum Column { kTick, kCaption, kObjId, kTypeId };

// The size is neither stored nor restored, but the target folder is kept along with the geometry.
// The constructor and done() must use the same keys for the folder to come back.
TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.size = TGeometryKeys::Size::None;
    keys.directory = true;
    return keys;
}

// An invalid colour leaves the widget's palette as it is, so a style with no colour set does not
// paint over the default.
void paintWith(QWidget& widget, QPalette::ColorRole role, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
}

} // namespace

QString TMassExportForm::GeometrySection()
{
    return QStringLiteral("MassExportForm");
}

TMassExportForm::TMassExportForm(QWidget* owner, TChildDM& dm)
    : QDialog(owner, FixedExportDialogFlags())
    , m_dm(dm)
{
    setObjectName(GeometrySection());
    setWindowTitle(QStringLiteral("Сформировать обновления"));

    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Выгрузить в папку:"), this));
    edDirectory = MakeExportTargetField(this, QStringLiteral("edDirectory"), edDirectoryButton);
    paintWith(*edDirectory, QPalette::Base, ColorFromBGR(15794175));
    main->addWidget(edDirectory);

    auto* group = new QGroupBox(QStringLiteral("Укажите объекты для которых нужно сформировать обновления:"), this);
    auto* groupLayout = new QVBoxLayout(group);
    grExportObjects = new QTableWidget(0, 4, group);
    grExportObjects->setObjectName(QStringLiteral("grExportObjects"));
    grExportObjects->horizontalHeader()->hide();
    grExportObjects->verticalHeader()->hide();
    grExportObjects->setShowGrid(false);
    grExportObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    grExportObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    grExportObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grExportObjects->setColumnWidth(kTick, 30);
    grExportObjects->setColumnWidth(kCaption, 432);
    // Stretching takes precedence over the width set above: the caption fills whatever the tick
    // column leaves free.
    grExportObjects->horizontalHeader()->setSectionResizeMode(kCaption, QHeaderView::Stretch);
    // The two id columns only carry data for the export; hiding them leaves their items readable.
    grExportObjects->setColumnHidden(kObjId, true);
    grExportObjects->setColumnHidden(kTypeId, true);
    grExportObjects->setMinimumSize(470, 240);
    if (MainDM) {
        paintWith(*grExportObjects, QPalette::Base, MainDM->GridGrayStyle.Color);
        paintWith(*grExportObjects, QPalette::Highlight, MainDM->GridGrayStyleSelection.Color);
        paintWith(*grExportObjects, QPalette::HighlightedText, MainDM->GridGrayStyleSelection.TextColor);
    }
    groupLayout->addWidget(grExportObjects);
    main->addWidget(group, 1);

    main->addLayout(MakeExportButtons(this, btnOk, btnCancel));

    // Readiness is polled about three times a second instead of being tied to signals, so a typed
    // folder, a picked one and a changed tick are all noticed in the same way.
    ValidationTimer = new QTimer(this);
    ValidationTimer->setInterval(333);

    connect(edDirectoryButton, &QAction::triggered, this, [this] { edDirectoryPropertiesButtonClick(); });
    connect(ValidationTimer, &QTimer::timeout, this, [this] { ValidationTimerTimer(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(edDirectory);
        UserSettingsForm->RegisterControl(grExportObjects);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // The folder and the rows must both be in place before IsReady() is asked, so that the button
    // starts in the right state and not only after the first tick of the timer.
    edDirectory->setText(RestoreWindowGeometry(*this, GeometrySection(), geometryKeys()).directory);
    LoadObjects();
    btnOk->setEnabled(IsReady());
}

TMassExportForm::~TMassExportForm()
{
    if (UserSettingsForm) {
        UserSettingsForm->UnregisterControl(edDirectory);
        UserSettingsForm->UnregisterControl(grExportObjects);
    }
}

int TMassExportForm::ShowModal()
{
    return os::execModal(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

void TMassExportForm::ClearRows()
{
    grExportObjects->setRowCount(0);
}

// A list that is too short is accepted: a missing value reads as an unset variant, which gives no
// tick, an empty caption or an empty id. The values true, "A", 17, 3 make a ticked row "A" with
// object id 17 and type id 3. Every row must get an item in each column, because IsReady() and
// btnOkClick() use the items without testing for null. The table owns the items once they are set.
void TMassExportForm::AppendRow(const QVariantList& values)
{
    const int row = grExportObjects->rowCount();
    grExportObjects->insertRow(row);
    auto* tick = new QTableWidgetItem;
    // The check box works through this flag although the table's edit triggers are off; those only
    // keep cell editors from opening.
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    tick->setCheckState(values.value(kTick).toBool() ? Qt::Checked : Qt::Unchecked);
    grExportObjects->setItem(row, kTick, tick);
    auto* caption = new QTableWidgetItem(values.value(kCaption).toString());
    caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grExportObjects->setItem(row, kCaption, caption);
    for (const int column : {kObjId, kTypeId}) {
        auto* item = new QTableWidgetItem;
        // Kept as a variant under the user role and not as text, so the export gets the id in the
        // type it came in.
        item->setData(Qt::UserRole, values.value(column));
        grExportObjects->setItem(row, column, item);
    }
}

void TMassExportForm::LoadObjects()
{
    m_dm.GetChildObjects(*this);
}

// Needs a folder text and at least one tick. Only emptiness is tested, not whether the folder
// exists.
bool TMassExportForm::IsReady() const
{
    if (edDirectory->text().isEmpty())
        return false;
    for (int row = 0; row < grExportObjects->rowCount(); ++row)
        if (grExportObjects->item(row, kTick)->checkState() == Qt::Checked)
            return true;
    return false;
}

void TMassExportForm::edDirectoryPropertiesButtonClick()
{
    // One variable serves as the starting folder and as the result; the field is written only when
    // the choice was confirmed, so cancelling keeps the old text.
    QString folder = edDirectory->text();
    if (SelectDirectory(QStringLiteral("Выберите директорию для сохранения обновлений..."), folder, folder))
        edDirectory->setText(folder);
}

void TMassExportForm::ValidationTimerTimer()
{
    btnOk->setEnabled(IsReady());
}

void TMassExportForm::btnOkClick()
{
    // The rows are gathered first because each export call is told whether it is the last one,
    // which can only be known from the complete list.
    std::vector<int> ticked;
    for (int row = 0; row < grExportObjects->rowCount(); ++row)
        if (grExportObjects->item(row, kTick)->checkState() == Qt::Checked)
            ticked.push_back(row);
    // The packets are named by the cleaned captions: a caption that cleans
    // to a name an earlier row took gets its object id, so that no packet
    // of this run overwrites another.
    QSet<QString> taken;
    // The whole loop is inside the try, so the first failure is shown once and the rows after it
    // are not exported.
    try {
        for (const int row : ticked) {
            const QString caption = grExportObjects->item(row, kCaption)->text();
            const QVariant objId = grExportObjects->item(row, kObjId)->data(Qt::UserRole);
            QString name = caption;
            // Names are compared in lower case, so two that differ only in case count as the same.
            // If two rows are both called "A" and the second has object id 17, the first packet is
            // named from "A" and the second from "A (17)".
            if (taken.contains(ClearFileName(name).toLower()))
                name = caption + QStringLiteral(" (") + objId.toString() + u')';
            taken.insert(ClearFileName(name).toLower());
            // The title keeps the plain caption, while the packet name may carry the id. The final
            // argument is 1 for the last ticked row only: with rows 0, 2 and 5 ticked the calls
            // get 0, 0 and 1. With nothing ticked the loop body does not run, so back() is not
            // reached on an empty list.
            GetFrameworkDialogs().ExportDataPacket(m_dm, QStringLiteral("Выгрузка данных: ") + caption, objId,
                                                   grExportObjects->item(row, kTypeId)->data(Qt::UserRole), name, true,
                                                   false, edDirectory->text(), row == ticked.back() ? 1 : 0);
        }
    } catch (...) {
        os::showException(std::current_exception());
    }
    accept();
}

// The timer starts with the window and not in the constructor, so a dialog that is built but not
// shown does no polling, and one shown again after done() resumes it.
void TMassExportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ValidationTimer->start();
}

// accept() and reject() both arrive here, so the folder is remembered after a cancel as well as
// after an export.
void TMassExportForm::done(int result)
{
    ValidationTimer->stop();
    TWindowExtras extras;
    extras.directory = edDirectory->text();
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys(), extras);
    QDialog::done(result);
}

} // namespace velmor
