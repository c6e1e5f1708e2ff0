// The curriculum selector and the subgroup copy on the school fixture: what
// they offer and send, and that a failed copy keeps the dialog open with its
// choice and nothing made.

#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/records/teachingload/CurriculumSelectorFormUnit.h"
#include "halvex/records/teachingload/SubgroupCopyFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

constexpr qint64 kBasicCurriculum = 4294971201;    // "Базисный учебный план 2024"
constexpr qint64 kEnglishCurriculum = 4294971202;  // "Учебный план с углублённым английским"

} // namespace

class CurriculumCopy : public RecordsOnFixture
{
protected:
    // Makes class 5A the focused object, whose id the curriculum copy must send as OBJ_ID. The
    // subgroup tests move the focus on to a division of that class.
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kStage, kClass5A, QStringLiteral("5А"));
    }

    // Reads one number from the fixture's database, so the tests can check what a copy left there
    // and not only which calls were made.
    qint64 Count(const QString& sql) const { return f.school.value(sql).toInt64(); }
};

TEST_F(CurriculumCopy, TheSelectorCopiesTheFocusedCurriculumForTheCurrentObject)
{
    auto form = TCurriculumSelectorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Выбор учебного плана"));
    ASSERT_EQ(form->Model->rowCount(), 2);
    EXPECT_EQ(form->Model->index(0, 0).data().toString(), QStringLiteral("Базисный учебный план 2024"));
    EXPECT_EQ(form->grCurriculums->currentIndex().row(), 0);
    EXPECT_TRUE(form->btnCopy->isEnabled());

    // Row 0 is current on opening. Choosing the other row shows that the id sent comes from the
    // selection and not from the default.
    form->grCurriculums->setCurrentIndex(form->Model->index(1, 0));
    // Drops the calls made while the dialog opened, so the single copy counted below comes from
    // the click.
    f.school.clearCalls();
    form->btnCopy->click();
    EXPECT_EQ(form->result(), 1);
    const auto copies = f.school.calls(QStringLiteral("TESSERAN_CURRICULUM_COPY"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kClass5A);
    EXPECT_EQ(copies[0].arg(QStringLiteral("CURRICULUM_ID")).toInt64(), kEnglishCurriculum);
    // Looks at the outcome as well as the call: exactly one matching object is now linked under
    // the parent.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                   "WHERE L.PARENT_ID = 4294967303 AND O.TYPE_ID = 3201")),
              1);
}

// Two separate cases. The inner block destroys the first form and its scripted prompt before the
// second form is created.
TEST_F(CurriculumCopy, AFailedOrImpossibleCurriculumCopyLeavesTheSelectorOpen)
{
    // A copy that raises: one message, the choice kept, nothing made.
    {
        auto form = TCurriculumSelectorForm::CreateWithDM(nullptr, *dm);
        form->grCurriculums->setCurrentIndex(form->Model->index(1, 0));
        f.school.setBehaviour(QStringLiteral("TESSERAN_CURRICULUM_COPY"), QStringLiteral("raise"),
                              QStringLiteral("План уже назначен"), 1);
        // The answer has to be ready before the click, because the message appears while the click
        // is still being handled.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("План уже назначен"));
        form->btnCopy->click();
        EXPECT_NE(form->result(), 1);
        EXPECT_EQ(form->grCurriculums->currentIndex().row(), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_CURRICULUM")), 2);
    }
    // No curricula: nothing to copy, and "Отмена" calls nothing.
    f.school.exec(QStringLiteral("DELETE FROM FX_CURRICULUM"));
    // Created after the rows are deleted, so the list is empty from the start.
    auto form = TCurriculumSelectorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->Model->rowCount(), 0);
    EXPECT_FALSE(form->btnCopy->isEnabled());
    f.school.clearCalls();
    // click() does nothing on a disabled button, so the handler is called directly to show that it
    // makes no call of its own either.
    form->btnCopyClick();
    form->btnCancel->click();
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(f.school.calls().isEmpty());
}

// Walks one dialog through its whole life: refused without a subject, a pick from the list, a
// second opening that keeps the pick, and at last the copy.
TEST_F(CurriculumCopy, TheSubgroupCopySendsTheDivisionTheSubjectAndTheUser)
{
    Focus(kClass5A, k5AEnglishGroups, QStringLiteral("Английский язык по группам"));
    auto form = TSubgroupCopyForm::CreateWithDM(nullptr, *dm);
    Record(*form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Копирование деления на подгруппы по предмету"));
    // The list's query is not in the record yet; it is there once the drop-down has been opened,
    // as checked further down.
    EXPECT_FALSE(form->Subject().HasKey(QStringLiteral("RUN_SQL")));
    // No subject yet: OK says so in words, and the server gets no call.
    form->ValidationTimerTimer();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("\"Укажите предмет\""));
        form->btnOK->click();
    }
    // Called past the button as well: without a subject the handler itself must neither accept the
    // dialog nor reach the server.
    form->btnOKClick();
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_SUBGROUP_COPY")).isEmpty());

    // The drop-down: the subjects of the division; a pick keeps the blank.
    form->cbSubject->DropDown();
    ASSERT_TRUE(form->cbSubject->IsDroppedDown());
    EXPECT_EQ(form->Subject().GetValue(QStringLiteral("RUN_SQL")).toString(),
              QStringLiteral("SELECT * FROM TESSERAN_SUBGROUP_SUBJECT_LIST(%1) ORDER BY SORT_ORDER,OBJ_ID")
                  .arg(k5AEnglishGroups));
    const auto lists = f.school.calls(QStringLiteral("TESSERAN_SUBGROUP_SUBJECT_LIST"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("GROUP_ID")).toInt64(), k5AEnglishGroups);
    auto* popup = qobject_cast<TListPopupForm*>(form->cbSubject->Popup());
    ASSERT_NE(popup, nullptr);
    // English must be missing from the offered subjects, while Informatics is there to be picked.
    EXPECT_FALSE(popup->NodeOfKey(qlonglong(kEnglish)).isValid());
    popup->ChooseNode(popup->NodeOfKey(qlonglong(kInformatics)));
    EXPECT_EQ(form->cbSubject->text(), QStringLiteral("Информатика"));
    EXPECT_EQ(form->Subject().GetValue(QStringLiteral("LISTVAL_ID")), QVariant(qlonglong(kInformatics)));
    // The pick sets LISTVAL_ID and the text of the editor, but VAL in the record stays a single
    // space.
    EXPECT_EQ(form->Subject().GetValue(QStringLiteral("VAL")).toString(), QStringLiteral(" "));
    EXPECT_TRUE(form->btnOK->isEnabled());

    // Opened again: the chosen subject is the current one.
    form->cbSubject->DropDown();
    ASSERT_TRUE(form->cbSubject->IsDroppedDown());
    // Uses the popup pointer from the first opening, so this also relies on the editor keeping the
    // same popup.
    EXPECT_EQ(popup->ValueID, QVariant(qlonglong(kInformatics)));
    // Closing without a pick must leave both the text and the stored id as they were.
    form->cbSubject->CloseUp();
    EXPECT_EQ(form->cbSubject->text(), QStringLiteral("Информатика"));
    EXPECT_EQ(form->Subject().GetValue(QStringLiteral("LISTVAL_ID")), QVariant(qlonglong(kInformatics)));

    // The list queries from the two openings are dropped here, leaving only what OK sends.
    f.school.clearCalls();
    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto copies = f.school.calls(QStringLiteral("TESSERAN_SUBGROUP_COPY"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].arg(QStringLiteral("GROUP_ID")).toInt64(), k5AEnglishGroups);
    EXPECT_EQ(copies[0].arg(QStringLiteral("SUBJECT_ID")).toInt64(), kInformatics);
    EXPECT_EQ(copies[0].arg(QStringLiteral("USER_ID")).toString(), dm->Connector().GetUserID().toString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_SCHEDULE_SUBGROUP S JOIN FX_SCHEDULE_DIVISION D ON "
                                   "D.GROUP_ID = S.GROUP_ID WHERE D.GROUP_SUBJECT_ID = 4294970104")),
              2);
    EXPECT_TRUE(calls->isEmpty());
}

TEST_F(CurriculumCopy, AFailedSubgroupCopyKeepsTheDialogOpenAndCommitsNothing)
{
    Focus(kClass5A, k5AEnglishGroups, QStringLiteral("Английский язык по группам"));
    // Counted before the attempt, so the check at the end compares with the fixture's own number
    // and not with a fixed one.
    const qint64 divisions = Count(QStringLiteral("SELECT COUNT(*) FROM FX_SCHEDULE_DIVISION"));
    auto form = TSubgroupCopyForm::CreateWithDM(nullptr, *dm);
    // Puts the subject straight into the record, since this test is about the failing copy and not
    // about the drop-down.
    form->Subject().SetValue(QStringLiteral("LISTVAL_ID"), qlonglong(kInformatics));
    f.school.setBehaviour(QStringLiteral("TESSERAN_SUBGROUP_COPY"), QStringLiteral("raise"),
                          QStringLiteral("Деление занято"), 1);
    f.school.clearCalls();
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Деление занято"));
    form->btnOKClick();
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    const auto copies = f.school.calls(QStringLiteral("TESSERAN_SUBGROUP_COPY"));
    // One call shows that the copy did reach the server and was not tried again after the error.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].arg(QStringLiteral("SUBJECT_ID")).toInt64(), kInformatics);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_SCHEDULE_DIVISION")), divisions);
    // An unchanged count alone could hide a transaction left open, so its state is checked too.
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}
