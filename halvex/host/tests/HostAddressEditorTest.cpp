// The address editor as a user reaches it from the browser on a copy of the
// demo school: a pupil's home address split into its parts over the demo
// town's classifier, another street picked and a house typed, stored
// through ADR_ADD and shown in the parameter grid.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/AddressPopupFormUnit.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace testsupport::school;
using hosttest::focusObject;
using hosttest::focusParam;
using hosttest::HostOnDemoSchool;
using hosttest::pressEnter;

// Drives the editor through a single modal callback that only collects what the editor shows into
// locals. The comparisons run after the dialog has closed, first on those locals, then on the grid
// and last on the database row.
TEST_F(HostOnDemoSchool, APupilsHomeAddressIsEditedOverTheClassifier)
{
    // A fatal assertion inside startHost returns from startHost alone. The wrapper ends the test
    // here as well, since everything below uses the window and the program.
    ASSERT_NO_FATAL_FAILURE(startHost());

    focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Дополнительно"));
    ASSERT_GE(focusParam(*w, QStringLiteral("Адрес проживания")), 0);
    QString editor;
    QStringList shown;
    QStringList streets;
    QString index;
    // Registered before the Enter that opens the editor, because the code after that key press
    // resumes only once the dialog is closed.
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEditAddressForm*>(modal);
        ASSERT_NE(form, nullptr);
        // Each level gives one "name/kind" entry, so level 1 reads "Ярославская/Область" and a
        // level with nothing filled in, here the fourth, leaves a bare "/".
        for (int level = 1; level <= 5; ++level)
            shown.append(form->NameEdit(level)->text() + u'/' + form->KindEdit(level)->text());
        shown.append(form->edIndex->text());

        form->edStreetName->DropDown();
        ASSERT_TRUE(form->edStreetName->IsDroppedDown());
        velmor::TAddressPopupForm& popup = *form->Popup();
        for (int r = 0; r < popup.RowCount(); ++r)
            streets.append(popup.RowName(r));
        // indexOf gives -1 for a missing street, and the assertion stops the callback before that
        // becomes an invalid model index.
        const int row = int(streets.indexOf(QStringLiteral("Спартаковская")));
        ASSERT_GE(row, 0);
        popup.grList->setCurrentIndex(popup.grList->model()->index(row, 0));
        pressEnter(popup.grList);
        // Read between the street and the house, to catch the street's own index: 152152 at
        // opening, 152151 here, 152158 once house 9 is stored.
        index = form->edIndex->text();

        // keyClicks adds to the text already there, so the old house number has to go first.
        form->edHouse->clear();
        QTest::keyClicks(form->edHouse, QStringLiteral("9"));
        // The exit and timer handlers are called directly, so the test waits neither for a focus
        // change nor for the timer before OK.
        form->edHouseExit();
        form->EventTimerTimer();
        form->btnOk->click();
    });
    pressEnter(w->grObjectParams);
    // If no dialog came up, these locals are still empty and the comparisons fail.
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditAddressForm"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ярославская/Область"), QStringLiteral("Ростовский/Район"),
                                  QStringLiteral("Ростов/Город"), QStringLiteral("/"),
                                  QStringLiteral("Октябрьская/Улица"), QStringLiteral("152152")}));
    EXPECT_EQ(streets, (QStringList{QStringLiteral("Ленинская"), QStringLiteral("Октябрьская"),
                                    QStringLiteral("Пролетарский"), QStringLiteral("Спартаковская")}));
    EXPECT_EQ(index, QStringLiteral("152151"));

    // The flat was never touched in the editor, so "кв. 4" must survive the change of street and
    // house.
    const int row = focusParam(*w, QStringLiteral("Адрес проживания"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(),
              QStringLiteral("152158, Ярославская обл, Ростовский р-н, Ростов г, Спартаковская ул, д. 9, кв. 4"));

    // Reads the table itself, so a grid that merely shows the new text is not enough to pass. The
    // street is stored with its kind, "Спартаковская ул", though the popup lists the bare name.
    fb::Transaction tr(program->Host().Connector().dbBase);
    tr.start();
    const fb::Row stored = tr.queryRow(QStringLiteral("SELECT STREET, HOUSE, FLAT, POST_INDEX FROM VALA "
                                                      "WHERE PARAM_ID = 103 AND OBJ_ID = ? AND IS_DEL = 0"),
                                       fb::Params::positional({fb::Value(qlonglong(kPupil1))}));
    tr.commit();
    EXPECT_EQ(stored[0].toString(), QStringLiteral("Спартаковская ул"));
    EXPECT_EQ(stored[1].toString(), QStringLiteral("9"));
    EXPECT_EQ(stored[2].toString(), QStringLiteral("4"));
    EXPECT_EQ(stored[3].toString(), QStringLiteral("152158"));
}
