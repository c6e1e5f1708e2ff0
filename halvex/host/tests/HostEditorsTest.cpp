// The value editors that the production factory makes, reached the way the
// windows reach them: through EditObjectParam on the school fixture, and
// from the browser on a copy of the demo school.

#include "ChildDMUnit.h"
#include "EditIntFormUnit.h"
#include "HostTestSupport.h"
#include "ParamEditDispatch.h"
#include "ProductionDialogs.h"
#include "ScriptedPrompts.h"
#include "VelmorDMConnectorUnit.h"
#include "WindowGeometryStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace testsupport::school;

namespace {

// Runs the action on the modal window once it is up.
void whenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// The production factory installed over a framework host on the fixture.
struct ProductionEditors : ::testing::Test
{
    browsertest::HostOnFixture f;
    halvexhost::ProductionDialogs dialogs;
    velmor::TAssociativeArray task;
    std::unique_ptr<velmor::TChildDM> dm;
    QTemporaryDir iniDir;

    ProductionEditors()
    {
        velmor::SetFrameworkDialogs(&dialogs);
        velmor::SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini")));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<velmor::TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }
    ~ProductionEditors() override
    {
        velmor::SetGeometryFileName({});
        velmor::SetFrameworkDialogs(nullptr);
    }

    std::unique_ptr<velmor::TAssociativeArray> record(int kind, const QString& caption, const QVariant& val)
    {
        auto r = std::make_unique<velmor::TAssociativeArray>();
        r->SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil1));
        r->SetValue(QStringLiteral("PARAM_ID"), 9000 + kind);
        r->SetValue(QStringLiteral("EDIT_TYPE"), 1);
        r->SetValue(QStringLiteral("PARAM_TYPE"), kind);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), caption);
        r->SetValue(QStringLiteral("VAL"), val);
        return r;
    }
};

} // namespace

TEST_F(ProductionEditors, EachKindOpensItsEditorWithItsCaptionLine)
{
    struct Case
    {
        int kind;
        const char* editor;
        QString captionLine;
    };
    const Case cases[] = {
        {1, "velmor::TEditIntForm", "Номер учреждения (целое число):"},
        {2, "velmor::TEditIntForm", "Номер учреждения (дробное число):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto r = record(c.kind, QStringLiteral("Номер учреждения"), QString());
        r->SetValue(QStringLiteral("HINT_CAPTION"), QString());
        QString shownClass, shownCaption;
        bool hintShown = true;
        whenModal([&](QWidget* modal) {
            shownClass = QString::fromLatin1(modal->metaObject()->className());
            shownCaption = modal->findChild<QLabel*>(QStringLiteral("lblCaption"))->text();
            hintShown = !modal->findChild<QWidget*>(QStringLiteral("HintGroup"))->isHidden();
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        EXPECT_EQ(velmor::EditObjectParam(dm.get(), r.get(), true), 2);
        EXPECT_EQ(shownClass, QString::fromLatin1(c.editor));
        EXPECT_EQ(shownCaption, c.captionLine);
        EXPECT_FALSE(hintShown);
        EXPECT_TRUE(r->GetValue(QStringLiteral("VAL")).toString().isEmpty());

        // Made by the factory and handed no record, an editor keeps its
        // designed captions and loads nothing.
        const auto editor = dialogs.CreateParamEditor(velmor::DecideParamEdit(r.get(), true).Editor, {});
        auto& form = dynamic_cast<velmor::TObjectParamEditorForm&>(*editor);
        form.SetParameter(nullptr);
        EXPECT_EQ(form.btnOk->text(), QStringLiteral("ОК"));
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите значение"));
        EXPECT_TRUE(form.GetCaptionText().isEmpty());
    }
}

TEST_F(ProductionEditors, TheNumericEditorWritesTheTypedNumberOnOk)
{
    auto r = record(2, QStringLiteral("Средний балл"), QStringLiteral("4,5"));
    whenModal([](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditValue"));
        EXPECT_EQ(edit->text(), QStringLiteral("4.5"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("4,75"));
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    EXPECT_EQ(velmor::EditObjectParam(dm.get(), r.get(), false), 1);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("475"));
}
