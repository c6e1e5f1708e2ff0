// A pupil with a value of every kind (text, number with decimals, date,
// list, picture, file, address) exported to the object XML and to a
// spreadsheet, then imported through the wizard into a fresh school and
// compared value for value: the XML carries everything, the spreadsheet what
// a cell can hold.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/import/ExcelImportEditDataFormUnit.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ExcelImportMatchFieldsFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/exchange/objectexport/ObjectListExportUnit.h"
#include "halvex/exchange/office/OfficeEnvironment.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <map>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr qint64 kLoaded = 4294967322; // the seed's type-121 object under the school
constexpr qint64 kAddress = 103;       // 18 "Адрес" of the pupil
constexpr qint64 kPictureBlob = 4294971001;
constexpr qint64 kFileBlob = 4294971002;

// A pupil's values by parameter: the text, a list value's id, a file's or
// picture's name and content, an address's parts.
using Values = std::map<qint64, QString>;

// Reads the content over a blob connection of its own in a short transaction. An id without a row
// gives an empty array.
QByteArray blobOf(const testsupport::SchoolFixture& school, const fb::Value& blobId)
{
    auto db = school.connectBlob();
    fb::Transaction tr(*db);
    tr.start();
    fb::Query q(tr, QStringLiteral("SELECT VAL FROM BLOBS WHERE BLOB_ID = :ID"));
    q.setParam(QStringLiteral("ID"), blobId);
    q.execute();
    QByteArray content;
    if (q.next())
        content = q.field(0).toBytes();
    q.close();
    tr.commit();
    return content;
}

// A value's text, list value id, content and address parts.
QString valueText(const testsupport::SchoolFixture& school, const fb::Row& r)
{
    // The columns follow kValueColumns: 1 is the text, 2 the list value, 3 the blob, 4 onward the
    // address parts. A null column adds nothing, not even an empty slot between bars. The blob
    // goes in as the hex of its bytes and not as its id, so values from two schools compare by
    // content whatever ids their blobs have.
    QString text = r[1].toString();
    if (!r[2].isNull())
        text += QStringLiteral(" #%1").arg(r[2].toInt64());
    if (!r[3].isNull())
        text += QStringLiteral(" [%1]").arg(QString::fromLatin1(blobOf(school, r[3]).toHex()));
    for (int i = 4; i < r.size(); ++i)
        if (!r[i].isNull())
            text += QStringLiteral("|%1").arg(r[i].toString());
    return text;
}

// Every address part, the letter among them.
const QString kValueColumns = QStringLiteral("PARAM_ID, VAL, LISTVAL_ID, BLOB_ID, REGION, DISTRICT, TOWN, SETTLEMENT, "
                                             "STREET, HOUSE, LITER, CORP, FLAT, POST_INDEX");

// Keeps only the wanted parameters. One without a row is absent from the map and not empty, so the
// size of the map tells whether all were found; one with several rows keeps the last, which is why
// the identity documents are compared apart.
Values valuesOf(const testsupport::SchoolFixture& school, qint64 pupil, const QList<qint64>& params)
{
    Values out;
    for (const fb::Row& r : school.rows(QStringLiteral("SELECT %1 FROM OBJECT_PARAMS_LIST(2, ?, 1)").arg(kValueColumns),
                                        fb::Params::positional({pupil}))) {
        const qint64 param = r[0].toInt64();
        if (params.contains(param))
            out[param] = valueText(school, r);
    }
    return out;
}

// The values of the identity documents under the pupil, one line a
// document, sorted: a parameter with a value per document.
QStringList documentsOf(const testsupport::SchoolFixture& school, qint64 pupil)
{
    QStringList documents;
    for (const fb::Row& d : school.rows(QStringLiteral("SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                                       "WHERE L.PARENT_ID = ? AND O.TYPE_ID = 79 AND L.DATE_DEL IS NULL"),
                                        fb::Params::positional({pupil}))) {
        // One document's line joins its values in parameter order, 441 before 442, with a slash
        // between them.
        QStringList values;
        for (const fb::Row& r :
             school.rows(QStringLiteral("SELECT %1 FROM OBJECT_PARAMS_LIST(2, ?, 1) WHERE PARAM_ID IN (441, 442) "
                                        "ORDER BY PARAM_ID")
                             .arg(kValueColumns),
                         fb::Params::positional({d[0].toInt64()})))
            values << valueText(school, r);
        documents << values.join(QStringLiteral(" / "));
    }
    // Neither query orders the documents, so without sorting two equal sets could compare as
    // different.
    documents.sort();
    return documents;
}

// Looks for type 10 linked directly under the loaded object. None or more than one gives 0, so a
// pupil imported twice fails the caller's check just as a missing one does.
qint64 importedPupil(const testsupport::SchoolFixture& school)
{
    const auto rows = school.rows(QStringLiteral("SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                                 "WHERE L.PARENT_ID = ? AND O.TYPE_ID = 10 AND L.DATE_DEL IS NULL"),
                                  fb::Params::positional({kLoaded}));
    return rows.size() == 1 ? rows[0][0].toInt64() : 0;
}

// exportPupil fills the source school and writes both files; importInto runs one file through the
// wizard in another school. Each call makes its own HostOnFixture, so the values reach the second
// school through the files in `out`.
class RoundTrip : public ::testing::Test
{
protected:
    // Belongs to the fixture and not to exportPupil, so the files are still there after the source
    // school is gone.
    QTemporaryDir out;
    // Every parameter the XML run compares on the pupil itself; 441 and 442 belong to the linked
    // documents and go through documentsOf.
    const QList<qint64> xmlParams = {55, kAverageMark, 89, 88, kPhoto, kPersonalFile, kAddress};
    // The part of xmlParams that survives a spreadsheet cell: picture, file and address are left
    // out.
    const QList<qint64> sheetParams = {55, kAverageMark, 89, 88};

    static void addRecord(TAssociativeArrayList& list, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        TAssociativeArray* r = list.Add();
        for (const auto& [name, value] : values)
            r->SetValue(QString::fromLatin1(name), value);
    }

    // The pupil's values in the source school, and the two exported files.
    Values exportPupil(QString& xmlFile, QString& sheetFile)
    {
        // The source school ends with this function. What outlives it is the two files and the
        // values copied into strings.
        browsertest::HostOnFixture h;
        testsupport::SchoolFixture& s = h.school;
        // Three decimals, so a value rounded to two on the way, 4.57, would no longer equal the
        // source.
        s.setValue(kPupil1, kAverageMark, QStringLiteral("4.567"));
        s.setValue(kPupil1, 89, QStringLiteral("14.03.2013"));
        {
            // The photo is a picture: the import reads it as one.
            QImage photo(3, 4, QImage::Format_RGB32);
            // A new QImage has undefined pixels; filling it makes the picture the same on each
            // run.
            photo.fill(Qt::darkGreen);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            photo.save(&buffer, "PNG");
            auto blobs = s.connectBlob();
            fb::Transaction tr(*blobs);
            tr.start();
            // An update, so the blob row must exist already; without it the statement would change
            // nothing and the photo would keep other content.
            fb::Query q(tr, QStringLiteral("UPDATE BLOBS SET VAL = :VAL WHERE BLOB_ID = :ID"));
            q.setParam(QStringLiteral("VAL"), fb::Value(png));
            q.setParam(QStringLiteral("ID"), fb::Value(static_cast<long long>(kPictureBlob)));
            q.execute();
            // blobOf reads over another connection, so the picture has to be committed before
            // valuesOf takes its snapshot.
            tr.commit();
        }
        // VALB holds the file's name as text and points to the content by BLOB_ID; both end up in
        // the compared string.
        s.exec(QStringLiteral("INSERT INTO VALB (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, VAL, BLOB_ID) VALUES (?, ?, 2, 0, ?, ?)"),
               fb::Params::positional({qint64(kPhoto), kPupil1, QStringLiteral("photo.png"), kPictureBlob}));
        s.exec(QStringLiteral("INSERT INTO VALB (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, VAL, BLOB_ID) VALUES (?, ?, 2, 0, ?, ?)"),
               fb::Params::positional({qint64(kPersonalFile), kPupil1, QStringLiteral("дело.doc"), kFileBlob}));
        s.exec(QStringLiteral("INSERT INTO VALA (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, REGION, DISTRICT, TOWN, SETTLEMENT, "
                              "STREET, HOUSE, LITER, CORP, FLAT, POST_INDEX) VALUES (?, ?, 2, 0, 'Орловская обл.', "
                              "'Орловский р-н', 'Орёл', 'Платоновка п', 'ул. Ленина', '5', 'Б', '2', '12', '302000')"),
               fb::Params::positional({kAddress, kPupil1}));
        // A second identity document beside the seed's.
        const qint64 document = s.addObject(kPupil1, 79);
        s.setValue(document, 441, QString::number(kBirthCertificate));
        s.setValue(document, 442, QStringLiteral("II-ЖЕ"));
        // Both snapshots are taken after the last change to the school and before the export, so
        // they describe what the files should contain.
        documents = documentsOf(s, kPupil1);
        const Values values = valuesOf(s, kPupil1, xmlParams);

        // The export takes three lists: the objects, their own parameters, and the parameters of
        // linked objects.
        TAssociativeArrayList objects, params, linked;
        addRecord(objects, {{"OBJ_ID", kPupil1}, {"TYPE_ID", 10}, {"PARENT_ID", kClass5A}, {"PARENT_TYPE_ID", 8}});
        addRecord(params, {{"PARAM_ID", 55}, {"PARAM_CAPTION", QStringLiteral("Фамилия")}});
        addRecord(params, {{"PARAM_ID", kAverageMark}, {"PARAM_CAPTION", QStringLiteral("Средний балл")}});
        addRecord(params, {{"PARAM_ID", 89}, {"PARAM_CAPTION", QStringLiteral("Дата рождения")}});
        addRecord(params, {{"PARAM_ID", 88}, {"PARAM_CAPTION", QStringLiteral("Пол")}});
        addRecord(params, {{"PARAM_ID", kPhoto}, {"PARAM_CAPTION", QStringLiteral("Фотография")}});
        addRecord(params, {{"PARAM_ID", kPersonalFile}, {"PARAM_CAPTION", QStringLiteral("Личное дело (файл)")}});
        addRecord(params, {{"PARAM_ID", kAddress}, {"PARAM_CAPTION", QStringLiteral("Адрес")}});
        const QString docType = QStringLiteral("Документ, удостоверяющий личность");
        // One record for each parameter of a linked type, so the type's id and caption are
        // repeated in both.
        addRecord(linked, {{"TYPE_ID", 79}, {"TYPE_CAPTION", docType}, {"PARAM_ID", 441},
                           {"PARAM_CAPTION", QStringLiteral("Вид документа")}});
        addRecord(linked, {{"TYPE_ID", 79}, {"TYPE_CAPTION", docType}, {"PARAM_ID", 442},
                           {"PARAM_CAPTION", QStringLiteral("Серия")}});
        auto& c = h.host->Connector();
        xmlFile = QDir(out.path()).filePath(QStringLiteral("pupils.xml"));
        StartObjectXmlExport(c.dbBase, xmlFile, linked, params, objects, kBrowserLevel, QStringLiteral("Ученик"), c.dbBlob);
        linked.Clear(); // the sheet: the pupil's own values
        // The XML export runs on host threads. It has to finish before the spreadsheet export
        // starts and before the test reads the file.
        exchangetest::WaitForHostThreads(h);

        // The spreadsheet as a real file, saved where the desktop would open it.
        SetOfficeEnvironment(nullptr);
        // Has to exist before the spreadsheet export starts, because the path of the sheet is read
        // from the first call it records.
        testsupport::RecordingShell shell;
        c.DataFolder = out.path();
        StartObjectSpreadsheetExport(c.dbBase, false, linked, params, objects, kBrowserLevel, QStringLiteral("Ученики"));
        exchangetest::WaitForHostThreads(h);
        // Without a recorded call sheetFile stays empty, and the test stops at its own assertion
        // before trying to import it.
        if (!shell.calls().isEmpty())
            sheetFile = shell.calls()[0].target;
        return values;
    }

    // A fresh school, the wizard under its loaded object; `pages` drives it
    // from the loaded file to "Импорт".
    Values importInto(const QString& file, const QList<qint64>& params,
                      const std::function<void(TExcelImportForm&, TExcelImportInitForm&)>& pages)
    {
        browsertest::HostOnFixture h;
        // The rule names type 10 directly under type 121. In the source school the pupil is under
        // a class (type 8), while here the wizard puts it under the loaded object itself.
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 100, 121, 10, 1, 1, NULL)"));
        TAssociativeArray task;
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        TChildDM dm(&h.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        // Type and focused object have to agree: kLoaded is the object of type 121, and
        // importedPupil later looks for the pupil under it.
        dm.CurrentTypeID = qlonglong(121);
        dm.FocusedObjID = qlonglong(kLoaded);
        browsertest::IdleObjectWindow window;
        dm.OwnerForm = &window;
        // Declared after dm and window, which it uses, so it is destroyed before them.
        TExcelImportForm form(nullptr, dm);
        form.show();
        // Page 1 takes the file; two clicks on Next lead from it to page 3, where columns or
        // parameters are matched.
        auto& first = *dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        first.LoadFile(file);
        // The fatal ASSERT macros need a function returning void, so failures here are recorded
        // and the run goes on to the comparison.
        EXPECT_TRUE(first.Ready());
        pages(form, first);
        EXPECT_FALSE(form.isVisible()) << "the run ended";
        // The results are read while this school still exists; the caller gets plain strings.
        const qint64 pupil = importedPupil(h.school);
        EXPECT_NE(pupil, 0);
        importedDocuments = documentsOf(h.school, pupil);
        return valuesOf(h.school, pupil, params);
    }

    // Filled by exportPupil and by the latest importInto. The sheet run overwrites
    // importedDocuments, so the XML run's documents must be compared before it.
    QStringList documents, importedDocuments;
};

// The pupil is exported once, and both imports are compared with that one snapshot. The XML run
// has to restore all of xmlParams and both identity documents. The sheet run is compared on
// sheetParams only, and its closing message has to name the columns it left out.
TEST_F(RoundTrip, EveryKindOfValueComesBackFromTheXmlAndWhatACellHoldsFromTheSheet)
{
    QString xmlFile, sheetFile;
    const Values source = exportPupil(xmlFile, sheetFile);
    // Fatal, because the at() calls below throw for a parameter missing from the map.
    ASSERT_EQ(source.size(), size_t(xmlParams.size())) << "the source has a value of every kind";
    EXPECT_TRUE(source.at(kAverageMark).startsWith(QStringLiteral("4.567"))) << source.at(kAverageMark).toStdString();
    // The sex is a list value: compared with its list value's id.
    const QString sex = source.at(88);
    // valueText appends the list value's id after the text, and a list value has no blob or
    // address part, so the id ends the string.
    EXPECT_TRUE(sex.endsWith(QStringLiteral(" #%1").arg(kMale)) || sex.endsWith(QStringLiteral(" #%1").arg(kFemale)))
        << sex.toStdString();

    {
        // The answer has to be scripted before the callback clicks Import. The block ends these
        // prompts before the sheet run sets up its own.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать импорт данных?"));
        const Values imported = importInto(xmlFile, xmlParams, [](TExcelImportForm& form, TExcelImportInitForm&) {
            form.btnNext->click();
            form.btnNext->click();
            auto& match = *dynamic_cast<TExcelImportMatchFieldsForm*>(form.Page(3));
            // The documents' type needs a key of its own: its kind.
            IImportGridView& types = match.TypeView->TopView();
            // Looks through the type rows and ticks a parameter for each type that has no key yet.
            // A type that already has one keeps it.
            for (int t = 0; t < types.RowCount(); ++t) {
                bool key = false;
                // A type can have several detail views, and one tick in column 0 of any of them is
                // enough.
                for (IImportGridView* params : types.Details(t))
                    for (int r = 0; r < params->RowCount(); ++r)
                        key = key || params->Value(r, 0).toBool();
                if (!key) { // the first parameter, under the header row
                    QAbstractItemModel& rows = *match.TypeView->Model();
                    // The tick goes through the tree's model. There a type's details are children
                    // of its index in column 0, and the tick is the check state of column 0 below
                    // it.
                    rows.setData(rows.index(1, 0, rows.index(t, 0)), Qt::Checked, Qt::CheckStateRole);
                }
            }
            // Runs the form's timer step by hand, so the button and the label can be read at once
            // without waiting for the timer to fire.
            match.TimerTimer();
            EXPECT_TRUE(form.btnImport->isEnabled()) << match.lbTypeKeys->text().toStdString();
            form.btnImport->click();
        });
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(imported, source);
        // Two empty lists would compare as equal, so the source must be known to have both
        // documents first.
        ASSERT_EQ(documents.size(), 2);
        EXPECT_EQ(importedDocuments, documents);
    }
    // House, letter, building and flat stand in column order. As null parts leave no slot, a lost
    // letter would turn this into "|5|2|12|".
    EXPECT_TRUE(source.at(kAddress).contains(QStringLiteral("|5|Б|2|12|"))) << source.at(kAddress).toStdString();

    ASSERT_FALSE(sheetFile.isEmpty());
    {
        // What a cell cannot carry is named after the run.
        testsupport::ScriptedPrompts prompts;
        // «Класс» is a column of the sheet though no parameter record asked for it. It is listed
        // here beside the picture, the file and the address, whose columns find no parameter
        // either.
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("Импорт завершён, не загружены столбцы без сопоставленного параметра: "
                                             "«Класс», «Фотография», «Личное дело (файл)», «Адрес» (файлы,"));
        const Values imported = importInto(sheetFile, sheetParams, [](TExcelImportForm& form, TExcelImportInitForm& first) {
            // The title above the header row is left out; the header names the columns.
            first.edFirstRow->setValue(first.edFirstRow->value() + 1);
            first.chkFirstRowFieldName->setChecked(true);
            form.btnNext->click();
            form.btnNext->click();
            auto& match = *dynamic_cast<TExcelImportMatchFieldsForm*>(form.Page(3));
            match.btnAutoAssign->click();
            // One match for each of sheetParams; the four columns named in the message get none.
            EXPECT_EQ(match.MatchModel()->rowCount(), 4);
            form.btnImport->click();
        });
        EXPECT_TRUE(prompts.allAnswered());
        // Maps are equal only with the same keys, so the snapshot is first cut down to the
        // parameters the sheet carries.
        Values expected;
        for (qint64 p : sheetParams)
            expected[p] = source.at(p);
        EXPECT_EQ(imported, expected);
    }
}

} // namespace
