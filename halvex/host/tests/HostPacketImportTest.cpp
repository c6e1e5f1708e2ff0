// Loading data packets from the browser on a copy of the demo school: the
// school sends an update of itself to a file and takes it back; the district
// body's bar opens the import of its schools' exports.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using hosttest::waitForThreads;

namespace {

class HostPacketImport : public HostOnDemoSchool
{
protected:
    void SetUp() override
    {
        HostOnDemoSchool::SetUp();
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        ASSERT_NO_FATAL_FAILURE(startHost());
        auto& c = program->Host().Connector();
        c.DatabaseLevel = 1;
        // The demo's [Organization] keys, which this test's ini leaves out.
        c.OrganizationInfo.SetValue(QStringLiteral("LEVEL"), QStringLiteral("1"));
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("5012000012"));
        c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_FULL_NAME"), QStringLiteral("МБОУ СОШ № 12"));
    }
};

TEST_F(HostPacketImport, TheSchoolSendsAnUpdateAndTakesItBack)
{
    hosttest::focusObject(*w, {kSchool}, QString());
    int row = hosttest::focusParam(*w, QStringLiteral("Полное наименование"));
    ASSERT_GE(row, 0);
    const QString sent = w->grObjectParams->item(row, 1)->text();
    ASSERT_FALSE(sent.isEmpty());
    QToolButton* send = hosttest::barButton(*w, QStringLiteral("Отправить обновление"));
    QToolButton* get = hosttest::barButton(*w, QStringLiteral("Получить обновление"));
    ASSERT_NE(send, nullptr);
    ASSERT_NE(get, nullptr);
    testsupport::ScriptedPrompts prompts;
    const QString file = dir.filePath(QStringLiteral("school.upd"));
    prompts.answerSaveFile(file);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Экспорт данных завершен."));
    send->click();
    waitForThreads();

    // The name changed after the update was sent.
    onNextModal([](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("edListVal"));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // Typed at once, as an input method hands over Cyrillic.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("Другое наименование"),
                            Qt::NoModifier);
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    hosttest::pressEnter(w->grObjectParams);
    row = hosttest::focusParam(*w, QStringLiteral("Полное наименование"));
    ASSERT_EQ(w->grObjectParams->item(row, 1)->text(), QStringLiteral("Другое наименование"));

    // Taking the update back shows the name it carried at once, with the
    // school and its row still focused.
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("МБОУ СОШ № 12"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Импорт данных завершен."));
    get->click();
    waitForThreads();
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_EQ(w->FocusedNode()->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kSchool);
    EXPECT_EQ(w->grObjectParams->currentRow(), row);
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(), sent);
}

TEST_F(HostPacketImport, TheDistrictBodyOpensTheImportWindow)
{
    hosttest::focusObject(*w, {kRegionalBody, kDistrictBody}, QString());
    QToolButton* button = hosttest::barButton(*w, QStringLiteral("Импорт данных школ"));
    ASSERT_NE(button, nullptr);
    QString kind;
    int result = -1;
    onNextModal([&](QWidget* modal) {
        kind = QString::fromLatin1(modal->metaObject()->className());
        auto* form = qobject_cast<velmor::TImportTBLForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->btnClose->click();
        result = form->result();
    });
    button->click();
    EXPECT_EQ(kind, QStringLiteral("velmor::TImportTBLForm"));
    // "Закрыть" without an import: Cancel, so the tree is not reloaded.
    EXPECT_EQ(result, QDialog::Rejected);
}

} // namespace
