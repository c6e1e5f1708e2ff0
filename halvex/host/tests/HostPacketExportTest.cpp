// Data packets from the browser on a copy of the demo school: the school's
// full export shows the check's warning, then the export dialog, and writes
// the archive; the district body's bar opens the mass export window on its
// schools.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packetwindows/ExportParamsFormUnit.h"
#include "halvex/exchange/packetwindows/MassExportFormUnit.h"
#include "halvex/exchange/packetwindows/ShowLogFormUnit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/base/VelmorSysUtils.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// The packet exports are driven as a user would drive them: a host starts on the demo school, an
// object is focused in the tree, and a button on the bar is clicked. Handlers for the modal
// windows and scripted answers for the file and message boxes stand ready before the step that
// brings them up, since a modal window holds its caller until it closes. The school's export runs
// to the end, its threads are waited for, and the written archive is opened again and compared.
// The district body's window is only read and then cancelled.
class HostPacketExport : public HostOnDemoSchool
{
protected:
    // The order matters: the geometry file is named before the host starts, and the connector can
    // be reached only through the program that startHost() creates. A fatal failure in startHost()
    // leaves SetUp at once, so a missing program is not dereferenced below.
    void SetUp() override
    {
        HostOnDemoSchool::SetUp();
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        ASSERT_NO_FATAL_FAILURE(startHost());
        // The institution and the exchange folder the demo's ini names.
        auto& c = program->Host().Connector();
        c.DatabaseLevel = 1;
        // The packet's header is checked against this number at the end of the school's export:
        // 5012000012 comes back as the header name 5012000012.xml.
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("5012000012"));
        // The folder lies in the test's own directory and must exist before the export, because
        // the save dialog is expected to start in it.
        c.ExchangeFolder = dir.filePath(QStringLiteral("school-exchange"));
        ASSERT_TRUE(QDir().mkpath(c.ExchangeFolder));
    }
};

TEST_F(HostPacketExport, TheSchoolExportsItsDataAfterTheCheck)
{
    // The ids are a path from the top of the tree; a single id focuses a top-level object. The bar
    // is searched after this, so that the buttons found are those for the school.
    hosttest::focusObject(*w, {kSchool}, QString());
    QToolButton* exportButton = hosttest::barButton(*w, QStringLiteral("Выгрузка данных"));
    ASSERT_NE(exportButton, nullptr);
    ASSERT_NE(hosttest::barButton(*w, QStringLiteral("Отправить обновление")), nullptr);

    testsupport::ScriptedPrompts prompts;
    const QString exchange = dir.filePath(QStringLiteral("school-exchange"));
    // The window has no root: the file is named after the school.
    const QString proposed = QStringLiteral("МБОУ СОШ № 12(%1).exp").arg(velmor::Today().toString(u"dd-MM-yyyy"));
    // On 5 March 2024 the proposed name would be "МБОУ СОШ № 12(05-03-2024).exp". The same string
    // is used for the answer to the save dialog and for the check of the name it offered.
    const QString file = QDir(exchange).filePath(proposed);
    // Gathers the class names of the windows in the order they appear. Comparing the whole list
    // later catches a missing window as well as a swapped order.
    QStringList shown;
    QString log;
    // Set before the click, because the click does not come back while a modal window is open.
    onNextModal([&](QWidget* first) {
        shown << QString::fromLatin1(first->metaObject()->className());
        auto* logForm = qobject_cast<velmor::TShowLogForm*>(first);
        // An unexpected window is closed so that the modal loop can end; the test then fails on
        // the list of class names instead of hanging.
        if (!logForm) {
            first->close();
            return;
        }
        // The text is copied while the window is still open; the comparison itself waits until the
        // export is over.
        log = logForm->memoLog->toPlainText();
        // The handler for the second window is set from inside the first, before the close button
        // lets the export go on to its parameters.
        onNextModal([&](QWidget* second) {
            shown << QString::fromLatin1(second->metaObject()->className());
            auto* form = qobject_cast<velmor::TExportParamsForm*>(second);
            if (!form) {
                second->close();
                return;
            }
            // The answer is queued first, since the next call opens the save dialog and needs it
            // at once.
            prompts.answerSaveFile(file);
            form->edFileNamePropertiesButtonClick();
            form->btnOk->click();
        });
        logForm->btnClose->click();
    });
    exportButton->click();
    // The thread says it is done once the GUI thread runs again.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Экспорт данных завершен."));
    // The archive is opened further down, so the export's threads must have finished writing it by
    // then.
    ASSERT_NO_FATAL_FAILURE(hosttest::waitForThreads());

    EXPECT_EQ(shown, (QStringList{QStringLiteral("velmor::TShowLogForm"), QStringLiteral("velmor::TExportParamsForm")}));
    EXPECT_EQ(log, QStringLiteral("Предупреждение: В ОУ нет выпускных классов"));
    // The save dialog started in the exchange folder on a plain file name.
    ASSERT_FALSE(prompts.shown().isEmpty());
    // The save dialog comes first in the record, ahead of the closing message. For a file dialog,
    // message.text holds the start folder and preset the offered file name.
    EXPECT_EQ(prompts.shown().first().kind, testsupport::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(prompts.shown().first().message.text, exchange);
    EXPECT_EQ(prompts.shown().first().preset, proposed);
    // Reading the archive back through the packet class proves that the file is complete enough to
    // open, not just that it exists.
    const velmor::TDataPacket packet = velmor::TDataPacket::Open(file);
    EXPECT_EQ(packet.HeaderName, QStringLiteral("5012000012.xml"));
    EXPECT_EQ(packet.TableNames.size(), 13);
    EXPECT_EQ(packet.Header.Value(QStringLiteral("packet_type")), QStringLiteral("up"));
}

TEST_F(HostPacketExport, TheDistrictBodyListsItsSchoolsForUpdates)
{
    // Two ids give a two-step path: the district body is found beneath the regional one.
    hosttest::focusObject(*w, {kRegionalBody, kDistrictBody}, QString());
    QToolButton* button = hosttest::barButton(*w, QStringLiteral("Обновления для школ"));
    ASSERT_NE(button, nullptr) << hosttest::barCaptions(*w) << " focused "
                               << w->Module()->FocusedCaption.toString().toStdString();
    QStringList schools;
    QString kind;
    onNextModal([&](QWidget* modal) {
        kind = QString::fromLatin1(modal->metaObject()->className());
        if (auto* form = qobject_cast<velmor::TMassExportForm*>(modal)) {
            // Column 1 holds the school's name. The rows are taken in the order shown, so the
            // comparison below fixes the sorting as well as the content.
            for (int r = 0; r < form->grExportObjects->rowCount(); ++r)
                schools << form->grExportObjects->item(r, 1)->text();
            // Cancelling ends the modal loop without starting an export.
            form->btnCancel->click();
        } else {
            modal->close();
        }
    });
    button->click();
    // Without any window the string would still be empty, so this also proves that the button
    // opened one.
    EXPECT_EQ(kind, QStringLiteral("velmor::TMassExportForm"));
    EXPECT_EQ(schools, (QStringList{QStringLiteral("МБОУ СОШ № 7"), QStringLiteral("Школа № 2")}));
}

} // namespace
