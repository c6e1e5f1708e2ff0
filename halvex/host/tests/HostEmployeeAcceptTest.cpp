// Hiring and the posts window as a user reaches them from the browser on a
// copy of the demo school: the staff's "Принять сотрудника" opens the
// hiring dialog, whose hire shows the newcomer under the staff with the post
// and both addresses on the card, a teacher's
// "Должности" the posts window with that teacher's posts, both from the
// production factory.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/exchange/editors/AddressPopupFormUnit.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/staff/EmployeeVacanciesFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMultiMap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

// Hires a teacher through the dialog, checks her node and card, then opens the posts of the
// director. Work inside the dialogs happens in callbacks registered before the click that opens
// them; these only collect class names, captions and results in local variables, which are checked
// once the click has returned.
TEST_F(HostOnDemoSchool, TheStaffHiresAndATeacherShowsThePosts)
{
    ASSERT_NO_FATAL_FAILURE(startHost());

    hosttest::focusObject(*w, {kSchool, kStaff}, {});
    QToolButton* hire = hosttest::barButton(*w, QStringLiteral("Принять сотрудника"));
    ASSERT_NE(hire, nullptr);
    QString hiringClass, hiringCaption;
    // Starts at a value set by no dialog step, so a callback that never ran, or left early, fails
    // the comparison with mrOk.
    int hired = -1;
    hosttest::whenModal([&](QWidget* modal) {
        hiringClass = QString::fromLatin1(modal->metaObject()->className());
        hiringCaption = modal->windowTitle();
        auto* form = dynamic_cast<velmor::TEmployeeAcceptForm*>(modal);
        // An unexpected modal is closed rather than left open, so the click that opened it can
        // return and the class name check can report what appeared.
        if (!form) {
            modal->close();
            return;
        }
        // A new teacher of history, the post picked from the popup with
        // its free rates.
        form->edLastName->setText(QStringLiteral("Орлова"));
        form->edName->setText(QStringLiteral("Вера"));
        form->edDOB->setText(QStringLiteral("15.03.1990"));
        form->cbSex->Choose(kFemale, QStringLiteral("Женский"));
        // The popup is dropped down first and searched afterwards, as a user would do it. The key
        // is written as qlonglong because 4294971105 is above 4294967295, the largest unsigned
        // 32-bit number; narrowed to 32 bits it would become 3809.
        form->cbVacancy->DropDown();
        velmor::TListPopupForm* popup = form->cbVacancy->ListPopup();
        const QModelIndex post = popup->NodeOfKey(qlonglong(4294971105));
        // A missing post is not reported here: the dialog simply goes on without one, and the
        // checks on the result and on the card show it.
        if (post.isValid())
            popup->ChooseNode(post);
        form->cbAcceptCondition->Choose(qlonglong(4294968413),
                                        QStringLiteral("Бессрочный трудовой договор"));
        form->edAcceptData->setText(QStringLiteral("01.09.2026"));
        form->edOrderData->setText(QStringLiteral("28.08.2026"));
        form->edOrderNumber->setText(QStringLiteral("12-к"));
        // Where she lives, picked in the address editor over the
        // classifier, and the same address copied as her registration.
        onNextModal([&](QWidget* m) {
            auto* editor = dynamic_cast<velmor::TEditAddressForm*>(m);
            if (!editor) {
                m->close();
                return;
            }
            // Chooses an entry by its name as the list shows it: open the popup of that box, find
            // the row, make it current and press Enter. If the name is not listed, nothing is
            // chosen and the box stays as it was.
            const auto pick = [&](velmor::PopupEdit* box, const QString& name) {
                box->DropDown();
                velmor::TAddressPopupForm& popup = *editor->Popup();
                int row = -1;
                for (int r = 0; r < popup.RowCount(); ++r)
                    if (popup.RowName(r) == name)
                        row = r;
                if (row < 0)
                    return;
                popup.grList->setCurrentIndex(popup.grList->model()->index(row, 0));
                hosttest::pressEnter(popup.grList);
            };
            // Picked from the widest level down to the street, since each choice narrows what the
            // next list can offer. Changing the order would look for a town before its region is
            // set.
            pick(editor->NameEdit(1), QStringLiteral("Ярославская"));
            pick(editor->NameEdit(2), QStringLiteral("Ростовский"));
            pick(editor->NameEdit(3), QStringLiteral("Ростов"));
            pick(editor->edStreetName, QStringLiteral("Спартаковская"));
            QTest::keyClicks(editor->edHouse, QStringLiteral("9"));
            // The exit handler and the timer handler are called directly, so the house number is
            // taken up before OK without waiting for a focus change or a timer tick.
            editor->edHouseExit();
            editor->EventTimerTimer();
            editor->btnOk->click();
        });
        form->beFactAddress->EditButton->click();
        // Copying comes after the address editor has returned, since the first address must be
        // filled in before it can serve as the registration.
        form->beRegAddress->CopyButton->click();
        form->btnAcceptClick();
        // The result is read before the Cancel below, which is pressed only when accepting did not
        // close the dialog. That way the cancelling click cannot replace the result being tested,
        // and the modal never stays open.
        hired = form->result();
        if (form->isVisible())
            form->btnCancel->click();
    });
    hire->click();
    EXPECT_EQ(hiringClass, QStringLiteral("velmor::TEmployeeAcceptForm"));
    EXPECT_EQ(hiringCaption, QStringLiteral("Прием сотрудника"));
    EXPECT_EQ(hired, velmor::TEmployeeAcceptForm::mrOk);

    // The new employee under the staff after the branch's reload, focused;
    // and the director, who holds two posts.
    velmor::TObjectTreeNode* orlova = w->FocusedNode();
    ASSERT_NE(orlova, nullptr);
    EXPECT_TRUE(orlova->Text.startsWith(QStringLiteral("Орлова"))) << orlova->Text.toStdString();
    // The staff node is taken from the newcomer's parent, that is from the tree as it stands after
    // the hire, and is used again below to find the director.
    velmor::TObjectTreeNode* staff = orlova->Parent();
    ASSERT_NE(staff, nullptr);

    // The newcomer's card shows the post taken, in one row: the position,
    // the rates, a base post, the date and order of the hire.
    QMultiMap<QString, QString> card;
    const QTableWidget& grid = *w->grObjectParams;
    for (int r = 0; r < grid.rowCount(); ++r) {
        // The caption is read from the record, found by the index in column 3, while the value is
        // the text shown in column 1. A row without a value cell counts as empty.
        const int i = grid.item(r, 3)->data(Qt::DisplayRole).toInt();
        card.insert(w->Module()->Params.GetItem(i)->GetValue(QStringLiteral("PARAM_CAPTION")).toString(),
                    grid.item(r, 1) ? grid.item(r, 1)->text() : QString());
    }
    EXPECT_EQ(card.values(QStringLiteral("Должность")), QStringList{QStringLiteral("Учитель истории")})
        << card.values(QStringLiteral("Должность")).join(u'|').toStdString();
    EXPECT_FALSE(card.value(QStringLiteral("Количество ставок")).isEmpty());
    EXPECT_EQ(card.value(QStringLiteral("Основная / дополнительная")), QStringLiteral("Основная"));
    EXPECT_EQ(card.value(QStringLiteral("Дата приёма на работу")), QStringLiteral("01.09.2026"));
    EXPECT_EQ(card.value(QStringLiteral("Дата приказа о приёме")), QStringLiteral("28.08.2026"));
    EXPECT_EQ(card.value(QStringLiteral("Номер приказа о приёме")), QStringLiteral("12-к"));
    EXPECT_EQ(card.value(QStringLiteral("Условия приёма")), QStringLiteral("Бессрочный трудовой договор"));
    for (const QString& address : {QStringLiteral("Адрес фактического проживания"), QStringLiteral("Адрес регистрации")})
        EXPECT_TRUE(card.value(address).contains(QStringLiteral("Ростов г, Спартаковская ул, 9")))
            << address.toStdString() << ": " << card.value(address).toStdString();
    w->FocusNode(staff);

    velmor::TObjectTreeNode* director = nullptr;
    // Stops at the first child whose text starts with the surname; the node text may go on after
    // it, so it is not compared whole.
    for (int i = 0; i < staff->ChildCount() && !director; ++i)
        if (staff->Child(i)->Text.startsWith(QStringLiteral("Белова")))
            director = staff->Child(i);
    ASSERT_NE(director, nullptr);
    w->FocusNode(director);
    // The button is looked up after the director has received focus, so it is the one offered for
    // that node and not for the staff.
    QToolButton* posts = hosttest::barButton(*w, QStringLiteral("Должности"));
    ASSERT_NE(posts, nullptr);
    QString postsClass, postsCaption;
    QStringList listed;
    hosttest::whenModal([&](QWidget* modal) {
        postsClass = QString::fromLatin1(modal->metaObject()->className());
        postsCaption = modal->windowTitle();
        if (auto* window = dynamic_cast<velmor::TEmployeeVacanciesForm*>(modal)) {
            // The rows are read from the model before the window is closed. Their order counts
            // too, because the list is compared as a whole with the two expected posts.
            for (int r = 0; r < window->Model->rowCount(); ++r)
                listed << window->Model->index(r, 0).data().toString();
            window->btnClose->click();
        } else {
            modal->close();
        }
    });
    posts->click();
    EXPECT_EQ(postsClass, QStringLiteral("velmor::TEmployeeVacanciesForm"));
    EXPECT_TRUE(postsCaption.startsWith(QStringLiteral("Список должностей - Белова")))
        << postsCaption.toStdString();
    EXPECT_EQ(listed, (QStringList{"Директор", "Учитель истории"}));
}
