// The import wizard as a user reaches it from the browser on a copy of the
// demo school: the simple menu ticked in the user settings, then "Импорт
// объектов из файла" on the school's loaded object with the demo's
// spreadsheet and object XML.

#include "ChildMDIUnit.h"
#include "ExcelImportFormUnit.h"
#include "ExcelImportInitFormUnit.h"
#include "HostOnDemoSchool.h"
#include "HostProgram.h"
#include "HostWindowSteps.h"
#include "MainUnit.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "UserSettingsFormUnit.h"
#include "cxExcelColumnSpinEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <array>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

constexpr qint64 kLoadedObject = 4294967322; // the seed's type 121 under the school

TEST_F(HostOnDemoSchool, TheLoadedObjectImportsTheDemoFiles)
{
    QByteArray ini = testsupport::fileBytes(this->ini);
    ini.replace("[Host]\n", "[Host]\nDatabaseLevel=1\n");
    testsupport::writeFile(this->ini, ini);
    std::unique_ptr<halvexhost::THostProgram> program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    auto* w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    testsupport::ScriptedPrompts prompts;

    // Without the simple menu the command stays off.
    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    EXPECT_FALSE(w->miImport->isEnabled());
    onNextModal([](QWidget* modal) {
        auto* settings = dynamic_cast<velmor::TUserSettingsForm*>(modal);
        ASSERT_NE(settings, nullptr);
        settings->chbSimpleMenu->setChecked(true);
        for (QPushButton* b : settings->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    program->MainWindow().miUserSettings->trigger();
    ASSERT_TRUE(program->Host().UserSettings().SimpleMenu);
    hosttest::focusObject(*w, {kSchool}, {});
    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    ASSERT_TRUE(w->miImport->isEnabled());

    const QDir files(QDir(hosttest::SharedDemoSchool()).filePath(QStringLiteral("import")));
    QString title;
    QStringList sheets, types;
    std::array<int, 4> range{};
    int xmlObjects = 0;
    bool xmlReady = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TExcelImportForm*>(modal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        auto* page = dynamic_cast<velmor::TExcelImportInitForm*>(form->Page(1));
        ASSERT_NE(page, nullptr);
        prompts.answerOpenFile(files.filePath(QStringLiteral("pupils.xlsx")));
        page->bedFileNameButton->click();
        for (int i = 0; i < page->cbExcelSheets->count(); ++i)
            sheets << page->cbExcelSheets->itemText(i);
        types << page->cbObjectTypes->currentText();
        range = {page->edFirstCol->value(), page->edLastCol->value(), page->edFirstRow->value(),
                 page->edLastRow->value()};

        prompts.answerOpenFile(files.filePath(QStringLiteral("objects.xml")));
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отправитель: Муниципальное"));
        page->bedFileNameButton->click();
        xmlObjects = page->XMLDetails().Objects.GetTotalCount();
        xmlReady = page->Ready() && form->btnNext->isEnabled();
        form->btnCancel->click();
    });
    w->miImport->trigger();
    EXPECT_EQ(title, QStringLiteral("Импорт данных"));
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Учащиеся")});
    EXPECT_EQ(types, QStringList{QStringLiteral("Учащийся")});
    EXPECT_EQ(range, (std::array<int, 4>{2, 6, 1, 6})); // B..F x 1..6
    EXPECT_EQ(xmlObjects, 4); // three pupils, one identity document
    EXPECT_TRUE(xmlReady);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
