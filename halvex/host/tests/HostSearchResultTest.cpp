// The search results and the data verifier on a copy of the demo school:
// "ПОИСК" of the search definition shows the production result window with
// the demo's canned rows, a go-to focuses the row's pupil; the school's
// button "Верификатор обучающихся" opens the verifier, "Обновить" lists
// the demo's rows and a go-to focuses the row's object.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/search/SearchDataFormUnit.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "halvex/lists/search/VerifyFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using hosttest::column;
using hosttest::focusedCaption;
using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

namespace {

// Calls the action once with the first visible and enabled modal window of
// the class, polling.
template <class T> struct OnModal
{
    std::function<void(T&)> action;
    bool done = false;
    QTimer timer;

    explicit OnModal(std::function<void(T&)> a) : action(std::move(a))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || !w->isEnabled() || done)
                return;
            done = true;
            timer.stop();
            action(*w);
        });
        timer.start();
    }
};

} // namespace

TEST_F(HostOnDemoSchool, TheSearchShowsTheDemoRowsInTwoBandsAndGoesToAPupil)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});

    onNextModal([](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TSearchFieldsForm*>(modal);
        ASSERT_NE(form, nullptr);
        const int stage =
            form->Definition().OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), 77);
        ASSERT_GE(stage, 0);
        form->cbSearchObjectType->setCurrentIndex(stage);
        form->btnSearchObjectAddClick();
        form->Definition().SetTicked(form->Definition().FieldsOf(0).at(0), true);
        form->btnSearchStartClick();
    });
    QStringList bands, classes, surnames;
    QString found, windowClass;
    OnModal<velmor::TSearchDataForm> results([&](velmor::TSearchDataForm& list) {
        windowClass = QString::fromLatin1(list.metaObject()->className());
        const velmor::TBandedGridModel& model = *list.grSearchData->Model();
        for (const velmor::TGridBand& band : model.Bands().Bands)
            bands.append(band.Caption);
        classes = column(model, velmor::kFirstDataItem);
        surnames = column(model, velmor::kFirstDataItem + 1);
        found = list.lciSearchData->text();
        const int row = int(surnames.indexOf(QStringLiteral("Соколова")));
        if (row >= 0)
            list.grSearchData->View()->FocusRecord(model.RecordAt(row));
        list.btnGoTo->click();
    });
    w->actNewSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.done; }, 30000));
    EXPECT_EQ(windowClass, QStringLiteral("velmor::TSearchDataForm"));
    EXPECT_EQ(bands, (QStringList{QString(), QStringLiteral("Класс"), QStringLiteral("Ученик")}));
    EXPECT_GE(surnames.size(), 30);
    EXPECT_TRUE(
        found.startsWith(QStringLiteral("Найдено: %1  |  Время поиска ").arg(surnames.size())))
        << found.toStdString();
    const int sokolova = int(surnames.indexOf(QStringLiteral("Соколова")));
    ASSERT_GE(sokolova, 0);
    EXPECT_EQ(classes.at(sokolova), QStringLiteral("5А"))
        << "the class repeats on its pupils' rows";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(focusedCaption(*w).startsWith(QStringLiteral("Соколова")))
        << focusedCaption(*w).toStdString();

    // "Вернуться к списку": the same rows, no new search.
    ASSERT_TRUE(w->actShowSearch->isEnabled());
    QStringList again;
    OnModal<velmor::TSearchDataForm> back([&](velmor::TSearchDataForm& list) {
        again = column(*list.grSearchData->Model(), velmor::kFirstDataItem + 1);
        list.btnClose->click();
    });
    w->actShowSearch->trigger();
    EXPECT_TRUE(back.done);
    EXPECT_EQ(again, surnames);
}

TEST_F(HostOnDemoSchool, TheSchoolsPupilVerifierListsTheDemoRowsAndGoesToOne)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* button = nullptr;
    QStringList captions;
    for (QToolButton* b : w->CustomButtons()) {
        const QString caption =
            (b->text().isEmpty() ? b->toolTip() : b->text()).replace(u'\n', u' ');
        captions.append(caption);
        if (caption == QStringLiteral("Верификатор обучающихся"))
            button = b;
    }
    for (const char* verifierCaption :
         {"Верификатор предметов", "Верификатор зданий", "Верификатор должностей",
          "Верификатор документов", "Верификатор классов", "Верификатор обучающихся",
          "Верификатор сотрудников"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(verifierCaption))) << verifierCaption;
    ASSERT_NE(button, nullptr) << captions.join(", ").toStdString();

    QString caption;
    QStringList before, errors;
    OnModal<velmor::TVerifyForm> verifier([&](velmor::TVerifyForm& form) {
        caption = form.windowTitle();
        before = column(*form.grVerify->model(), 2);
        form.btnRefresh->click();
        errors = column(*form.grVerify->model(), 2);
        const int row =
            int(errors.indexOf(QStringLiteral("Не указан документ, удостоверяющий личность")));
        if (row >= 0)
            form.grVerify->setCurrentIndex(form.grVerify->model()->index(row, 0));
        form.btnGoTo->click();
    });
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return verifier.done; }, 10000));
    EXPECT_EQ(caption, QStringLiteral("Верификатор личных дел обучающихся"));
    EXPECT_TRUE(before.isEmpty()) << "showing runs nothing";
    EXPECT_EQ(errors.size(), 3);
    EXPECT_TRUE(focusedCaption(*w).startsWith(QStringLiteral("Морозов")))
        << focusedCaption(*w).toStdString();
}
