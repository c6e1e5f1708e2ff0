// The movement verifier on the school fixture: the 17 checks as switches of
// VERIFY_MOVEMENT, the rows it lists and keeps, the way to a pupil's
// movement record and the export into a recording spreadsheet.

#include "halvex/records/movement/Movement_VerifyFormUnit.h"

#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/lists/search/Setting_VerifyFormUnit.h"
#include "halvex/lists/windows/QuickExport.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "platform/office/Workbook.h"
#include "testsupport/ModalDriver.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

// The name under which the fixture records the verifier's calls and can be told to make them fail.
const QString kVerify = QStringLiteral("VERIFY_MOVEMENT");

} // namespace

// Gives each test three findings of the school: two name a pupil, the third has none.
class MovementVerifier : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        // The base must come first, since it prepares the fixture the rows are added to. The rows
        // go in as checks 1, 12 and 8, which is not the order the window shows, so a missing sort
        // would be noticed.
        RecordsOnFixture::SetUp();
        Finding(1, "5А", "Иванов Пётр", "Пустое поле «Принят(а) из»", kPupil1, linkOf(kPupil1));
        Finding(12, "5А", "Смирнова Анна", "Две записи движения оформлены одним числом", kPupil2, linkOf(kPupil2));
        Finding(8, "Школа № 1", "", "Нет записи о прибытии", 0, 0);
    }
    // Every row is keyed to the school, so a refresh for another object, such as class 5B, lists
    // nothing.
    void Finding(int check, const char* location, const char* pupil, const char* error, qint64 schoolar,
                 qint64 link)
    {
        f.school.addRow(QStringLiteral("FX_VERIFY_MOVEMENT"), {{QStringLiteral("KEY_OBJ_ID"), kSchool},
                                                               {QStringLiteral("CHECK_NO"), check},
                                                               {QStringLiteral("LOCATION"), location},
                                                               {QStringLiteral("PUPIL"), pupil},
                                                               {QStringLiteral("ERROR"), error},
                                                               {QStringLiteral("SCHOOLAR_ID"), schoolar},
                                                               {QStringLiteral("LINK_ID"), link}});
    }
    std::unique_ptr<TMovement_VerifyForm> Make()
    {
        auto form = TMovement_VerifyForm::CreateWithDM(nullptr, *dm);
        // The form owns the recorder, but the recorder writes into the shared calls list, which
        // the test can read and clear.
        form->SetBrowserCalls(std::make_unique<recordstest::RecordingBrowserCalls>(calls));
        return form;
    }
    // Reads column 2 from top to bottom, so comparing the list checks the sort order as well as
    // the texts.
    static QStringList Errors(const TMovement_VerifyForm& form)
    {
        QStringList texts;
        for (int r = 0; r < form.grVerify->model()->rowCount(); ++r)
            texts.append(form.grVerify->model()->index(r, 2).data().toString());
        return texts;
    }
    // The switches of the last call: "1" or "0" for FLGERR1 to FLGERR17.
    QString Switches() const
    {
        // Without any call the text is empty, which cannot be mistaken for 17 zeros. Character n,
        // counted from 1, belongs to check n.
        const auto sent = f.school.calls(kVerify);
        QString flags;
        if (sent.isEmpty())
            return flags;
        for (int i = 1; i <= 17; ++i)
            flags += sent.last().arg(QStringLiteral("FLGERR") + QString::number(i)).toString();
        return flags;
    }
};

TEST_F(MovementVerifier, ARefreshListsTheFindingsOfTheSwitchedChecks)
{
    auto form = Make();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Движение обучающихся"));
    ASSERT_EQ(form->Checks().GetCount(), 17);
    for (int i = 0; i < 17; ++i) {
        // Items count from 0 but check ids from 1, so item 13 below is check 14.
        EXPECT_EQ(form->Checks().GetItem(i)->GetValue("Err_ID").toInt(), i + 1);
        EXPECT_EQ(form->Checks().GetItem(i)->GetValue("FLGERR").toInt(), 1);
    }
    EXPECT_EQ(form->Checks().GetItem(13)->GetValue("Err_Name").toString(),
              QStringLiteral("Соответствие типа движения «Окончил(а)» и «Выбыл(а)» для папок \"Выпуск\" и "
                             "\"Выбывшие\""));
    // Setting the object must not run the procedure; only the button does.
    form->SetObjectID(qlonglong(kSchool));
    EXPECT_EQ(form->grVerify->model()->rowCount(), 0) << "nothing runs before a refresh";
    EXPECT_TRUE(f.school.calls(kVerify).isEmpty());

    form->btnRefresh->click();
    const auto sent = f.school.calls(kVerify);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].arg("OBJ_ID").toInt64(), kSchool);
    EXPECT_EQ(Switches(), QString(17, QLatin1Char('1')));
    // Ordered by the error, then the pupil.
    EXPECT_EQ(Errors(*form), (QStringList{"Две записи движения оформлены одним числом", "Нет записи о прибытии",
                                          "Пустое поле «Принят(а) из»"}));
    const QAbstractItemModel* model = form->grVerify->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Находится в"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Фамилия Имя"));
    EXPECT_EQ(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // Columns 0 to 2 are for the user. The export test relies on the same split.
    EXPECT_TRUE(form->grVerify->isColumnHidden(3));
    EXPECT_TRUE(form->grVerify->isColumnHidden(4));
    // The places and the names show whole, the errors take the rest.
    browsertest::expectColumnsShowTheirTexts(*form->grVerify, *form->grVerify->horizontalHeader());
    // The whole list is compared, so an extra browser call or another order fails too.
    EXPECT_EQ(*calls, (QStringList{"UpdateFocusedSummary()", "RefreshCurrentTab()"}));
    // The refresh must not leave its transaction open.
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

TEST_F(MovementVerifier, TheSettingsSwitchChecksOffAndRefresh)
{
    auto form = Make();
    form->SetObjectID(qlonglong(kSchool));
    // Every check off: every switch is 0, and only findings of no check stay.
    onNextModal([](QWidget* modal) {
        // The handler has to be in place before btnSettingsClick, which opens the dialog the
        // handler then works in.
        auto* settings = dynamic_cast<TSetting_VerifyForm*>(modal);
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->grColumns->rowCount(), 17);
        for (int r = 0; r < 17; ++r)
            settings->SetTicked(r, false);
        settings->btnRefresh->click();
    });
    form->btnSettingsClick();
    // The procedure is still called with every check off, as the refresh is not skipped.
    EXPECT_EQ(Switches(), QString(17, QLatin1Char('0')));
    EXPECT_TRUE(Errors(*form).isEmpty());

    // Check 12 alone off.
    onNextModal([](QWidget* modal) {
        auto* settings = dynamic_cast<TSetting_VerifyForm*>(modal);
        ASSERT_NE(settings, nullptr);
        // Row 11 is check 12. All rows are set, so the outcome does not depend on the ticks the
        // dialog opens with.
        for (int r = 0; r < 17; ++r)
            settings->SetTicked(r, r != 11);
        settings->btnRefresh->click();
    });
    form->btnSettingsClick();
    // The single 0 stands twelfth. Only the finding of check 12 goes; those of checks 8 and 1
    // stay.
    EXPECT_EQ(Switches(), QStringLiteral("11111111111011111"));
    EXPECT_EQ(Errors(*form), (QStringList{"Нет записи о прибытии", "Пустое поле «Принят(а) из»"}));
}

TEST_F(MovementVerifier, TheKeptWindowShowsItsRowsUntilARefreshAndJumpsToAPupil)
{
    auto form = Make();
    form->SetObjectID(qlonglong(kSchool));
    form->btnRefreshClick();
    ASSERT_EQ(form->grVerify->model()->rowCount(), 3);

    // Another opening for another object: the former rows until "Обновить".
    form->show();
    // Closing hides the window without destroying it, so its rows and its object live on to the
    // next show.
    form->done(TMovement_VerifyForm::mrCancel);
    EXPECT_TRUE(form->isHidden());
    form->SetObjectID(qlonglong(kClass5B));
    form->show();
    EXPECT_EQ(form->grVerify->model()->rowCount(), 3);

    // A finding without a pupil only closes.
    calls->clear();
    // The button needs a current row, and any row will do: it is enabled even for a finding that
    // names no pupil.
    EXPECT_FALSE(form->btnGoTo->isEnabled());
    // In the sorted list row 1 is the finding of check 8, whose ids are 0.
    form->grVerify->setCurrentIndex(form->grVerify->model()->index(1, 0));
    EXPECT_TRUE(form->btnGoTo->isEnabled());
    form->btnGoToClick();
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(calls->isEmpty());

    form->show();
    form->grVerify->setCurrentIndex(form->grVerify->model()->index(0, 0));
    form->btnGoToClick();
    EXPECT_TRUE(form->isHidden());
    // Row 0 is the finding of check 12. Both ids lie above 4294967296, so a cut to 32 bits would
    // show: 4294967306 would turn into 10.
    EXPECT_EQ(*calls, QStringList{QStringLiteral("GoToObject(TAB_ID=13 PARENT_ID=4294967306 PARENT_LINK_ID=4294968306)")});

    form->btnRefreshClick();
    // Only now does the object set earlier take effect. No finding is keyed to class 5B, so the
    // list empties.
    EXPECT_EQ(form->grVerify->model()->rowCount(), 0);
    EXPECT_EQ(f.school.calls(kVerify).last().arg("OBJ_ID").toInt64(), kClass5B);
}

TEST_F(MovementVerifier, AFailedRefreshKeepsThePreviousRows)
{
    testsupport::ScriptedPrompts prompts;
    auto form = Make();
    form->SetObjectID(qlonglong(kSchool));
    // A good refresh first, so that there are three rows to lose. The calls are then cleared, and
    // whatever they hold later comes from the failed one.
    form->btnRefreshClick();
    calls->clear();
    f.school.setBehaviour(kVerify, QStringLiteral("raise"), QStringLiteral("Проверка недоступна"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Проверка недоступна"));
    form->btnRefreshClick();
    // Proves that the error message was really shown, with the expected text.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(form->grVerify->model()->rowCount(), 3);
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

TEST_F(MovementVerifier, TheExportWritesTheThreeShownColumnsUnderABoldHeader)
{
    // Must exist before the export, which then writes into the recorded workbook. The trace is
    // still readable after the document was freed.
    TRecordingOfficeEnvironment office;
    auto form = Make();
    form->SetObjectID(qlonglong(kSchool));
    form->btnRefreshClick();
    form->btnExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->Freed);
    const office::Sheet& sheet = doc->Workbook->sheet(1);
    const QStringList header{"Находится в", "Фамилия Имя", "Ошибка"};
    for (int c = 1; c <= 3; ++c) {
        // Cells are addressed by column, then row, both from 1, while the header list counts from
        // 0.
        EXPECT_EQ(sheet.value(c, 1).toString(), header[c - 1]);
        EXPECT_TRUE(doc->Workbook->cellFormat(sheet, c, 1).bold);
    }
    EXPECT_EQ(sheet.value(2, 2).toString(), QStringLiteral("Смирнова Анна"));
    EXPECT_EQ(sheet.value(3, 4).toString(), QStringLiteral("Пустое поле «Принят(а) из»"));
    // One header row and three findings. The data starts in row 2, so the third finding is in row
    // 4.
    EXPECT_EQ(sheet.usedRows(), 4);
    EXPECT_TRUE(sheet.value(4, 2).toString().isEmpty()) << "the hidden columns stay out";
    // The window must be usable again once the export is over.
    EXPECT_TRUE(form->isEnabled());
}

TEST(ExportProgress, OneStepPerRowWrappingAtTheMaximum)
{
    int position = 15;
    for (int row = 0; row < 150; ++row)
        position = NextExportPosition(position);
    // Positions run from 0 to 99. From 15, 84 steps reach 99, the next wraps to 0 and the
    // remaining 65 end at 65.
    EXPECT_EQ(position, 65);
    EXPECT_EQ(NextExportPosition(98), 99);
    EXPECT_EQ(NextExportPosition(99), 0);
}
