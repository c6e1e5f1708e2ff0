// Filter files on the school fixture: the export thread's file, its import
// into saved records of the user with the two messages to the window, the
// files the import refuses, one transaction per imported filter, and the
// export's failures that leave no file.

#include "halvex/exchange/filterfiles/FilterFileUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/zip/ZipArchive.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Ids of the rows that seedFilter inserts directly. The filter's id comes back in the name of the
// exported archive entry, and the import has to store its copy under a different one.
const qint64 kFilter = 900001;
const qint64 kFieldsSet = 900010;

// A window that notes the messages it receives.
class MessageLog : public QObject
{
public:
    // In order of arrival; the tests compare whole lists, so a swapped or additional message fails
    // them.
    QList<std::pair<QEvent::Type, qint64>> messages;

protected:
    // Qt hands events of the user range to this method whether they were sent or posted, so one
    // list shows the order of both kinds. Events that are no TWindowMessage are passed over.
    void customEvent(QEvent* event) override
    {
        if (const auto* m = dynamic_cast<const TWindowMessage*>(event))
            messages.append({event->type(), m->Id()});
    }
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Tests go through the launchers by way of exportTo and importFrom, which return only after
// waitIdle. Reading the tables, the folder or the window's messages earlier would race with the
// worker thread.
class FilterFileThreads : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir out;
    MessageLog window;
    TAssociativeArrayList allowed;

    // The slash in REG_NUMBER is there on purpose: the number becomes part of the archive entry's
    // name, where it must turn into a space. USER_FIO is what the exported root carries as
    // created_by.
    void SetUp() override
    {
        auto& c = h.host->Connector();
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("12/7"));
        c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_SHORT_NAME"), text("Школа № 5 \"Радуга\""));
        c.CurrentUser.SetValue(QStringLiteral("USER_FIO"), text("Белова Ольга Николаевна"));
        // The one type the import accepts here; a file with type 14 serves as the refused one.
        allowed.Add()->SetValue(QStringLiteral("TYPE_ID"), 10);
    }

    // The user's current filter of pupils under a class with a surname mask
    // and a sex, and the current field set with two ticked fields.
    void seedFilter(const QString& name = {})
    {
        // Without a name the column gets an empty value, and the export then has to make up a name
        // of its own. Operator 2, parent type 8 and the date are chosen to differ from what
        // header() writes, which makes them recognisable in the exported file.
        h.school.exec(QStringLiteral("INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, "
                                     "IS_LAST, LOGICAL_OPERATOR, PARENT_TYPE_ID, ACTUAL_DATE, IS_ACTUAL_DATE_USED) "
                                     "VALUES (?, 1, 1, 10, ?, 1, 2, 8, '2010-05-03', 1)"),
                      fb::Params::positional({kFilter, name.isEmpty() ? fb::Value() : fb::Value(name)}));
        h.school.exec(QStringLiteral("INSERT INTO FX_FILTERVAL (ID, FILTER_ID, PARAM_ID, VAL, OPERATOR) "
                                     "VALUES (900002, ?, 55, 'Ив%', 7)"),
                      fb::Params::positional({kFilter}));
        // 4294968297 is 2^32 + 1001, so a value squeezed through 32 bits would show up as 1001.
        h.school.exec(QStringLiteral("INSERT INTO FX_FILTERVAL (ID, FILTER_ID, PARAM_ID, VAL, OPERATOR) "
                                     "VALUES (900003, ?, 88, '4294968297', 1)"),
                      fb::Params::positional({kFilter}));
        // The name <...> does not reach the file: the export test expects a newly made name in its
        // place.
        h.school.exec(QStringLiteral("INSERT INTO FX_FIELDSET (FILTERFIELDSSET_ID, USER_ID, LEVEL_ID, TYPE_ID, "
                                     "FILTERFIELDSSET_NAME, IS_LAST) VALUES (?, 1, 1, 10, '<...>', 1)"),
                      fb::Params::positional({kFieldsSet}));
        for (const qint64 param : {55, 56})
            h.school.exec(QStringLiteral("INSERT INTO FX_FIELD (ID, FILTERFIELDSSET_ID, PARAM_ID) "
                                         "VALUES (NEXT VALUE FOR FX_ID_GEN, ?, ?)"),
                          fb::Params::positional({kFieldsSet, param}));
    }

    QString path(const char* name) const { return QDir(out.path()).filePath(QString::fromLatin1(name)); }

    // Script the answer to the closing message before calling this, because the message comes up
    // before the call returns. The field set is fixed; only the filter id can be varied, which the
    // failure test uses to ask for an unknown one.
    void exportTo(const QString& target, const QVariant& filterId = kFilter)
    {
        StartFilterExport(h.host->Connector().dbBase, kBrowserLevel, kAdminUser, kFieldsSet, filterId, target);
        waitIdle();
    }

    // The result tells only whether the import thread was started. A file refused inside the
    // thread, such as one of a wrong type, still gives true, so tests must look at the prompts and
    // the tables as well. No wrongTypeText is passed, which leaves the plain resource text as the
    // message for a wrong type.
    bool importFrom(const QString& file, QObject* to)
    {
        auto& c = h.host->Connector();
        const bool started =
            StartFilterImport(nullptr, c.dbBase, file, c.GetDatabaseVersion(), allowed, to, kBrowserLevel, kAdminUser);
        waitIdle();
        return started;
    }
    bool importFrom(const QString& file) { return importFrom(file, &window); }

    // The order matters: WM_EDITFILTER is posted, so it may still lie in the event queue once the
    // threads have ended. Processing events after the wait delivers it.
    void waitIdle()
    {
        exchangetest::WaitForHostThreads(h);
        QCoreApplication::processEvents();
    }

    // Hidden entries are listed too, so a leftover temporary file with a leading dot is noticed.
    QStringList files() const
    {
        return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The archive's single entry, parsed.
    void readArchive(const QString& file, QString& entryName, pugi::xml_document& document)
    {
        // ASSERT_ macros need a void function, hence the results in reference parameters. A failed
        // one leaves only this helper: the caller goes on with an empty document, whose missing
        // nodes pugixml reads as empty strings, and fails at its own checks.
        zipfile::Reader archive(file);
        ASSERT_EQ(archive.count(), 1);
        entryName = archive.name(0);
        const QByteArray bytes = archive.read(0);
        ASSERT_TRUE(document.load_buffer(bytes.constData(), size_t(bytes.size())));
    }

    // A filter file of the database's version around the body.
    QString writeFile(const char* name, const QString& body, const QString& version = {})
    {
        // An empty version stands for the database's own, which the import demands; passing
        // another makes a file it must refuse.
        const QString v = version.isEmpty() ? h.host->Connector().GetDatabaseVersion() : version;
        // The body goes in unescaped, so callers have to pass well-formed XML with its special
        // characters already escaped.
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><filterdata version=\"") + v +
                            QStringLiteral("\" packet_type=\"user_filter\">") + body + QStringLiteral("</filterdata>");
        const QString file = path(name);
        zipfile::Writer writer(file);
        writer.addData(QStringLiteral("f.xml"), xml.toUtf8());
        writer.save();
        return file;
    }

    // Reads the single number of any query; the export test also fetches a LOGICAL_OPERATOR with
    // it.
    qint64 count(const QString& sql) const { return h.school.value(sql).toInt64(); }
};

// Just the six header fields, without conditions or field sets; tests append those as further
// elements. The name is not escaped.
QString header(const char* name, const char* typeId = "10")
{
    return QStringLiteral(
               R"(<f name="TYPE_ID" type="INT" value="%1"/><f type="STRING" name="FILTER_NAME" value="%2"/>)"
               R"(<f type="INT" name="PARENT_TYPE_ID" value="8"/><f type="INT" name="LOGICAL_OPERATOR" value="1"/>)"
               R"(<f type="DATE" name="ACTUAL_DATE" value=""/><f type="INT" name="IS_ACTUAL_DATE_USED" value="0"/>)")
        .arg(QString::fromLatin1(typeId), QString::fromUtf8(name));
}

// One condition with an empty VAL_TYPE and operator 1. Both texts are filled in by a single arg
// call, so the percent sign of a mask such as А% is not taken for a place marker.
QString condition(const char* param, const char* val)
{
    return QStringLiteral(R"(<val><f type="INT" name="PARAM_ID" value="%1"/><f type="INT" name="VAL_TYPE" value=""/>)"
                          R"(<f type="STRING" name="VAL" value="%2"/><f type="INT" name="OPERATOR" value="1"/></val>)")
        .arg(QString::fromLatin1(param), QString::fromUtf8(val));
}

// A set of type 10, matching the default of header(), with parameter 55 ticked. The test of
// foreign content swaps the 10 and the 55 by searching for the literal attribute text, so changing
// the attribute order here would leave its files unaltered and valid.
QString fieldsSet(const char* name)
{
    return QStringLiteral(
               R"(<filterfieldssets><filterfieldsset><f type="INT" name="TYPE_ID" value="10"/>)"
               R"(<f type="STRING" name="FILTERFIELDSSET_NAME" value="%1"/><filterfields>)"
               R"(<field><f type="INT" name="FILTERFIELD_NUM" value="1"/><f type="INT" name="PARAM_ID" value="55"/></field>)"
               R"(</filterfields></filterfieldsset></filterfieldssets>)")
        .arg(QString::fromUtf8(name));
}

// Maps each field's name to its type and value; for a repeated name the last element wins. Looking
// up an absent name with [] adds a pair of empty strings, so a missing field fails a comparison
// instead of crashing.
std::map<QString, std::pair<QString, QString>> fieldsOf(const pugi::xml_node& node)
{
    std::map<QString, std::pair<QString, QString>> fields;
    for (const pugi::xml_node& f : FilterFileChildren(node, "f"))
        fields[QString::fromUtf8(f.attribute("name").value())] = {QString::fromUtf8(f.attribute("type").value()),
                                                                  QString::fromUtf8(f.attribute("value").value())};
    return fields;
}

} // namespace

// Export, then import on a machine whose short date format is American:
// the file is a valid filter file, the import stores a saved filter and a
// saved field set of the user with the file's date, and the window learns
// the field set before the filter. A second import replaces the conditions
// of the filter it finds by name and keeps its stored header.
TEST_F(FilterFileThreads, ExportedFileImportsAsSavedRecords)
{
    seedFilter();
    const QString target = path("Filter.FLR");
    prompts.answerMessage(os::ModalResult::OK, text("сохранён"));
    exportTo(target);
    // The target is the only entry, hidden ones included: the temporary folder is not left beside
    // it, and the capital extension is kept as given.
    EXPECT_EQ(files(), QStringList{QStringLiteral("Filter.FLR")});

    QString entry;
    pugi::xml_document document;
    readArchive(target, entry, document);
    // Made of the target's base name, the registration number with its slash turned into a space,
    // and the id of the exported filter.
    EXPECT_EQ(entry, QStringLiteral("Filter_12 7_900001.xml"));
    EXPECT_TRUE(IsValidFilterFile(document, h.host->Connector().GetDatabaseVersion()));
    const pugi::xml_node root = document.child("filterdata");
    EXPECT_STREQ(root.attribute("created_by").value(), "Белова Ольга Николаевна");
    auto head = fieldsOf(root);
    // Only the beginning can be compared, since the date and time of the export follow the user id
    // 1.
    EXPECT_TRUE(head["FILTER_NAME"].second.startsWith(text("Новый экранный список _1_")))
        << head["FILTER_NAME"].second.toStdString();
    // The date is written year first, independent of any short date format, which is what lets a
    // machine with other settings read it.
    EXPECT_EQ(head["ACTUAL_DATE"], std::make_pair(QStringLiteral("DATE"), QStringLiteral("2010-05-03")));
    EXPECT_EQ(head["LOGICAL_OPERATOR"].second, QStringLiteral("2"));
    // The closing message names the filter as it was exported, suffix included, so the user can
    // find it after an import.
    EXPECT_TRUE(prompts.messageTexts().last().contains(head["FILTER_NAME"].second));
    const auto vals = FilterFileChildren(root.child("filtervals"), "val");
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_EQ(fieldsOf(vals[0])["VAL"].second, text("Ив%"));
    // The seeded row stores no value type; the export supplies it for parameter 88.
    EXPECT_EQ(fieldsOf(vals[1])["VAL_TYPE"].second, QStringLiteral("LIST_VALUE"));
    EXPECT_EQ(fieldsOf(vals[1])["VAL"].second, QStringLiteral("4294968297"));
    const pugi::xml_node set = root.child("filterfieldssets").child("filterfieldsset");
    EXPECT_TRUE(fieldsOf(set)["FILTERFIELDSSET_NAME"].second.startsWith(text("Новый набор полей _1_")));
    EXPECT_EQ(FilterFileChildren(set.child("filterfields"), "field").size(), 2u);

    // Kept to show that importing only reads the chosen file.
    const QByteArray before = testsupport::fileBytes(target);
    // Changed between export and import, so the two sides run with different date formats. The
    // file's 2010-05-03 must still arrive as 3 May.
    h.host->Connector().FormatSettings.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    ASSERT_TRUE(importFrom(target));
    EXPECT_EQ(testsupport::fileBytes(target), before);
    EXPECT_EQ(files(), QStringList{QStringLiteral("Filter.FLR")});

    // The seeded filter has no name and cannot match, so the one row found is the imported copy.
    const QList<fb::Row> saved =
        h.school.rows(QStringLiteral("SELECT FILTER_ID, IS_LAST, USER_ID, ACTUAL_DATE, LOGICAL_OPERATOR FROM FX_FILTER "
                                     "WHERE FILTER_NAME = ?"),
                      fb::Params::positional({head["FILTER_NAME"].second}));
    ASSERT_EQ(saved.size(), 1);
    const qint64 filterId = saved[0][0].toInt64();
    EXPECT_NE(filterId, kFilter);
    // The seeded original has IS_LAST 1; the import must store its copy as a saved record and not
    // as the current one.
    EXPECT_EQ(saved[0][1].toInt(), 0);
    EXPECT_EQ(saved[0][2].toInt64(), kAdminUser);
    EXPECT_EQ(saved[0][3].toDate(), QDate(2010, 5, 3));
    const qint64 setId = h.school
                             .value(QStringLiteral("SELECT FILTERFIELDSSET_ID FROM FX_FIELDSET WHERE IS_LAST = 0 "
                                                   "AND USER_ID = 1 AND TYPE_ID = 10"))
                             .toInt64();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELD WHERE FILTERFIELDSSET_ID = %1").arg(setId)), 2);
    // Counting by parameter and value together shows that each condition kept its own value, the
    // one beyond 32 bits included.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTERVAL WHERE FILTER_ID = %1 AND "
                                   "((PARAM_ID = 55 AND VAL = 'Ив%') OR (PARAM_ID = 88 AND VAL = '4294968297'))")
                        .arg(filterId)),
              2);
    // The field set's message is sent and the filter's is posted, so the window knows the set by
    // the time it is told of the filter.
    const QList<std::pair<QEvent::Type, qint64>> expected{{WM_EDITFILTERFIELDS, setId}, {WM_EDITFILTER, filterId}};
    EXPECT_EQ(window.messages, expected);

    // Again, after the saved filter was changed: its conditions come back
    // from the file, its header stays as stored.
    h.school.exec(QStringLiteral("DELETE FROM FX_FILTERVAL WHERE FILTER_ID = %1 AND PARAM_ID = 88").arg(filterId));
    // The file says 2. Only a value that differs from it can show whether the second import
    // overwrites the stored header.
    h.school.exec(QStringLiteral("UPDATE FX_FILTER SET LOGICAL_OPERATOR = 1 WHERE FILTER_ID = %1").arg(filterId));
    window.messages.clear();
    ASSERT_TRUE(importFrom(target));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER WHERE IS_LAST = 0")), 1);
    // The deleted condition is back and the one that was still there is not doubled: the file's
    // conditions replace the stored ones.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTERVAL WHERE FILTER_ID = %1").arg(filterId)), 2);
    // Still the 1 set above, not the file's 2.
    EXPECT_EQ(count(QStringLiteral("SELECT LOGICAL_OPERATOR FROM FX_FILTER WHERE FILTER_ID = %1").arg(filterId)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELDSET WHERE IS_LAST = 0")), 1);
    // The same ids as after the first import, because both records were found again by their
    // names.
    EXPECT_EQ(window.messages, expected);
}

// A named filter keeps its name before the suffix.
TEST_F(FilterFileThreads, NamedFilterKeepsItsName)
{
    seedFilter(text("Отличники"));
    prompts.answerMessage(os::ModalResult::OK);
    exportTo(path("a.flr"));
    QString entry;
    pugi::xml_document document;
    readArchive(path("a.flr"), entry, document);
    // The suffix follows the stored name directly, again with user id 1 between underscores.
    EXPECT_TRUE(fieldsOf(document.child("filterdata"))["FILTER_NAME"].second.startsWith(text("Отличники_1_")));
}

// Handmade files: what the import stores and what the window receives.
TEST_F(FilterFileThreads, ImportShapes)
{
    // Two filtervals: no conditions; no field sets: field-set id 0.
    const QString twoLists =
        writeFile("two.flr", header("Два списка") + QStringLiteral("<filtervals>") + condition("55", "А%") +
                                 QStringLiteral("</filtervals><FILTERVALS>") + condition("56", "Б%") +
                                 QStringLiteral("</FILTERVALS>"));
    ASSERT_TRUE(importFrom(twoLists));
    const qint64 id = h.school
                          .value(QStringLiteral("SELECT FILTER_ID FROM FX_FILTER WHERE FILTER_NAME = ?"),
                                 fb::Params::positional({text("Два списка")}))
                          .toInt64();
    // A filter that was not stored would give 0 here and make the checks that follow meaningless.
    EXPECT_GT(id, 0);
    // With two lists neither is read, although both spellings count as the same element. The
    // filter itself is stored all the same.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTERVAL WHERE FILTER_ID = %1").arg(id)), 0);
    // The field set message goes out even without a set, with id 0.
    const QList<std::pair<QEvent::Type, qint64>> noSet{{WM_EDITFILTERFIELDS, 0}, {WM_EDITFILTER, id}};
    EXPECT_EQ(window.messages, noSet);

    // Element names in any case; the saved set of that name is reused.
    window.messages.clear();
    const QString upper =
        writeFile("upper.flr", header("Прописные") + QStringLiteral("<FilterVals>") + condition("55", "В%") +
                                   QStringLiteral("</FilterVals>") + fieldsSet("Набор"));
    // Imported twice to see what happens when both the filter and the set already exist.
    ASSERT_TRUE(importFrom(upper));
    ASSERT_TRUE(importFrom(upper));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELDSET WHERE FILTERFIELDSSET_NAME = 'Набор'")), 1);
    // Two imports of a set with one ticked field leave one row, so the fields are replaced and not
    // added to.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELD F JOIN FX_FIELDSET S ON "
                             "S.FILTERFIELDSSET_ID = F.FILTERFIELDSSET_ID WHERE S.FILTERFIELDSSET_NAME = 'Набор'")),
        1);
    // Two messages from each import. This must stop the test when it fails, as the next lines
    // index into the list.
    ASSERT_EQ(window.messages.size(), 4);
    EXPECT_GT(window.messages[0].second, 0);
    // The first message of each import carries the set's id; equal ids mean the saved set was used
    // again.
    EXPECT_EQ(window.messages[2], window.messages[0]);

    // A type the window does not offer: its message, nothing stored, no
    // message to the window.
    window.messages.clear();
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER"));
    // The expected text is the bare resource, since importFrom hands over no text function.
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#WRONGFILTERTYPE_ID")));
    // True although the file is refused: the type is checked in the thread, after the launcher has
    // reported its start. The set in the file is of the allowed type 10, yet it must not be stored
    // without its filter.
    ASSERT_TRUE(importFrom(writeFile("type.flr", header("Сотрудники", "14") + fieldsSet("Набор 2"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER")), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELDSET WHERE FILTERFIELDSSET_NAME = 'Набор 2'")), 0);
    EXPECT_TRUE(window.messages.isEmpty());
}

// Files that are no filter files of this database: the error box, nothing
// stored, nothing left in the chosen file's folder but the file.
TEST_F(FilterFileThreads, RefusedFiles)
{
    const QString version = h.host->Connector().GetDatabaseVersion();
    QString offByOne = version;
    // Changes the last character alone, 9 to 8 and any other digit up by one, so the version keeps
    // its length and only an exact comparison notices.
    offByOne[offByOne.size() - 1] = offByOne.back() == u'9' ? u'8' : QChar(offByOne.back().unicode() + 1);
    const QString notZip = path("plain.flr");
    testsupport::writeFile(notZip, "<filterdata/>");
    const QString notXml = path("notxml.flr");
    {
        // A sound archive whose entry breaks off inside the root tag, so the refusal has to come
        // from the XML parser and not from the zip reader.
        zipfile::Writer writer(notXml);
        writer.addData(QStringLiteral("x.xml"), "<filterdata");
        writer.save();
    }
    // A zip archive without an entry: its end record alone.
    const QString noEntry = path("empty.flr");
    // The length 4 is given because the signature is raw bytes; with the 18 zero bytes it makes
    // the 22 bytes of an end record that counts no entries.
    testsupport::writeFile(noEntry, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const QStringList refused{writeFile("version.flr", header("В"), offByOne),
                              writeFile("noheader.flr", QStringLiteral("<filtervals/>")), notZip, notXml, noEntry};
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER"));
    // Taken once all refused files are written, so anything that appears later was left by an
    // import.
    const QStringList all = files();
    for (const QString& file : refused) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = testsupport::fileBytes(file);
        prompts.answerMessage(os::ModalResult::OK, text("Неправильный формат файла"));
        // False, unlike a refusal for a wrong type: these files are turned down before a thread is
        // started.
        EXPECT_FALSE(importFrom(file));
        EXPECT_EQ(prompts.shown().last().message.caption, text("Ошибка"));
        EXPECT_EQ(testsupport::fileBytes(file), bytes);
        // The archive without entries gets the same error box as the others, with the reason
        // spelled out.
        if (file == noEntry) {
            EXPECT_TRUE(prompts.shown().last().message.text.contains(QStringLiteral("не содержит ни одного файла")))
                << prompts.shown().last().message.text.toStdString();
        }
    }
    // A filter file of under a megabyte that unpacks to 500 MiB: refused
    // in words before it is unpacked.
    const QString bomb = path("bomb.flr");
    // The message must quote the unpacked size of 500 MB against the limit of 16 MB, which shows
    // that the entry's size is looked at and not only that of the small archive.
    testsupport::writeFile(bomb, testsupport::craftedZip({{QStringLiteral("f.xml"), {}, 500}}));
    prompts.answerMessage(os::ModalResult::OK, text("Неправильный формат файла"));
    EXPECT_FALSE(importFrom(bomb));
    EXPECT_TRUE(prompts.shown().last().message.text.contains(
        QStringLiteral("Файл «bomb.flr» не похож на файл фильтра: файл «f.xml» в нём занимает 500 МБ в распакованном "
                       "виде, а бывает не больше 16 МБ.")))
        << prompts.shown().last().message.text.toStdString();
    // A pipe no one writes and a link to a device that never ends: refused
    // by what they are, at once.
    const QString pipe = path("pipe.flr");
    // Opening a pipe for reading normally waits for a writer, so an import that tried it would
    // hang the test instead of failing it.
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = path("zero.flr");
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    for (const auto& [name, what] : {std::pair{pipe, "именованный канал"}, std::pair{zero, "устройство"}}) {
        prompts.answerMessage(os::ModalResult::OK, text("Неправильный формат файла"));
        EXPECT_FALSE(importFrom(name));
        EXPECT_TRUE(prompts.shown().last().message.text.contains(
            QStringLiteral("не похож на файл фильтра: это не файл, а %1.").arg(QString::fromUtf8(what))))
            << prompts.shown().last().message.text.toStdString();
    }
    // Both are taken away before the folder is compared, which leaves bomb.flr as the one addition
    // to the earlier list. Removing the link does not touch the device it points to.
    QFile::remove(pipe);
    QFile::remove(zero);
    QStringList withBomb = all + QStringList{QStringLiteral("bomb.flr")};
    // The folder's listing comes sorted by name, so the appended entry has to be moved to its
    // place. All names are lower case, so both sorts agree.
    withBomb.sort();
    EXPECT_EQ(files(), withBomb);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER")), before);
    EXPECT_TRUE(window.messages.isEmpty());
}

// A filter whose field set is of another type, or that names a parameter
// the type does not have, is refused in words and nothing of it is stored.
TEST_F(FilterFileThreads, ForeignFieldSetsAndParametersAreRefused)
{
    QString otherType = fieldsSet("Чужой");
    // Touches only the set; the header put before it keeps type 10, and the two then disagree.
    otherType.replace(QStringLiteral(R"("TYPE_ID" value="10")"), QStringLiteral(R"("TYPE_ID" value="14")"));
    QString unknownField = fieldsSet("Лишний");
    unknownField.replace(QStringLiteral(R"(value="55")"), QStringLiteral(R"(value="987654")"));
    // The second case pairs the known parameter 55 with an unknown one: a single foreign condition
    // is enough to refuse the whole filter. The third has the unknown parameter among the ticked
    // fields instead.
    const struct
    {
        QString body;
        QString words;
    } cases[] = {
        {header("Чужой набор") + otherType,
         QStringLiteral("Набор полей «Чужой» фильтра «Чужой набор» составлен для объектов другого типа (14), а фильтр — "
                        "для типа 10. Фильтр не загружен.")},
        {header("Чужое условие") + QStringLiteral("<filtervals>") + condition("55", "А%") + condition("987654", "Б%") +
             QStringLiteral("</filtervals>"),
         QStringLiteral("В фильтре «Чужое условие» есть параметр с кодом «987654», а у объектов его типа в этой базе "
                        "данных такого параметра нет. Фильтр не загружен.")},
        {header("Чужое поле") + unknownField, QStringLiteral("с кодом «987654»")},
    };
    const qint64 filters = count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER"));
    const qint64 sets = count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELDSET"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        prompts.answerMessage(os::ModalResult::OK, c.words);
        // The import does start, because the file's form is valid; its content is judged in the
        // thread, which shows the message. Each case writes foreign.flr anew.
        ASSERT_TRUE(importFrom(writeFile("foreign.flr", c.body)));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER")), filters);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELDSET")), sets);
        EXPECT_TRUE(window.messages.isEmpty());
    }
}

// A failed step of an import rolls the whole filter back: the filter saved
// before under that name keeps its conditions and field set.
TEST_F(FilterFileThreads, FailedImportKeepsTheSavedFilter)
{
    const QString file =
        writeFile("f.flr", header("Сохранённый") + QStringLiteral("<filtervals>") + condition("55", "А%") +
                               condition("56", "Б%") + QStringLiteral("</filtervals>") + fieldsSet("Набор"));
    ASSERT_TRUE(importFrom(file));
    // The filter's message is the second one. value() returns a default pair when the list is
    // shorter, so a missing message ends at the next check instead of reading out of range.
    const qint64 id = window.messages.value(1).second;
    ASSERT_GT(id, 0);
    // Marks the stored conditions. An import that goes through would bring back А% and Б%, so
    // finding both marks afterwards proves that nothing was replaced.
    h.school.exec(QStringLiteral("UPDATE FX_FILTERVAL SET VAL = 'старое' WHERE FILTER_ID = %1").arg(id));

    window.messages.clear();
    // Makes adding a ticked field fail, so the import breaks off in the middle of a filter that is
    // already saved.
    h.school.setBehaviour(QStringLiteral("FILTERFIELD_ADD"), QStringLiteral("raise"), text("поле не добавлено"));
    prompts.answerMessage(os::ModalResult::OK, text("поле не добавлено"));
    ASSERT_TRUE(importFrom(file));
    // One message for the whole test: the first import showed none and the failure is reported
    // once.
    EXPECT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTERVAL WHERE FILTER_ID = %1 AND VAL = 'старое'").arg(id)), 2);
    // The set's single field from the first import is still there, neither lost nor doubled.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM FX_FIELD F JOIN FX_FIELDSET S ON "
                             "S.FILTERFIELDSSET_ID = F.FILTERFIELDSSET_ID WHERE S.FILTERFIELDSSET_NAME = 'Набор'")),
        1);
    EXPECT_TRUE(window.messages.isEmpty());
}

// A window freed while the import runs receives nothing, and nothing fails.
TEST_F(FilterFileThreads, FreedWindowReceivesNothing)
{
    const QString file = writeFile("f.flr", header("Окно") + fieldsSet("Набор"));
    auto* gone = new MessageLog;
    auto& c = h.host->Connector();
    // Called directly because importFrom would wait for the thread, and the window has to
    // disappear before that.
    ASSERT_TRUE(
        StartFilterImport(nullptr, c.dbBase, file, c.GetDatabaseVersion(), allowed, gone, kBrowserLevel, kAdminUser));
    delete gone;
    waitIdle();
    // The lost window stops only the messages; the filter is stored as usual.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FX_FILTER WHERE FILTER_NAME = 'Окно'")), 1);
}

// An export that cannot be completed shows its error and leaves no file;
// a target that was there stays as it was.
TEST_F(FilterFileThreads, FailedExportLeavesNoFile)
{
    seedFilter();
    struct Case
    {
        const char* what;
        qint64 filterId;
        const char* failing;
        bool existing;
    };
    // 12345 is an id that seedFilter does not insert. The other two cases find the filter and fail
    // on reading its conditions or fields, when part of the document may already be built.
    // Failures are tried both with and without a file at the target.
    for (const Case& c :
         {Case{"unknown filter", 12345, nullptr, false}, Case{"unknown filter over a file", 12345, nullptr, true},
          Case{"conditions fail", kFilter, "FILTERVALS_LIST", true},
          Case{"fields fail", kFilter, "FILTERFIELDS_LIST", false}}) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that one case's leftovers cannot be taken for another's.
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("t.flr"));
        if (c.existing)
            testsupport::writeFile(target, "old file");
        if (c.failing)
            h.school.setBehaviour(QString::fromLatin1(c.failing), QStringLiteral("raise"), text("сбой"), 1);
        // A failing step must show its own error text, an unknown filter the words that it was not
        // found.
        prompts.answerMessage(os::ModalResult::OK, c.failing ? text("сбой") : text("не найден"));
        exportTo(target, c.filterId);
        const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.existing) {
            EXPECT_EQ(left, QStringList{QStringLiteral("t.flr")});
            // The old content shows that the target is not opened for writing before the new file
            // is complete.
            EXPECT_EQ(testsupport::fileBytes(target), QByteArray("old file"));
        } else {
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
}
