// The object list exports on the school fixture: the object XML compared
// with its golden file, the spreadsheet on the recording office environment
// and once as a real file, the SQL of the id lists, failures.

#include "halvex/exchange/objectexport/ObjectListExportUnit.h"

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/office/Sheet.h"
#include "platform/office/Workbook.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pugixml.hpp>

using namespace velmor;
using namespace testsupport::school;

namespace {

const qint64 kPicture1 = 4294971001; // BLOB.FDB rows of the fixture
const qint64 kPicture2 = 4294971002;

void addRecord(TAssociativeArrayList& list, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    TAssociativeArray* r = list.Add();
    for (const auto& [name, value] : values)
        r->SetValue(QString::fromLatin1(name), value);
}

QString goldenFile(const char* name)
{
    return QStringLiteral(OBJECT_EXPORT_GOLDEN "/") + QString::fromLatin1(name);
}

class ObjectListExport : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir out;
    TAssociativeArrayList objects, params, linked;

    void SetUp() override
    {
        auto& c = h.host->Connector();
        c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_FULL_NAME"), QStringLiteral("Школа № 5 \"Радуга\""));
        c.OrganizationInfo.SetValue(QStringLiteral("LEVEL"), 1);
        c.CurrentUser.SetValue(QStringLiteral("USER_FIO"), QStringLiteral("Белова Ольга Николаевна"));
    }

    // The three pupils of 5А: two with a picture, the first with two
    // identity documents.
    void seedPupils()
    {
        for (const auto& [pupil, blob] : {std::pair{kPupil1, kPicture1}, std::pair{kPupil2, kPicture2}})
            h.school.exec(QStringLiteral("INSERT INTO VALB (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, VAL, BLOB_ID) "
                                         "VALUES (3107, ?, 2, 0, 'photo.png', ?)"),
                          fb::Params::positional({pupil, blob}));
        const qint64 doc = h.school.addObject(kPupil1, 79);
        h.school.setValue(doc, 441, QString::number(kBirthCertificate));
        h.school.setValue(doc, 442, QStringLiteral("II-ЖЕ"));
        h.school.setValue(kPupil3, 88, QStringLiteral("0"));
        for (qint64 pupil : {kPupil1, kPupil2, kPupil3})
            addRecord(objects, {{"OBJ_ID", pupil}, {"TYPE_ID", 10}, {"PARENT_ID", kClass5A}, {"PARENT_TYPE_ID", 8}});
        addRecord(params, {{"PARAM_ID", 55}, {"PARAM_CAPTION", QStringLiteral("Фамилия")}});
        addRecord(params, {{"PARAM_ID", kAverageMark}, {"PARAM_CAPTION", QStringLiteral("Средний балл")}});
        addRecord(params, {{"PARAM_ID", 88}, {"PARAM_CAPTION", QStringLiteral("Пол")}});
        addRecord(params, {{"PARAM_ID", kPhoto}, {"PARAM_CAPTION", QStringLiteral("Фотография")}});
        const QString docType = QStringLiteral("Документ, удостоверяющий личность");
        addRecord(linked, {{"TYPE_ID", 79}, {"TYPE_CAPTION", docType}, {"PARAM_ID", 441},
                           {"PARAM_CAPTION", QStringLiteral("Вид документа")}});
        addRecord(linked, {{"TYPE_ID", 79}, {"TYPE_CAPTION", docType}, {"PARAM_ID", 442},
                           {"PARAM_CAPTION", QStringLiteral("Серия")}});
        // A linked type without objects under the pupils.
        addRecord(linked, {{"TYPE_ID", 14}, {"TYPE_CAPTION", QStringLiteral("Сотрудник")}, {"PARAM_ID", 59},
                           {"PARAM_CAPTION", QStringLiteral("Фамилия сотрудника")}});
    }

    QString target(const char* name) const { return QDir(out.path()).filePath(QString::fromLatin1(name)); }

    void exportXml(const QString& path)
    {
        auto& c = h.host->Connector();
        StartObjectXmlExport(c.dbBase, path, linked, params, objects, kBrowserLevel, QStringLiteral("Ученик"),
                             c.dbBlob);
        waitIdle();
    }

    void waitIdle() { exchangetest::WaitForHostThreads(h); }

    QStringList files() const
    {
        return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The attachment of the connector's main connection.
    qint64 hostAttachment()
    {
        fb::Transaction& tr = h.host->Connector().trBase;
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        q.execute();
        q.next();
        const qint64 id = q.field(0).toInt64();
        q.close();
        guard.commit();
        return id;
    }
};

// The text of a written file with its date masked.
QString writtenXml(const QString& path)
{
    QString text = QString::fromUtf8(testsupport::fileBytes(path));
    text.replace(QRegularExpression(QStringLiteral("packet_date=\"[^\"]*\"")), QStringLiteral("packet_date=\"*\""));
    return text;
}

TEST(ObjectListExportSql, IdListsBreakNearTwoHundredCharacters)
{
    TAssociativeArrayList ids;
    EXPECT_EQ(ParamIdInSql(QStringLiteral("IN ("), ids), QString()) << "no id, no query";
    addRecord(ids, {{"PARAM_ID", QStringLiteral("x")}});
    addRecord(ids, {{"PARAM_CAPTION", QStringLiteral("no id")}});
    EXPECT_EQ(ParamIdInSql(QStringLiteral("IN ("), ids), QString()) << "only integers go into the text";
    for (int i = 0; i < 60; ++i)
        addRecord(ids, {{"PARAM_ID", 4294967296LL + i}});
    const QString sql = ParamIdInSql(QStringLiteral("SELECT *\rWHERE PARAM_ID IN ("), ids);
    const QStringList lines = sql.split(u'\r');
    ASSERT_EQ(lines.size(), 5) << sql.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("SELECT *"));
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 200) << i;
        EXPECT_GE(lines[i].size(), i + 1 < lines.size() ? 189 : 1) << i;
    }
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("WHERE PARAM_ID IN (4294967296,4294967297,")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral(",4294967355)")));
    EXPECT_EQ(sql.count(u','), 59);
}

TEST(ObjectListExportSql, ValueTextsAndBase64Lines)
{
    const TFormatSettings dot;
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    EXPECT_EQ(FractionText(QStringLiteral("4.567"), dot), QStringLiteral("4.567"));
    EXPECT_EQ(FractionText(QStringLiteral("0.123456789"), dot), QStringLiteral("0.123456789"));
    EXPECT_EQ(FractionText(QStringLiteral("4,5"), comma), QStringLiteral("4,5"));
    EXPECT_EQ(FractionText(QStringLiteral(""), dot), QStringLiteral(" "));
    EXPECT_EQ(FractionText(VarNull(), dot), QStringLiteral(" "));
    EXPECT_EQ(FractionText(QStringLiteral("нет"), dot), QStringLiteral("нет"));
    EXPECT_EQ(FractionValue(QStringLiteral("2.345"), dot), QVariant(2.345));
    EXPECT_EQ(FractionValue(QStringLiteral("нет"), dot), QVariant(QStringLiteral("нет")));
    EXPECT_EQ(FractionValue(QString(), dot), QVariant(QString()));
    EXPECT_EQ(FractionValue(VarNull(), dot), QVariant(QString()));

    EXPECT_EQ(MimeBase64(QByteArray()), QByteArray());
    const QByteArray data(120, 'z');
    const QByteArray text = MimeBase64(data);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 77); // 76 and the CR
    EXPECT_TRUE(lines[0].endsWith('\r'));
    EXPECT_EQ(lines[1].size(), 77);
    EXPECT_FALSE(lines[2].endsWith('\r'));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(text).replace("\r\n", "")), data);
}

// Three pupils and an employee: each picture holds its own Base64, the
// objects without one have an empty element, two documents of one type give two linked objects, a
// linked type without rows adds nothing, an empty fraction is " ", a list
// value 0 has no listval_id.
TEST_F(ObjectListExport, WritesTheObjectXmlOfTheGoldenFile)
{
    seedPupils();
    ASSERT_EQ(h.school.value(QStringLiteral("SELECT LISTVAL_ID FROM OBJECT_PARAMS_LIST(2, ?, 1) WHERE PARAM_ID = 88"),
                             fb::Params::positional({kPupil3}))
                  .toInt64(),
              0);
    // An employee between the second and the third pupil: none of the
    // parameters has a row for it, and nothing of the pupil before stays.
    objects.Delete(2);
    addRecord(objects, {{"OBJ_ID", kWorker1}, {"TYPE_ID", 14}});
    addRecord(objects, {{"OBJ_ID", kPupil3}, {"TYPE_ID", 10}});
    h.school.clearCalls();
    exportXml(target("pupils.xml"));
    EXPECT_EQ(writtenXml(target("pupils.xml")),
              QString::fromUtf8(testsupport::fileBytes(goldenFile("pupils.xml"))));
    EXPECT_EQ(files(), QStringList{QStringLiteral("pupils.xml")});

    // The pictures decode to the fixture's rows.
    pugi::xml_document doc;
    const QByteArray bytes = testsupport::fileBytes(target("pupils.xml"));
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    QList<QByteArray> pictures;
    for (pugi::xml_node o : doc.child("datapacket").children("object"))
        pictures << QByteArray::fromBase64(o.find_child_by_attribute("param", "param_id", "3107").text().get());
    ASSERT_EQ(pictures.size(), 4);
    EXPECT_EQ(pictures[0].size(), 100);
    EXPECT_EQ(pictures[1].size(), 61);
    EXPECT_NE(pictures[0].left(61), pictures[1]);
    EXPECT_TRUE(pictures[2].isEmpty());
    EXPECT_TRUE(pictures[3].isEmpty());

    // Every read of the thread went through its own attachment.
    const qint64 host = hostAttachment();
    const auto calls = h.school.calls();
    ASSERT_FALSE(calls.isEmpty());
    for (const auto& call : calls)
        EXPECT_NE(call.attachmentId, host) << call.proc.toStdString();
    EXPECT_EQ(h.school.calls(QStringLiteral("OBJECT_PARAMS_LIST")).size(), 4);
    EXPECT_EQ(h.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 8) << "two linked types per object";
}

TEST_F(ObjectListExport, AnEmptyListWritesTheRootAlone)
{
    addRecord(params, {{"PARAM_ID", 55}, {"PARAM_CAPTION", QStringLiteral("Фамилия")}});
    exportXml(target("empty.xml"));
    EXPECT_EQ(writtenXml(target("empty.xml")),
              QString::fromUtf8(testsupport::fileBytes(goldenFile("empty.xml"))));
}

// A failing query: the error is shown once, the old file stays as it was and
// no temporary file is left.
TEST_F(ObjectListExport, AFailingQueryLeavesTheOldFile)
{
    seedPupils();
    testsupport::writeFile(target("pupils.xml"), QByteArray("old export"));
    h.school.setBehaviour(QStringLiteral("OBJECT_GRID_VALS"), QStringLiteral("raise"), QStringLiteral("сбой сервера"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("сбой сервера"));
    exportXml(target("pupils.xml"));
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(testsupport::fileBytes(target("pupils.xml")), QByteArray("old export"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("pupils.xml")});
}

// The sheet's cells, one line per row, cells joined by "|".
QStringList sheetRows(const office::Sheet& s)
{
    QStringList rows;
    for (int r = 1; r <= s.usedRows(); ++r) {
        QStringList cells;
        for (int c = 1; c <= s.usedColumns(); ++c)
            cells << s.value(c, r).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

class ObjectSheetExport : public ObjectListExport
{
protected:
    TRecordingOfficeEnvironment office;

    std::shared_ptr<office::Workbook> exportSheet(bool rowNumbers)
    {
        StartObjectSpreadsheetExport(h.host->Connector().dbBase, rowNumbers, linked, params, objects,
                                     kBrowserLevel, QStringLiteral("Ученики 5А"));
        waitIdle();
        const auto document = office.LastDocument();
        if (!document)
            return nullptr;
        EXPECT_TRUE(document->Freed);
        EXPECT_TRUE(document->CallTexts().contains(QStringLiteral("Show()")))
            << document->CallTexts().join(u' ').toStdString();
        return document->Workbook;
    }
};

// Rows of a common parent type with row numbers: the parent's type caption,
// the numbers 1, 2, 3, three linked rows and the next object below the
// deepest.
TEST_F(ObjectSheetExport, LinkedObjectsTakeRowsBelowTheirObject)
{
    seedPupils();
    const qint64 doc3 = h.school.addObject(kPupil1, 79);
    h.school.setValue(doc3, 442, QStringLiteral("III-АБ"));
    params.Delete(3); // no picture column
    linked.Delete(2);
    const auto book = exportSheet(true);
    ASSERT_TRUE(book);
    const office::Sheet& s = book->sheet(1);
    EXPECT_EQ(sheetRows(s), (QStringList{
                                 "|Ученики 5А||||Документ, удостоверяющий личность|",
                                 "№ п/п|Класс|Фамилия|Средний балл|Пол|Вид документа|Серия",
                                 "1|5А|Иванов|4.5|Мужской|Свидетельство о рождении|IV-АК",
                                 "|||||Свидетельство о рождении|II-ЖЕ",
                                 "||||||III-АБ",
                                 "2|5А|Смирнова||Женский||",
                                 "3|5А|Кузнецов||||",
                             }))
        << sheetRows(s).join(u'\n').toStdString();
    EXPECT_EQ(s.value(4, 3), QVariant(4.5)) << "fractions are numbers";
    EXPECT_EQ(s.value(1, 6), QVariant(2));
    EXPECT_TRUE(book->cellFormat(s, 2, 1).bold);
    EXPECT_TRUE(book->cellFormat(s, 6, 1).bold);
    EXPECT_TRUE(book->cellFormat(s, 7, 2).bold);
    EXPECT_FALSE(book->cellFormat(s, 3, 3).bold);
    // Every column is wide enough for its caption and its values: two
    // millimetres a character at the least.
    for (int c = 1; c <= 7; ++c) {
        qsizetype longest = 0;
        for (int r = 2; r <= s.usedRows(); ++r)
            longest = std::max(longest, s.value(c, r).toString().size());
        EXPECT_GE(s.columnWidth(c), longest * 200) << "column " << c;
    }
}

// A parameter with two values keeps them in its one cell, joined; the
// columns after it stay under their headers.
TEST_F(ObjectSheetExport, SeveralValuesOfAParameterShareItsCell)
{
    seedPupils();
    params.Delete(3);
    linked.Clear();
    // The tab of the average mark listed twice: the procedure gives two rows.
    h.school.exec(QStringLiteral("ALTER TABLE FX_TAB DROP CONSTRAINT PK_FX_TAB"));
    h.school.exec(QStringLiteral("INSERT INTO FX_TAB (TAB_ID, TYPE_ID, TAB_NUM, TAB_CAPTION) "
                                 "SELECT TAB_ID, TYPE_ID, TAB_NUM + 100, TAB_CAPTION FROM FX_TAB WHERE TAB_ID = 5"));
    const auto book = exportSheet(false);
    ASSERT_TRUE(book);
    const QStringList rows = sheetRows(book->sheet(1));
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[1], QStringLiteral("Класс|Фамилия|Средний балл|Пол"));
    EXPECT_EQ(rows[2], QStringLiteral("5А|Иванов|4.5; 4.5|Мужской")) << rows.join(u'\n').toStdString();
}

// Mixed parent types give the general header; a parameter without a row
// leaves its cell empty, also the first one, and the parent and the later
// values stay under their headers; a seniority value is text.
TEST_F(ObjectSheetExport, MissingValuesKeepTheColumnsAndSeniorityIsText)
{
    addRecord(objects, {{"OBJ_ID", kPupil1}, {"TYPE_ID", 10}, {"PARENT_ID", kClass5A}, {"PARENT_TYPE_ID", 8},
                        {"PARENT_CAPTION", QStringLiteral("Класс 5А")}});
    addRecord(objects, {{"OBJ_ID", kWorker1}, {"TYPE_ID", 14}, {"PARENT_ID", kStaff}, {"PARENT_TYPE_ID", 84}});
    addRecord(params, {{"PARAM_ID", 55}, {"PARAM_CAPTION", QStringLiteral("Фамилия ученика")}});
    addRecord(params, {{"PARAM_ID", 59}, {"PARAM_CAPTION", QStringLiteral("Фамилия сотрудника")}});
    addRecord(params, {{"PARAM_ID", kTeachingSeniority}, {"PARAM_CAPTION", QStringLiteral("Стаж")}});
    const auto book = exportSheet(false);
    ASSERT_TRUE(book);
    EXPECT_EQ(sheetRows(book->sheet(1)), (QStringList{
                                             "|Ученики 5А||",
                                             "Родительский объект|Фамилия ученика|Фамилия сотрудника|Стаж",
                                             "Класс 5А|Иванов||",
                                             "Сотрудники||Соколова|17 л. ",
                                         }))
        << sheetRows(book->sheet(1)).join(u'\n').toStdString();
}

// The real spreadsheet file, shown under the export's title, converts to PDF
// with LibreOffice.
TEST_F(ObjectSheetExport, TheShownFileIsARealSpreadsheet)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    seedPupils();
    SetOfficeEnvironment(nullptr);
    testsupport::RecordingShell shell;
    h.host->Connector().DataFolder = out.path();
    StartObjectSpreadsheetExport(h.host->Connector().dbBase, true, linked, params, objects, kBrowserLevel,
                                 QStringLiteral("Ученики 5А"));
    waitIdle();
    SetOfficeEnvironment(&office);
    ASSERT_EQ(shell.calls().size(), 1);
    const QString shown = shell.calls()[0].target;
    EXPECT_TRUE(QFileInfo(shown).fileName().startsWith(QStringLiteral("Ученики 5А"))) << shown.toStdString();
    QTemporaryDir profile;
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out.path(),
                   shown});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    const QString pdf = QDir(out.path()).filePath(QFileInfo(shown).completeBaseName() + QStringLiteral(".pdf"));
    EXPECT_TRUE(testsupport::fileBytes(pdf).startsWith("%PDF")) << soffice.readAllStandardError().toStdString();
}

} // namespace
