// The report thread: the value a query's result makes, the template's file
// name, and whole runs on the school fixture with templates of the test's
// own, read by a recording office environment.

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/office/ReportThread.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/office/OfficeRunner.h"
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/TextDocument.h"
#include "platform/office/Workbook.h"
#include "platform/office/tests/TextPackages.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

using namespace velmor;
using office::testpackages::partNamesOf;
using office::testpackages::partOf;

namespace {

// Tests the way from a query's result to a finished report on three levels. The first calls the
// functions that turn a result into a value and a template's name into a file name, without a
// database. The second writes a template and query rows into the school fixture, starts the report
// thread, pumps events until its end callback comes, and then reads the workbook copies kept by a
// recording office environment. The third does the same with LibreOffice and the fixture's own
// templates and opens the written files. Report record and dialog values are handed over to the
// thread, so each run needs new ones.
QVariantList row(std::initializer_list<QVariant> values)
{
    return QVariantList(values);
}

// Builds the nested list that a table value is: a list whose elements are rows.
QVariantList table(std::initializer_list<QVariantList> rows)
{
    QVariantList out;
    // Each row is wrapped in a QVariant on purpose. Appending a QVariantList to another joins the
    // two, so two rows of two cells would become one flat list of four.
    for (const QVariantList& r : rows)
        out.append(QVariant(r));
    return out;
}

// Makes a result with one cell per row, its values numbered in the order of the rows: {1, 2} gives
// the rows (1, "v1") and (2, "v2"). The numbering lets a test see where each cell ended up,
// whatever its COL_NUM.
TReportQueryResult cellList(const QList<int>& colNums, const QVariant& orientation = {})
{
    TReportQueryResult r;
    r.Fields = {QStringLiteral("COL_NUM"), QStringLiteral("VAL")};
    // Without an orientation the column is left out altogether, which is a different case from a
    // column that holds null.
    if (orientation.isValid())
        r.Fields.append(QStringLiteral("ORIENTATION"));
    int n = 0;
    for (int c : colNums) {
        QVariantList values{c, QStringLiteral("v%1").arg(++n)};
        if (orientation.isValid())
            values.append(orientation);
        r.Rows.append(values);
    }
    return r;
}

// Pins how the columns of a result choose the layout: COL_NUM with VAL makes a cell list,
// FIXED_TABLE in ORIENTATION a fixed table, several plain columns a table, and one row of one
// column a single value.
TEST(ReportValue, EachLayoutGivesItsValueAndInsertMode)
{
    const TFormatSettings fs;
    TReportQueryResult fixed;
    fixed.Fields = {QStringLiteral("NAME"), QStringLiteral("CNT"), QStringLiteral("ORIENTATION")};
    for (int i = 1; i <= 5; ++i)
        fixed.Rows.append(row({QStringLiteral("n%1").arg(i), i, QStringLiteral("FIXED_TABLE")}));
    // Holds a number, a null and a text with a decimal comma. The number must come through
    // unrounded, the null as one space, and the text as it is.
    TReportQueryResult plainTable;
    plainTable.Fields = {QStringLiteral("A"), QStringLiteral("B")};
    plainTable.Rows = {row({QStringLiteral("x"), 2.456}), row({VarNull(), QStringLiteral("12,5")})};
    TReportQueryResult single;
    single.Fields = {QStringLiteral("COUNT")};
    single.Rows = {row({3})};
    // 256 characters are enough to switch the insertion to cell by cell; the table made from
    // plainTable below gets a cell of the same length.
    TReportQueryResult longSingle;
    longSingle.Fields = {QStringLiteral("TEXT")};
    longSingle.Rows = {row({QString(256, u'я')})};
    TReportQueryResult longInTable = plainTable;
    longInTable.Rows[1][0] = QString(256, u'я');
    // Puts a QDate in place of "v2". It must come out as the text "01.09.2010" and make the whole
    // list go in cell by cell.
    TReportQueryResult dated = cellList({1, 2});
    dated.Rows[1][1] = QDate(2010, 9, 1);
    // Half to even: 7 rows of 2 make 4 rows, 5 rows of 2 make 2.
    TReportQueryResult sevenOfTwo = cellList({1, 2, 1, 2, 1, 2, 2});

    struct Case
    {
        const char* what;
        TReportQueryResult result;
        QVariant value;
        // In these cases 0 goes with a vertical cell list, a plain table and a single value, 1
        // with a cell list whose orientation is missing or not known, 2 with MIXED and 3 with
        // FIXED_TABLE.
        quint8 mode;
        // True for the list holding a date and for the texts of 256 characters, and false for the
        // rest.
        bool byCells;
    };
    // In the rounding case 7 / 2 is 3.5 and becomes 4 table rows. The seventh value has COL_NUM 2
    // straight after another 2, yet it opens the fourth row, and the cell left over beside it is
    // an empty text.
    const Case cases[] = {
        {"cell list, vertical", cellList({1, 2, 3, 1, 2, 3}, QStringLiteral("VERTICAL")),
         table({row({"v1", "v2", "v3"}), row({"v4", "v5", "v6"})}), 0, false},
        {"cell list without orientation", cellList({1, 2, 3, 1, 2, 3}),
         table({row({"v1", "v2", "v3"}), row({"v4", "v5", "v6"})}), 1, false},
        {"cell list, mixed", cellList({1, 2, 1, 2}, QStringLiteral("MIXED")),
         table({row({"v1", "v2"}), row({"v3", "v4"})}), 2, false},
        {"cell list, other orientation", cellList({1, 1}, QStringLiteral("HORIZONTAL")),
         table({row({"v1"}), row({"v2"})}), 1, false},
        {"rows / N rounded half to even (up)", sevenOfTwo,
         table({row({"v1", "v2"}), row({"v3", "v4"}), row({"v5", "v6"}), row({"v7", ""})}), 1, false},
        {"a date in a cell list goes cell by cell", dated, table({row({"v1", "01.09.2010"})}), 1, true},
        // A number of the query stays a number in a table; a text stays a
        // text, whatever it holds.
        {"fixed table", fixed, table({row({"n1", 1}), row({"n2", 2}), row({"n3", 3}), row({"n4", 4}), row({"n5", 5})}),
         3, false},
        {"table", plainTable, table({row({"x", 2.456}), row({" ", "12,5"})}), 0, false},
        {"a long text in a table", longInTable, table({row({"x", 2.456}), row({QString(256, u'я'), "12,5"})}), 0,
         true},
        {"single value", single, QStringLiteral("3"), 0, false},
        {"long single value", longSingle, QString(256, u'я'), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TReportValue v = BuildReportValue(c.result, fs);
        // QVariant does not take a number and a text for equal, so the type is checked along with
        // the content: the single count 3 must come out as the text "3", while the fixed table
        // keeps 1 to 5 as numbers.
        EXPECT_EQ(v.Value, c.value);
        EXPECT_EQ(v.InsertMode, c.mode);
        EXPECT_EQ(v.ByCells, c.byCells);
    }

    // More rows than rows / N allows.
    for (const QList<int>& colNums : {QList<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, QList<int>{1, 2, 1, 2, 2},
                                      QList<int>{1, 2, 3, 4, 1, 2}, QList<int>{1, 0}}) {
        SCOPED_TRACE(colNums.size());
        // With five values in two columns, 2.5 rounds down to 2 table rows, which hold four cells,
        // so the fifth value has no place. The result is refused as a whole instead of losing a
        // value. A list that ends in COL_NUM 0 is refused too.
        EXPECT_THROW(BuildReportValue(cellList(colNums), fs), EReportValue);
    }
}

// VAL may hold a keyword that stands for a text made from the date in DATA. Both a QDate and an
// ISO text are read as that date.
TEST(ReportValue, DayTextsComeFromTheDataDate)
{
    TReportQueryResult r;
    r.Fields = {QStringLiteral("COL_NUM"), QStringLiteral("VAL"), QStringLiteral("DATA")};
    // The last of these rows has a null DATA, so there is no date to work from and its keyword
    // stays in the cell as plain text.
    r.Rows = {row({1, QStringLiteral("EXTRACTDAYOFWEEK"), QStringLiteral("2010-09-01")}),
              row({2, QStringLiteral("EXTRACTDAYMONTHNAME"), QStringLiteral("2010-09-01")}),
              row({3, QStringLiteral("EXTRACTDAYOFWEEKDAYMONTHNAME"), QDate(2010, 9, 1)}),
              row({4, QStringLiteral("EXTRACTDAYOFWEEK"), VarNull()})};
    // 1 September 2010 was a Wednesday, and the day names are counted from Sunday as 1, which
    // makes it number 4.
    const QString wednesday = GetLongDayName(4);
    // With false as the second argument the year is left out, and the two checks below make sure
    // of that before the text is used as an expected value.
    const QString day = DateToGenitiveText(QDate(2010, 9, 1), false);
    EXPECT_TRUE(day.startsWith(QStringLiteral("1 "))) << day.toStdString();
    EXPECT_FALSE(day.contains(QStringLiteral("2010")));
    EXPECT_EQ(BuildReportValue(r, {}).Value,
              table({row({wednesday, day, wednesday + QStringLiteral("\r\n") + day, "EXTRACTDAYOFWEEK"})}));
    // The same day written as 01.09.2010 is not read as a date. It raises an error, unlike the
    // null above, which passes quietly.
    r.Rows = {row({1, QStringLiteral("EXTRACTDAYOFWEEK"), QStringLiteral("01.09.2010")})};
    EXPECT_THROW(BuildReportValue(r, {}), EReportValue);
}

// The name comes from a database field and becomes a file name, so separators and leading dots
// must not survive in it. A separator inside turns into a space, as in "etc passwd", and one at
// the start disappears.
TEST(ReportTemplateFileName, IsABareNameInTheTemplatesFolder)
{
    // Exactly as long as a name may be. The case below adds a 71st letter, which is cut off before
    // the extension is put on.
    const QString seventy(70, u'ш');
    const struct
    {
        QString name;
        // The extension is cleaned as well: "../dot" gives "dot". When nothing is left of the
        // name, "Шаблон" takes its place.
        QString ext;
        QString file;
    } cases[] = {
        {QStringLiteral("Список класса"), QStringLiteral("dot"), QStringLiteral("Список класса.dot")},
        {seventy + QStringLiteral("й"), QStringLiteral("xlt"), seventy + QStringLiteral(".xlt")},
        {QStringLiteral("../x"), QStringLiteral("dot"), QStringLiteral("x.dot")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("dot"), QStringLiteral("etc passwd.dot")},
        {QStringLiteral("..\\..\\x"), QStringLiteral("xlt"), QStringLiteral("x.xlt")},
        {QStringLiteral(".hidden"), QStringLiteral("dot"), QStringLiteral("hidden.dot")},
        {QStringLiteral(".."), QStringLiteral("../dot"), QStringLiteral("Шаблон.dot")},
        {QString(), QStringLiteral("xlt"), QStringLiteral("Шаблон.xlt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ReportTemplateFileName(c.name, c.ext), c.file);
    }
}

// Templates are .xlsx packages stored under "xlt": read as they are.
class TestOffice : public TRecordingOfficeEnvironment
{
public:
    // Reads the file as Xlsx whatever its extension says, so no conversion by LibreOffice is
    // needed in these runs.
    std::shared_ptr<office::Workbook> ReadTemplate(const QString& fileName, const TCustomOfficeDocument&) override
    {
        return office::readWorkbook(fileName, office::FileFormat::Xlsx);
    }
    void ShowDocument(TCustomOfficeDocument& document) override
    {
        auto* excel = dynamic_cast<TCustomExcel*>(&document);
        // Keeps a copy of the workbook, so that the test can read it after the run without relying
        // on the thread's document still being there. A document that is no Excel one adds a null
        // entry, so the count of shown documents stays right.
        Shown.append(excel && excel->Workbook() ? std::make_shared<office::Workbook>(*excel->Workbook()) : nullptr);
        Titles.append(document.GetTitle());
    }
    QList<std::shared_ptr<office::Workbook>> Shown;
    QStringList Titles;
};

// Report and template share a number but live in different tables. The DELETE statement in the
// failure test spells out 77, so it has to change together with this constant.
constexpr qint64 kReport = 77;
constexpr qint64 kTemplate = 77;

// Each test gets its own database host, a stored template and a progress bar. The queries are
// added by the test itself, since they decide what the run does.
class ReportThreadOnFixture : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    // Neither this nor the prompts are passed to the thread; they take effect by being alive while
    // it runs, so both are members and not locals of run.
    TestOffice office;
    QProgressBar bar;
    QList<int> barValues;

    void SetUp() override
    {
        QObject::connect(&bar, &QProgressBar::valueChanged, [this](int v) { barValues.append(v); });
        // The default template. A test that needs another one calls putTemplate again, which
        // replaces this row.
        putTemplate(QStringLiteral("Ведомость"), QStringLiteral("xlt"), workbookBytes());
    }

    // Builds the template in code: markers 1 to 6 stand in column 1, each in the row of its own
    // number, so shownCell(n) reads what became of marker n. Cells are addressed by column first
    // and row second.
    static QByteArray workbookBytes()
    {
        office::Workbook book;
        book.insertSheet(1, QStringLiteral("Лист1"));
        office::Sheet& s = book.sheet(1);
        s.setValue(1, 1, QStringLiteral("Дата: ##_1"));
        s.setValue(1, 2, QStringLiteral("##_2"));
        s.setValue(1, 3, QStringLiteral("##_3"));
        s.setValue(1, 4, QStringLiteral("Период: ##_4"));
        s.setValue(1, 5, QStringLiteral("##_5"));
        s.setValue(1, 6, QStringLiteral("Скрыто: ##_6"));
        // At the sheet's last column: no table fits there.
        s.setValue(255, 7, QStringLiteral("##_7"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.xlsx"));
        // writeWorkbook writes to a path, so the bytes go through a temporary file on their way
        // into the database field.
        office::writeWorkbook(book, path, office::FileFormat::Xlsx);
        QFile f(path);
        // Not an ASSERT, because the fatal checks of GoogleTest can only be used in functions that
        // return void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    void putTemplate(const QString& name, const QString& ext, const QByteArray& body)
    {
        // MATCHING on TEMPL_ID makes this an update when the row exists. The id is the same each
        // time, so there is one template at any moment, the one put last.
        h.school.exec(QStringLiteral("UPDATE OR INSERT INTO FX_TEMPLATE (TEMPL_ID, TEMPL_NAME, TEMPL_EXT, TEMPL_BODY) "
                                     "VALUES (?, ?, ?, ?) MATCHING (TEMPL_ID)"),
                      fb::Params::positional({fb::Value(kTemplate), fb::Value(name), fb::Value(ext), fb::Value(body)}));
    }

    // One row of the report's query list. The number is that of the marker to fill, so 3 fills
    // ##_3, and the sort value gives the order of the run. Type 0 holds a SELECT, type 1 just a
    // parameter such as :PERIOD_ID, whose value is taken without a query.
    void addQuery(int sort, int isDel, int num, int type, const QString& sql, const QString& warning = {})
    {
        // A null warning is stored as SQL NULL, while an empty but non-null text would be stored
        // as a text.
        h.school.exec(QStringLiteral("INSERT INTO FX_QUERY (REPORT_ID, SORT_ORDER, IS_DEL, QUERY_NUM, QUERY_TYPE, "
                                     "SQL_TEXT, WARNING_CAPTION) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      fb::Params::positional({fb::Value(kReport), fb::Value(sort), fb::Value(isDel), fb::Value(num),
                                              fb::Value(type), fb::Value(sql),
                                              warning.isNull() ? fb::Value() : fb::Value(warning)}));
    }

    // Returns a new record on each call, because Start takes it away from the caller.
    std::unique_ptr<TAssociativeArray> reportRecord()
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("REPORT_ID"), kReport);
        r->SetValue(QStringLiteral("REPORT_CAPTION"), QStringLiteral("Ведомость"));
        r->SetValue(QStringLiteral("TEMPL_ID"), kTemplate);
        r->SetValue(QStringLiteral("CURRENT_DATE"), QStringLiteral("01.09.2010"));
        // The first test overrides this OBJ_ID with the one from the dialog; here it is the class
        // the report was called for.
        r->SetValue(QStringLiteral("OBJ_ID"), testsupport::school::kClass5A);
        return r;
    }

    // Runs the thread to its end.
    void run(std::unique_ptr<TAssociativeArray> params, std::unique_ptr<TAssociativeArray> values = {})
    {
        bool ended = false;
        // The two pointers are passed as they are, not moved, and Start empties them itself. The
        // check that params is null afterwards pins that the thread has taken the record over.
        TReportThread::Start(h.host->Connector().dbBase, h.host->Connector().dbBin, params, values, nullptr, &bar,
                             [&] { ended = true; });
        EXPECT_EQ(params, nullptr);
        QDeadlineTimer deadline(60'000);
        // The end is reported by a callback, and the loop keeps handling events so that calls
        // queued for this thread can run. Blocking here instead would keep them waiting until the
        // deadline.
        while (!ended && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(ended);
    }

    QString shownCell(int row) const
    {
        // Exactly one document is expected. The check does not stop the test, so the next line
        // guards against an empty list on its own.
        EXPECT_EQ(office.Shown.size(), 1);
        return office.Shown.isEmpty() ? QString() : office.Shown.last()->sheet(1).value(1, row).toString();
    }
    QString templatesFolder() const { return QDir(h.school.dir()).filePath(QStringLiteral("templates")); }
};

// Covers where bound values come from, how they win over each other, and what happens to the
// markers that no live query fills.
TEST_F(ReportThreadOnFixture, QueriesFillTheirMarkersWithBoundValues)
{
    // The parameter is written in lower case and the record's key in upper case, so the lookup
    // must not depend on case. The key period_id below tests the same the other way round.
    addQuery(1, 0, 1, 1, QStringLiteral(":current_date"));
    // IS_DEL is 1, so the query must not run and its marker stays in the sheet as it was.
    addQuery(2, 1, 2, 0, QStringLiteral("SELECT 'удалён' FROM RDB$DATABASE"));
    addQuery(3, 1, 6, 0, QStringLiteral("SELECT 'удалён' FROM RDB$DATABASE"));
    // The report record's OBJ_ID, and the dialog's OBJ_ID over it.
    addQuery(4, 0, 3, 0, QStringLiteral("SELECT CAST(:OBJ_ID AS VARCHAR(30)) || ' ' || CAST(:PERIOD_ID AS VARCHAR(20)) FROM RDB$DATABASE"));
    addQuery(5, 0, 4, 1, QStringLiteral(":PERIOD_ID"));
    // The query gives no row, so its warning text goes into the marker instead of a value.
    addQuery(6, 0, 5, 0, QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE 1 = 0"), QStringLiteral("нет данных"));
    auto values = std::make_unique<TAssociativeArray>();
    values->SetValue(QStringLiteral("period_id"), QStringLiteral("2010/11"));
    // The report record has an OBJ_ID too. The dialog's one wins, and the cell for marker 3 shows
    // 42.
    values->SetValue(QStringLiteral("OBJ_ID"), 42);
    run(reportRecord(), std::move(values));

    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(shownCell(1), QStringLiteral("Дата: 01.09.2010"));
    EXPECT_EQ(shownCell(2), QStringLiteral("##_2"));
    EXPECT_EQ(shownCell(3), QStringLiteral("42 2010/11"));
    EXPECT_EQ(shownCell(4), QStringLiteral("Период: 2010/11"));
    EXPECT_EQ(shownCell(5), QStringLiteral("нет данных"));
    EXPECT_EQ(shownCell(6), QStringLiteral("Скрыто: ##_6"));
    EXPECT_EQ(office.Titles, QStringList{QStringLiteral("Ведомость")});
    // Six rows share 92 % from 8 %; the two deleted ones move nothing, so
    // the last query ends at 8 + 4 * 92 / 6.
    ASSERT_FALSE(barValues.isEmpty());
    // 4 * 92 / 6 is 61.33, which with the 8 makes 69.33, and the bar holds whole numbers.
    EXPECT_EQ(barValues.last(), 69);
    // The bar says in words what the report does, down to its last step.
    EXPECT_TRUE(bar.isTextVisible());
    EXPECT_EQ(bar.format(), QStringLiteral("Открытие документа"));
    // The template written out for the run stays in its folder afterwards, under its database name
    // and extension.
    EXPECT_TRUE(QFile::exists(QDir(templatesFolder()).filePath(QStringLiteral("Ведомость.xlt"))));
    EXPECT_TRUE(QDir(QDir(h.school.dir()).filePath(QStringLiteral("reports"))).exists());
}

// Each case must end in one error box with the given words. Whether a document is shown depends on
// how far the run came: a template that cannot be used shows none, an error in a query shows what
// was filled before it.
TEST_F(ReportThreadOnFixture, FailuresEndInTheErrorBoxAndShowWhatWasFilled)
{
    struct Case
    {
        const char* what;
        // Runs after the old queries are deleted and before the report starts, so it may put in
        // both a template and queries.
        std::function<void()> prepare;
        QString error; // part of the box's text
        int shown;     // documents shown
    };
    const Case cases[] = {
        {"a .dotx template", [&] { putTemplate(QStringLiteral("Шаблон"), QStringLiteral("dotx"), workbookBytes()); },
         QStringLiteral("Не поддерживаемый формат документа: .dotx"), 0},
        {"a .doc template", [&] { putTemplate(QStringLiteral("Шаблон"), QStringLiteral("doc"), workbookBytes()); },
         QStringLiteral("Не поддерживаемый формат документа: .doc"), 0},
        {"a template file that cannot be replaced",
         [&] {
             putTemplate(QStringLiteral("Занято"), QStringLiteral("xlt"), workbookBytes());
             // Makes a folder under the template's file name, with another one inside, so the name
             // is taken by something that cannot be overwritten as a file.
             ASSERT_TRUE(QDir().mkpath(QDir(templatesFolder()).filePath(QStringLiteral("Занято.xlt/x"))));
         },
         QStringLiteral("Занято.xlt"), 0},
        {"too many cells for a cell list",
         [&] {
             // The case before left another template in the one row, so the usual one is put back
             // first.
             putTemplate(QStringLiteral("Ведомость"), QStringLiteral("xlt"), workbookBytes());
             addQuery(1, 0, 1, 1, QStringLiteral(":CURRENT_DATE"));
             // Five cells numbered 1, 2, 3, 1, 2 do not fill whole rows, and building the value
             // fails. The query before this one has already filled its marker by then.
             addQuery(2, 0, 2, 0,
                      QStringLiteral("SELECT 1 AS COL_NUM, 'a' AS VAL FROM RDB$DATABASE UNION ALL "
                                     "SELECT 2, 'b' FROM RDB$DATABASE UNION ALL SELECT 3, 'c' FROM RDB$DATABASE "
                                     "UNION ALL SELECT 1, 'd' FROM RDB$DATABASE UNION ALL "
                                     "SELECT 2, 'e' FROM RDB$DATABASE"));
             // Placed after the failing query on purpose: its marker must still read ##_3, which
             // shows that the error ended the filling.
             addQuery(3, 0, 3, 1, QStringLiteral(":CURRENT_DATE"));
         },
         QStringLiteral("не помещаются"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.school.exec(QStringLiteral("DELETE FROM FX_QUERY WHERE REPORT_ID = 77"));
        // shownCell expects one document in the list, so those of the earlier cases have to go.
        office.Shown.clear();
        c.prepare();
        // The list of shown prompts grows over the cases, so the count is compared with the one
        // from before this run.
        const auto before = prompts.shown().size();
        // The answer has to be queued before the run, because the box comes up while run is still
        // waiting for the end.
        prompts.answerMessage(os::ModalResult::OK, c.error);
        run(reportRecord());
        ASSERT_EQ(prompts.shown().size(), before + 1);
        EXPECT_EQ(prompts.shown().last().message.type, os::MsgType::Error);
        EXPECT_EQ(office.Shown.size(), c.shown);
        if (c.shown) {
            // Filled as far as it came.
            EXPECT_EQ(shownCell(1), QStringLiteral("Дата: 01.09.2010"));
            EXPECT_EQ(shownCell(3), QStringLiteral("##_3"));
        }
    }
}

// The counterpart of the failure above: a value that is built but does not fit the sheet costs
// only its own marker, and the queries after it still run.
TEST_F(ReportThreadOnFixture, AnOldTemplateIsReplacedAndAFailedFillGoesOn)
{
    // The old file under the name is replaced by the database's template.
    ASSERT_TRUE(QDir().mkpath(templatesFolder()));
    QFile old(QDir(templatesFolder()).filePath(QStringLiteral("Ведомость.xlt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closed before the run, so that the old content is on disk and the file is not held open
    // while it is replaced.
    old.close();
    // A table that does not fit at its marker: the plain box, then the
    // next query.
    addQuery(1, 0, 7, 0,
             QStringLiteral("SELECT 'a' AS A, 'b' AS B FROM RDB$DATABASE UNION ALL SELECT 'c', 'd' FROM RDB$DATABASE"));
    // The same two by two table as before, now at marker 2 in column 1, where there is room. It
    // takes columns 1 and 2 of rows 2 and 3, so the last value, "d", is found at column 2, row 3.
    addQuery(2, 0, 2, 0,
             QStringLiteral("SELECT 'a' AS A, 'b' AS B FROM RDB$DATABASE UNION ALL SELECT 'c', 'd' FROM RDB$DATABASE"));
    addQuery(3, 0, 1, 1, QStringLiteral(":CURRENT_DATE"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Недопустимые размеры листа"));
    run(reportRecord());
    // Only the first table may raise a box; a second one would mean that the later queries failed
    // too.
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(shownCell(1), QStringLiteral("Дата: 01.09.2010"));
    EXPECT_EQ(shownCell(2), QStringLiteral("a"));
    EXPECT_EQ(office.Shown.last()->sheet(1).value(2, 3).toString(), QStringLiteral("d"));
    QFile replaced(old.fileName());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    // An .xlsx package is a zip archive, and those begin with "PK", so this tells the database's
    // template from the text "old".
    EXPECT_TRUE(replaced.readAll().startsWith("PK"));
}

// The fixture's own templates (sql/fixtures/school/templates, made by
// LibreOffice): the production office environment converts and fills them
// and hands the written report to the desktop.
class RealReportOnFixture : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    // Records what would be opened on the desktop, which is how a test learns the path of the
    // written report.
    testsupport::RecordingShell shell;

    void SetUp() override
    {
        // Skipping in SetUp keeps the test's body from running, so a machine without LibreOffice
        // reports a skip and not a failure.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    }

    // Builds the report to its end; the path the desktop got.
    QString build(qint64 reportId, qint64 templId, std::unique_ptr<TAssociativeArray> values = {})
    {
        auto params = std::make_unique<TAssociativeArray>();
        params->SetValue(QStringLiteral("REPORT_ID"), reportId);
        params->SetValue(QStringLiteral("TEMPL_ID"), templId);
        // Differs from the templates' names on purpose: the tests expect the file to be called
        // after the template and not after this caption.
        params->SetValue(QStringLiteral("REPORT_CAPTION"), QStringLiteral("Отчёт"));
        params->SetValue(QStringLiteral("OBJ_ID"), testsupport::school::kClass5A);
        params->SetValue(QStringLiteral("CURRENT_OBJECT_CAPTION"), QStringLiteral("5А"));
        params->SetValue(QStringLiteral("CURRENT_DATE"), QStringLiteral("15.12.2026"));
        params->SetValue(QStringLiteral("CURRENT_USERNAME"), QStringLiteral("Белова О. Н."));
        // One test builds twice, so the calls are counted from here and not from zero.
        const auto before = shell.calls().size();
        bool ended = false;
        // No progress bar is given here, so the thread must also run without one.
        TReportThread::Start(h.host->Connector().dbBase, h.host->Connector().dbBin, params, values, nullptr, nullptr,
                             [&] { ended = true; });
        // Three times the limit of the runs above, as LibreOffice has to start and convert the
        // template.
        QDeadlineTimer deadline(180'000);
        while (!ended && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(prompts.shown().isEmpty());
        // Anything but one new call is a failure, and the empty path tells the caller to stop,
        // which is why the callers assert on it.
        if (shell.calls().size() != before + 1) {
            ADD_FAILURE() << "no document shown";
            return {};
        }
        const QString path = shell.calls().last().target;
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(h.school.dir()).filePath(QStringLiteral("reports")));
        return path;
    }

    // Lets LibreOffice open the written report once more. A package it could not read would give
    // no PDF, and the first five bytes are enough to recognise one.
    static void convertsToPdf(const QString& file)
    {
        QTemporaryDir out;
        const office::OfficeRunner runner;
        QFile pdf(runner.convert(file, QStringLiteral("pdf"), out.path()));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
    }
};

// Checks that filling leaves the rest of the sheet alone: the rows keep their places, and merged
// cells, pictures, header and footer survive the way from the template to the written file.
TEST_F(RealReportOnFixture, TheMarksSheetKeepsItsTemplatesLook)
{
    const QString file = build(11, 2);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Ведомость.ods"))) << file.toStdString();
    const auto book = office::readWorkbook(file, office::FileFormat::Ods);
    const office::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.value(1, 2).toString(), QStringLiteral("На дату: 15.12.2026"));
    // The fixed rows hold the pupils; the prepared rows are not moved.
    EXPECT_EQ(s.value(1, 4), QVariant(1.0));
    EXPECT_TRUE(s.value(2, 4).toString().startsWith(QStringLiteral("Иванов"))) << s.value(2, 4).toString().toStdString();
    EXPECT_EQ(s.value(1, 6), QVariant(3.0));
    // This line stands below the pupils' rows. Found at row 17, it shows that filling them did not
    // push it down.
    EXPECT_EQ(s.value(1, 17).toString(), QStringLiteral("Составил: Белова О. Н."));
    EXPECT_FALSE(s.merges().empty());
    const QString parts = partNamesOf(file).join(u' ');
    EXPECT_TRUE(parts.contains(u"Pictures/")) << parts.toStdString();
    // In an OpenDocument file the page header and footer are kept in styles.xml and not with the
    // cells, so they are looked for there.
    const QByteArray styles = partOf(file, QStringLiteral("styles.xml"));
    EXPECT_TRUE(styles.contains("Ведомость успеваемости класса"));
    EXPECT_TRUE(styles.contains("Отчёт составлен программой учёта"));
    convertsToPdf(file);

    // The «№» column holds numbers: LibreOffice sums them.
    auto copy = office::readWorkbook(file, office::FileFormat::Ods);
    // The formula is given without a value, so the result has to come from LibreOffice. Rows 4 to
    // 6 hold 1, 2 and 3, which makes 6; SUM passes over texts in a range, so numbers stored as
    // texts would give 0.
    copy->sheet(1).setFormula(1, 30, QStringLiteral("=SUM(A4:A6)"), QVariant());
    const QString summed = QDir(h.school.dir()).filePath(QStringLiteral("сумма.ods"));
    office::writeWorkbook(*copy, summed, office::FileFormat::Ods);
    QTemporaryDir out;
    // The options ask for commas between the fields, double quotes around texts and UTF-8, which
    // fits the way the lines are read below.
    QFile csv(office::OfficeRunner().convert(summed, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                             out.path()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 30);
    // The lines are counted from 0, so index 29 is row 30, where the formula was put.
    EXPECT_TRUE(lines[29].startsWith(QStringLiteral("6,"))) << lines[29].toStdString();

    // Built again: a second file, the first one kept.
    const QString second = build(11, 2);
    // The second report must not overwrite the first, which the user may still have open.
    EXPECT_NE(second, file);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(second));
}

// The text document's counterpart of the sheet test, with values from the parameters dialog added
// to the report record.
TEST_F(RealReportOnFixture, TheClassListFillsItsTableKeepingHeaderFooterAndPicture)
{
    auto values = std::make_unique<TAssociativeArray>();
    // Given as a QDate, the form in which the dialog hands over a date parameter.
    values->SetValue(QStringLiteral("DATE_FROM"), QDate(2010, 9, 1));
    values->SetValue(QStringLiteral("SEX"), QStringLiteral("Мужской"));
    const QString file = build(1, 1, std::move(values));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Список класса.odt"))) << file.toStdString();
    const auto doc = office::TextDocument::read(file, office::TextFormat::Odt);
    const QString body = doc->text();
    // The date is DATE_FROM from the dialog. The record's CURRENT_DATE is 15.12.2026, so a mix-up
    // of the two would show here.
    EXPECT_TRUE(body.contains(QStringLiteral("Класс: 5А, на дату: 01.09.2010"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Иванов"))) << body.toStdString();
    EXPECT_TRUE(body.contains(DateToGenitiveText(QDate(2020, 9, 1), false))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Всего учеников: 3"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Выбыли: выбывших нет"))) << body.toStdString();
    // A marker left anywhere in the body would mean that a query did not run or did not find its
    // place.
    EXPECT_FALSE(body.contains(QStringLiteral("##_"))) << body.toStdString();
    const QString parts = partNamesOf(file).join(u' ');
    EXPECT_TRUE(parts.contains(u"Pictures/")) << parts.toStdString();
    const QByteArray styles = partOf(file, QStringLiteral("styles.xml"));
    EXPECT_TRUE(styles.contains("Список учеников класса"));
    EXPECT_TRUE(styles.contains("Отчёт составлен программой учёта"));
    convertsToPdf(file);
}

} // namespace
