// The object list export dialog on the fixture's pupil parameters: the
// field set's ticks, the group ticks, and what the two exports hand to
// their threads (spied in place of the real threads).

#include "halvex/lists/filters/ExportParamsSelectFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kPupilType = 10;
// The linked type that parameter 441 belongs to in these tests.
constexpr int kDocumentType = 79;

// What a launcher was handed.
struct Launch
{
    QString kind;
    // The databases are kept as addresses and only compared, to show which connection was handed
    // over. blobDb stays null for a spreadsheet.
    const fb::Database* mainDb = nullptr;
    const fb::Database* blobDb = nullptr;
    bool rowNumbers = false;
    QString target, title;
    QStringList linked, own;
    int objects = 0;
    QVariant levelId;
};

QStringList captions(const TAssociativeArrayList& list)
{
    QStringList out;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TAssociativeArray& r = *list.GetItem(i);
        QString text = r.GetValue("PARAM_CAPTION").toString() + u'/' + VarKeyText(r.GetValue("PARAM_ID"));
        // Only records of linked types carry TYPE_ID, so an own parameter reads "caption/55" and a
        // linked one "79/type caption/caption/441".
        if (r.HasKey("TYPE_ID"))
            text = VarKeyText(r.GetValue("TYPE_ID")) + u'/' + r.GetValue("TYPE_CAPTION").toString() + u'/' + text;
        out.append(text);
    }
    return out;
}

struct ExportDialogTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    TAssociativeArrayList objects;
    // Filled by the spies, which capture the fixture; the tests keep their dialogs in local
    // variables, so these go before the list does.
    QList<Launch> launches;

    ExportDialogTest()
    {
        // Two objects of the same class; the launch tests expect this count of 2 to arrive.
        for (const qint64 pupil : {kPupil1, kPupil2}) {
            TAssociativeArray* r = objects.Add();
            r->SetValue("PARENT_TYPE_ID", 8);
            r->SetValue("PARENT_ID", qlonglong(kClass5A));
            r->SetValue("OBJ_ID", qlonglong(pupil));
            r->SetValue("TYPE_ID", kPupilType);
        }
    }

    // The dialog with the field list's parameters ticked and spies for threads.
    std::unique_ptr<TExportParamsSelectForm> open(const QList<qint64>& fieldIds)
    {
        TAssociativeArrayList fields;
        for (const qint64 id : fieldIds)
            fields.Add()->SetValue("PARAM_ID", qlonglong(id));
        auto w = TExportParamsSelectForm::CreateForType(nullptr, kPupilType, kBrowserLevel, fields, objects, dm.get());
        TObjectExportLaunchers spies;
        spies.Spreadsheet = [this](const fb::Database& db, bool rowNumbers, const TAssociativeArrayList& linked,
                                   const TAssociativeArrayList& own, const TAssociativeArrayList& rows,
                                   const QVariant& levelId, const QString& title) {
            // The values follow the order of Launch's fields, so a field added or moved there has
            // to be matched in both spies. The target is empty because a spreadsheet launch has no
            // file name.
            launches.append({"xls", &db, nullptr, rowNumbers, {}, title, captions(linked), captions(own),
                             rows.GetCount(), levelId});
        };
        spies.Xml = [this](const fb::Database& db, const QString& target, const TAssociativeArrayList& linked,
                           const TAssociativeArrayList& own, const TAssociativeArrayList& rows,
                           const QVariant& levelId, const QString& typeCaption, const fb::Database& blob) {
            launches.append({"xml", &db, &blob, false, target, typeCaption, captions(linked), captions(own),
                             rows.GetCount(), levelId});
        };
        // Set before the dialog is returned, so no click in a test can start a real export thread.
        w->SetLaunchers(spies);
        return w;
    }
    static int rowOf(TExportParamsSelectForm& w, const QString& key)
    {
        const int row = w.Params().FindKey(key);
        // A missing key is recorded as a failure but does not stop the test, and -1 is still
        // returned to the caller.
        EXPECT_GE(row, 0) << key.toStdString();
        return row;
    }
    static bool ticked(TExportParamsSelectForm& w, const QString& key) { return w.Params().IsChecked(rowOf(w, key)); }
    static void tick(TExportParamsSelectForm& w, const QString& key, bool on)
    {
        // Goes through setData with the check state role, as a click on a check box in a view
        // does, so the model's own rules for ticks apply.
        w.Params().setData(w.Params().IndexOfRow(rowOf(w, key)), on ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
    }
};

} // namespace

TEST_F(ExportDialogTest, TheFieldSetsTicksGroupsAndTheCollectedLists)
{
    // Drops the calls recorded so far, so the single call expected below is the one made by
    // opening the dialog.
    f.school.clearCalls();
    auto w = open({103, 55});
    const auto calls = f.school.calls("TAB_PARAMS_LIST2");
    // Stops the test here if the count is wrong, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("TYPE_ID").toInt64(), kPupilType);
    EXPECT_EQ(calls[0].arg("LEVEL_ID").toInt64(), kBrowserLevel);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Экспорт объектов в Excel"));
    EXPECT_EQ(w->FiltrFromMemo->toPlainText(),
              QStringLiteral("Тип экспортируемых объектов: ") + dm->GetTypeCaption(kPupilType));

    // The address is the only part of its composite parameter: the group shows ticked.
    EXPECT_TRUE(ticked(*w, "103"));
    EXPECT_TRUE(ticked(*w, "55"));
    EXPECT_TRUE(ticked(*w, "TT3109"));
    EXPECT_FALSE(ticked(*w, "T5"));
    TAssociativeArrayList own, linked;
    w->CollectCheckedParams(own, linked);
    // A part is listed with its group's caption in front, then its own caption and key.
    EXPECT_TRUE(captions(own).contains(QStringLiteral("Адрес и контакты - Адрес проживания/103")))
        << captions(own).join(u',').toStdString();
    EXPECT_EQ(linked.GetCount(), 0);

    // Unticked, the part is no longer collected, but its group stays ticked
    // until an inversion recomputes it from the flipped parts.
    tick(*w, "103", false);
    EXPECT_TRUE(ticked(*w, "TT3109"));
    // The lists still hold the previous result, which included 103. Its absence afterwards shows
    // that collecting replaces the contents and does not append to them.
    w->CollectCheckedParams(own, linked);
    EXPECT_EQ(captions(own).filter(QStringLiteral("/103")), QStringList());
    // 103 was unticked and 55 ticked, so both flip. TT3109 is worked out again from its only part,
    // 103, and therefore stays ticked.
    w->actInvertSelection->trigger();
    EXPECT_TRUE(ticked(*w, "103"));
    EXPECT_FALSE(ticked(*w, "55"));
    EXPECT_TRUE(ticked(*w, "TT3109"));

    // A linked type's parameter goes to the child-type list under its type.
    w->actClearSelection->trigger();
    tick(*w, "441", true);
    // own must come back empty although the earlier calls filled it, and 441 must appear in the
    // other list only.
    w->CollectCheckedParams(own, linked);
    EXPECT_EQ(own.GetCount(), 0);
    ASSERT_EQ(linked.GetCount(), 1);
    EXPECT_EQ(linked.GetItem(0)->GetValue("TYPE_ID").toLongLong(), kDocumentType);
    EXPECT_EQ(linked.GetItem(0)->GetValue("TYPE_CAPTION").toString(), dm->GetTypeCaption(kDocumentType));
}

TEST_F(ExportDialogTest, NothingOwnTickedShowsTheErrorAndClosesWithoutAnExport)
{
    auto w = open({});
    tick(*w, "441", true); // a linked type's parameter counts as nothing
    w->show();
    // The answer is queued before the click because the dialog asks for it while the click is
    // being handled.
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SELECT_PARAM")));
    w->miToSpreadsheetClick();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.caption, GetResourceText(QStringLiteral("RES#ERRORCAPTION")));
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
    EXPECT_TRUE(launches.isEmpty());
    // The dialog closes after the error as well, not only after an export.
    EXPECT_FALSE(w->isVisible());

    // The same for the XML file once a name is chosen.
    auto x = open({});
    x->show();
    // The answers are queued in the order the click needs them: first the file name, then the
    // message. The missing tick is thus reported only after a name was chosen.
    prompts.answerSaveFile(dir.filePath("pupils.xml"));
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SELECT_PARAM")));
    x->miToXmlClick();
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_FALSE(x->isVisible());
}

TEST_F(ExportDialogTest, TheSpreadsheetThreadTakesTheListsRowsAndRowNumbers)
{
    // One own parameter and one of a linked type, so that each list handed over holds exactly one
    // entry.
    auto w = open({55, 441});
    w->chkRowNumbers->setChecked(true);
    w->show();
    w->miToSpreadsheetClick();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(launches.size(), 1);
    const Launch& l = launches[0];
    EXPECT_EQ(l.kind, QStringLiteral("xls"));
    // Compares addresses: the launcher must receive the connector's own dbBase object.
    EXPECT_EQ(l.mainDb, &f.host->Connector().dbBase);
    EXPECT_TRUE(l.rowNumbers);
    EXPECT_EQ(l.title, dm->GetTypeCaption(kPupilType));
    EXPECT_EQ(l.objects, 2);
    EXPECT_EQ(l.levelId.toInt(), kBrowserLevel);
    // The size is asserted before the first entry is read, here and for the linked list.
    ASSERT_EQ(l.own.size(), 1);
    EXPECT_TRUE(l.own[0].endsWith(QStringLiteral("/55"))) << l.own[0].toStdString();
    ASSERT_EQ(l.linked.size(), 1);
    EXPECT_TRUE(l.linked[0].startsWith(QStringLiteral("79/"))) << l.linked[0].toStdString();
}

TEST_F(ExportDialogTest, TheXmlFileDialogCancelledKeepsTheDialogAndANameGetsItsExtension)
{
    auto w = open({55});
    w->show();
    // An empty name is how the file dialog reports that it was cancelled.
    prompts.answerSaveFile(QString());
    w->miToXmlClick();
    EXPECT_TRUE(w->isVisible());
    // The ticks survive the cancelled attempt, so the second click below can export without
    // ticking again.
    EXPECT_TRUE(ticked(*w, "55"));
    EXPECT_TRUE(launches.isEmpty());

    // Set while the dialog is already open and after one attempt, so the check below passes only
    // if the folder is read at each click.
    f.host->Connector().ExchangeFolder = dir.path();
    // Given without an extension; the launcher is expected to receive "pupils.xml".
    prompts.answerSaveFile(dir.filePath("pupils"));
    w->miToXmlClick();
    // The dialog opened in the exchange folder of the settings.
    EXPECT_EQ(prompts.shown().back().message.text, dir.path());
    EXPECT_FALSE(w->isVisible());
    // Counts both clicks: the cancelled one added nothing.
    ASSERT_EQ(launches.size(), 1);
    const Launch& l = launches[0];
    EXPECT_EQ(l.kind, QStringLiteral("xml"));
    EXPECT_EQ(l.target, dir.filePath("pupils.xml"));
    EXPECT_EQ(l.mainDb, &f.host->Connector().dbBase);
    // Unlike the spreadsheet launch, the XML launch is also given the connector's blob database.
    EXPECT_EQ(l.blobDb, &f.host->Connector().dbBlob);
    EXPECT_EQ(l.title, dm->GetTypeCaption(kPupilType));
    EXPECT_EQ(l.objects, 2);
    EXPECT_EQ(l.own.size(), 1);
}
