// Table exports (HTML and text files against their expected bytes, the
// office documents through the default OpenDocument writer) and the older
// product's subject names.

#include "testing/fixture/DmStatFixture.h"

#include "platform/os/Cp1251.h"
#include "platform/os/ScreenCursor.h"
#include "testing/db/DravSubject.h"
#include "testing/db/OfficeExport.h"
#include "testsupport/RecordingShell.h"

#include "platform/richtext/RichViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTextDocument>

#include <zip.h>

using os::ModalResult;

namespace dmtest {
namespace {

// A file that cannot be opened gives empty bytes, so a missing export fails the comparison with
// the expected content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The named entries of a zip file, in archive order, with their contents.
QList<std::pair<QString, QByteArray>> zipEntries(const QString& path)
{
    QList<std::pair<QString, QByteArray>> result;
    int error = 0;
    // An archive that cannot be opened gives an empty list, so callers must check the size or use
    // value() before relying on an entry.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The buffer takes the unpacked size from the entry's record, since zip_fread delivers
        // unpacked bytes.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        result.append({QString::fromUtf8(st.name), data});
    }
    zip_close(archive);
    return result;
}

// A result table as the windows hand it over: short captions in row 0.
class DmStatExport : public ::testing::Test
{
protected:
    DmStatExport() : grid(3, 3)
    {
        // Cells are addressed by column, then row. Cell (2, 1) is left unset on purpose of the
        // checks: it must come out as &nbsp; in HTML and as nothing in the text file. The names
        // hold < > and &, which need escaping in HTML but not in text.
        grid.SetCell(0, 0, QStringLiteral("Учащийся"));
        grid.SetCell(1, 0, QStringLiteral("Т1"));
        grid.SetCell(2, 0, QStringLiteral("Т2"));
        grid.SetCell(0, 1, QStringLiteral("Иванов <Иван>"));
        grid.SetCell(1, 1, QStringLiteral("5"));
        grid.SetCell(0, 2, QStringLiteral("Петров & Ко"));
        grid.SetCell(1, 2, QStringLiteral("4"));
        grid.SetCell(2, 2, QStringLiteral("3"));
        // The first column has no long caption: entry 0 belongs to column 1 and entry 1 to column
        // 2.
        captions = {QStringLiteral("Алгебра"), QStringLiteral("Геометрия \"А\"")};
        // dm gets plain pointers, so the grid and the captions are declared before it and outlive
        // it.
        dm.ExportGrid = &grid;
        dm.ColumnCaptions = &captions;
        dm.TitleLines = {QStringLiteral("Результаты"), QStringLiteral("5А, весна")};
    }

    QString target(const QString& name) const { return dir.filePath(name); }
    // The exports write the long captions, yet the grid on screen must still have its short ones
    // when they are done.
    void expectShortCaptions()
    {
        EXPECT_EQ(grid.Row(0), (QStringList{QStringLiteral("Учащийся"), QStringLiteral("Т1"), QStringLiteral("Т2")}));
    }

    // Must come before the guards below, which take their paths from it.
    QTemporaryDir dir;
    // Sends temporary files into the test's own folder, where a leftover can be found.
    testsupport::EnvGuard tmpDir{"TMPDIR", dir.path().toLocal8Bit()};
    // The user's documents folder: <dir>/Documents.
    testsupport::EnvGuard home{"HOME", dir.path().toLocal8Bit()};
    testsupport::EnvGuard config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit()};
    QString documents() const { return dir.filePath(QStringLiteral("Documents")); }
    TStringGrid grid;
    QStringList captions;
    TdmStat dm;
    testsupport::RecordingShell shell;
};

} // namespace

TEST_F(DmStatExport, HtmlWithEscapedDataAndShortCaptionsAfterwards)
{
    testsupport::ScriptedPrompts prompts;
    // The answer has to be queued first, because the dialog opens inside Html1Click.
    prompts.answerSaveFile(target(QStringLiteral("отчёт.htm")));
    dm.Html1Click();

    // The first title line goes into the head and the others follow after <br>. Only the first
    // column has no centring, and the lines end in \r\n whatever the platform.
    const QString expected = QStringLiteral(
        "<html>\r\n"
        "<head><meta charset=\"windows-1251\">Результаты</head>\r\n"
        "<br>5А, весна\r\n"
        "<table border=1>\r\n"
        "  <tr>\r\n"
        "   <td>Учащийся</td>\r\n"
        "   <td align=center>Алгебра</td>\r\n"
        "   <td align=center>Геометрия &quot;А&quot;</td>\r\n"
        "  </tr>\r\n"
        "  <tr>\r\n"
        "   <td>Иванов &lt;Иван&gt;</td>\r\n"
        "   <td align=center>5</td>\r\n"
        "   <td align=center>&nbsp;</td>\r\n"
        "  </tr>\r\n"
        "  <tr>\r\n"
        "   <td>Петров &amp; Ко</td>\r\n"
        "   <td align=center>4</td>\r\n"
        "   <td align=center>3</td>\r\n"
        "  </tr>\r\n"
        "</table>\r\n"
        "</html>\r\n");
    EXPECT_EQ(readFile(target(QStringLiteral("отчёт.htm"))), os::toCp1251(expected));
    EXPECT_EQ(prompts.shown().value(0).message.caption, QStringLiteral("Экспорт в HTML"));
    // The saved file is then opened through the shell, once for each export.
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls().first().target, target(QStringLiteral("отчёт.htm")));
    expectShortCaptions();

    // A character the code page lacks goes as a reference; a cancelled dialog writes nothing.
    // Without title lines the code page is declared all the same.
    grid.SetCell(0, 1, QStringLiteral("Ω≠"));
    dm.TitleLines.clear();
    prompts.answerSaveFile(target(QStringLiteral("2.htm")));
    dm.Html1Click();
    const QByteArray second = readFile(target(QStringLiteral("2.htm")));
    EXPECT_TRUE(second.startsWith("<html>\r\n<head><meta charset=\"windows-1251\"></head>\r\n<table border=1>"))
        << second.constData();
    // The references are decimal code points: U+03A9 is 937 and U+2260 is 8800.
    EXPECT_TRUE(second.contains("<td>&#937;&#8800;</td>"));
    // An empty file name stands for a cancelled dialog. The count below stays at 2, so nothing was
    // opened for it either.
    prompts.answerSaveFile(QString());
    dm.Html1Click();
    EXPECT_EQ(shell.calls().size(), 2);
}

TEST_F(DmStatExport, TextExport)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerSaveFile(target(QStringLiteral("t.txt")));
    dm.N1Click();
    // The unset cell still gets its tab, so the line for the first pupil ends in "5\t" and each
    // row keeps the same number of columns.
    EXPECT_EQ(readFile(target(QStringLiteral("t.txt"))),
              os::toCp1251(QStringLiteral("Результаты\r\n5А, весна\r\nУчащийся\tАлгебра\tГеометрия \"А\"\r\n"
                                          "Иванов <Иван>\t5\t\r\nПетров & Ко\t4\t3\r\n")));
    expectShortCaptions();

    // One column: no tabs at all.
    TStringGrid narrow(1, 2);
    narrow.SetCell(0, 0, QStringLiteral("Имя"));
    narrow.SetCell(0, 1, QStringLiteral("Иванов"));
    dm.ExportGrid = &narrow;
    // Without long captions the header line is taken from the grid's own row 0.
    dm.ColumnCaptions = nullptr;
    dm.TitleLines.clear();
    prompts.answerSaveFile(target(QStringLiteral("n.txt")));
    dm.N1Click();
    // The bytes are spelled out in code page 1251, so this check does not rest on os::toCp1251 as
    // the one above does.
    EXPECT_EQ(readFile(target(QStringLiteral("n.txt"))), QByteArray("\xC8\xEC\xFF\r\n\xC8\xE2\xE0\xED\xEE\xE2\r\n"));
}

TEST_F(DmStatExport, SpreadsheetAndTextDocuments)
{
    // Shows up in the sheet as the rotation angle of 90 degrees looked for below.
    dm.VerticalHeaders = true;
    dm.MicrosoftExcel1Click();
    ASSERT_EQ(shell.calls().size(), 1);
    const QString sheet = shell.calls().first().target;
    // Named after the table's first title line.
    EXPECT_EQ(sheet, documents() + QStringLiteral("/Результаты.ods"));
    EXPECT_TRUE(sheet.endsWith(QStringLiteral(".ods")));
    const auto entries = zipEntries(sheet);
    ASSERT_EQ(entries.size(), 3);
    // The OpenDocument package format wants the mimetype entry first, so its place is checked
    // along with its text.
    EXPECT_EQ(entries[0], std::make_pair(QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")));
    const QString content = QString::fromUtf8(entries[2].second);
    // The cell text "5" must arrive as a numeric value, not just as a paragraph, for the
    // spreadsheet to calculate with it.
    for (const char* part : {"<text:p>Результаты</text:p>", "<text:p>Геометрия &quot;А&quot;</text:p>",
                             "style:rotation-angle=\"90\"", "office:value=\"5\"", "<text:p>Петров &amp; Ко</text:p>"})
        EXPECT_TRUE(content.contains(QString::fromUtf8(part))) << part;
    expectShortCaptions();

    dm.MicrosoftWord1Click();
    ASSERT_EQ(shell.calls().size(), 2);
    const QString document = shell.calls().last().target;
    EXPECT_EQ(document, documents() + QStringLiteral("/Результаты.odt"));
    // value(0) gives an empty pair when the archive could not be read, so the check fails without
    // indexing past the end.
    EXPECT_TRUE(QString::fromUtf8(zipEntries(document).value(0).second).contains(QStringLiteral("opendocument.text")));

    // Without a program for the file: an information box tells the user
    // where it was saved, under a name of its own; nothing is left in the
    // temporary folder.
    shell.setResult(false);
    testsupport::ScriptedPrompts prompts;
    // The first export already took "Результаты.ods", so this one gets "(2)" and does not
    // overwrite it.
    prompts.answerMessage(ModalResult::OK,
                          os::savedDocumentUnopenedText(documents() + QStringLiteral("/Результаты (2).ods")));
    dm.MicrosoftExcel1Click();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Information);
    EXPECT_FALSE(zipEntries(documents() + QStringLiteral("/Результаты (2).ods")).isEmpty());
    // The listing does not go into subfolders, so the documents saved under Documents are not
    // counted; the pattern covers both .ods and .odt.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.od?")}, QDir::Files).isEmpty());

    // The text table takes 63 columns at most.
    shell.setResult(true);
    // Tries both sides of the limit: 63 columns are exported and opened, while 64 bring only the
    // message and no shell call.
    for (const int columns : {63, 64}) {
        TStringGrid wide(columns, 2);
        dm.ExportGrid = &wide;
        dm.ColumnCaptions = nullptr;
        const qsizetype before = shell.calls().size();
        if (columns > 63)
            prompts.answerMessage(ModalResult::OK, QStringLiteral("Возможно не более 63 столбцов."));
        dm.MicrosoftWord1Click();
        EXPECT_EQ(shell.calls().size() - before, columns > 63 ? 0 : 1) << columns;
    }
}

TEST_F(DmStatExport, MenuAndRichTextDocument)
{
    // The menu is made without a parent, so the test has to own it.
    const std::unique_ptr<QMenu> menu(dm.CreateExportMenu(nullptr));
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Microsoft &Excel"), QStringLiteral("Microsoft &Word"),
                                  QStringLiteral("&Html-файл..."), QStringLiteral("&Текстовый файл...")}));
    testsupport::ScriptedPrompts prompts;
    prompts.answerSaveFile(target(QStringLiteral("m.txt")));
    // Index 3 is the text file entry, and triggering it must reach the same save dialog as the
    // direct call.
    menu->actions().at(3)->trigger();
    EXPECT_TRUE(QFile::exists(target(QStringLiteral("m.txt"))));

    richtext::RichViewer viewer;
    viewer.setPlainText(QStringLiteral("Задание про дроби"));
    dm.ExportToWord(viewer, QStringLiteral("Дроби: итог/контроль - Иванов"));
    const QString document = shell.calls().last().target;
    // The colon and the slash each become a space, and the two spaces after "Дроби" shrink to one.
    EXPECT_EQ(QFileInfo(document).fileName(), QStringLiteral("Дроби итог контроль - Иванов.odt"));
    bool found = false;
    // Looks the entry up by name, so the check does not depend on its position in the archive.
    for (const auto& entry : zipEntries(document))
        found = found || (entry.first == QLatin1String("content.xml") && entry.second.contains("Задание про дроби"));
    EXPECT_TRUE(found);
    // The wait is over for the user: no busy cursor may remain after the exports.
    EXPECT_EQ(os::screenCursor(), os::Cursor::Default);
}

// What a title gives as a file name: no character a file name cannot hold,
// no hidden file, a length a folder shows; the fallback for nothing.
TEST(DmStatExportNames, ExportFileStem)
{
    // Each forbidden character, the tab included, turns into a space. A leading dot is dropped, so
    // ".скрытый" does not become a hidden file, and a title of nothing but dots, slashes or spaces
    // gives the fallback.
    const struct
    {
        const char* title;
        const char* stem;
    } cases[] = {
        {"Дроби - Иванов Пётр", "Дроби - Иванов Пётр"},
        {"a/b\\c:d*e?f\"g<h>i|j\tk", "a b c d e f g h i j k"},
        {"../..", "Документ"},
        {"  ", "Документ"},
        {".скрытый", "скрытый"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileStem(QString::fromUtf8(c.title), QStringLiteral("Документ")), QString::fromUtf8(c.stem))
            << c.title;
    // The title has 60 + 1 + 60 = 121 characters, which is too long. The cut falls back to the
    // word boundary, so the second word goes as a whole together with the space before it.
    const QString stem = ExportFileStem(QString(60, u'х') + u' ' + QString(60, u'у'), QStringLiteral("Документ"));
    EXPECT_EQ(stem, QString(60, u'х'));
}

// Columns count from 1 and the letters have no zero: 26 is Z, 27 starts again with AA, 53 = 2 * 26
// + 1 gives BA, and 702 = 26 * 26 + 26 gives ZZ.
TEST(DmStatExportNames, ExcelColumnName)
{
    const struct
    {
        int column;
        const char* name;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {53, "BA"}, {702, "ZZ"}};
    for (const auto& c : cases)
        EXPECT_EQ(TdmStat::ExcelColumnName(c.column), QString::fromLatin1(c.name)) << c.column;
}

TEST(DravSubject, CodesTitlesAndKinds)
{
    QTemporaryDir sys;
    testsupport::EnvGuard sysDir("KESTROVA_SYSDIR", sys.path().toLocal8Bit());
    const QString first = sys.filePath(QStringLiteral("alg.dat")), second = sys.filePath(QStringLiteral("alg2.dat"));
    // Each file has 1024 bytes and differs only in the first one, which is what the decoders below
    // go by.
    for (const auto& [file, mark] : {std::pair{first, QByteArray("1")}, {second, QByteArray("2")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mark + QByteArray(1023, '\0'));
    }
    QFile ini(sys.filePath(QStringLiteral("drav2.ini"))); // any letter case
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The four subjects set up the cases: 1 and 2 have the same code apart from letter case, 3
    // names a file that does not exist, and 4 shares its file with 2.
    ini.write(("[Pred]\r\nPredNumber=4\r\nPredId1=ALG\r\nPredFile1=" + first.toUtf8() + "\r\nPredId2=alg\r\nPredFile2="
               + second.toUtf8() + "\r\nPredId3=geo\r\nPredFile3=" + sys.filePath(QStringLiteral("missing.dat")).toUtf8()
               + "\r\nPredId4=bio\r\nPredFile4=" + second.toUtf8() + "\r\n"));
    ini.close();

    // Without the older product's keys no header is understood.
    QString name = QStringLiteral("unchanged");
    // Finding the subject and reading its title are separate results: the code is known, so the
    // call gives true, but the name is emptied because no decoder accepts the header.
    EXPECT_TRUE(DravSubjectName(QStringLiteral("alg"), name));
    EXPECT_EQ(name, QString());

    // Kind 1's key fits file 1 and gives the title in the OEM code page; kind 2's fits file 2.
    SetDravHeaderDecoder(TDravKind::Kind1, [](const QByteArray& header) -> std::optional<QByteArray> {
        if (header.startsWith('1'))
            return QByteArray("\x80\xab\xa3\xa5\xa1\xe0\xa0"); // "Алгебра" in code page 866
        // An empty optional means that the header is not of this kind, which leaves the file to
        // another decoder.
        return std::nullopt;
    });
    SetDravHeaderDecoder(TDravKind::Kind2, [](const QByteArray& header) -> std::optional<QByteArray> {
        if (header.startsWith('2'))
            return QByteArray("Bio");
        return std::nullopt;
    });
    const struct
    {
        const char* code;
        bool found;
        // An unknown code leaves the caller's string untouched. The code is expected in lower
        // case: "alg" finds the entry written ALG, while "ALG" finds none.
        const char16_t* name;
    } cases[] = {
        {"alg", true, u"Алгебра"}, // the first of two subjects with the code
        {"ALG", false, u"unchanged"},
        {"bio", true, u"Bio"},
        {"chem", false, u"unchanged"},
    };
    for (const auto& c : cases) {
        name = QStringLiteral("unchanged");
        EXPECT_EQ(DravSubjectName(QString::fromLatin1(c.code), name), c.found) << c.code;
        EXPECT_EQ(name, QString::fromUtf16(c.name)) << c.code;
    }
    QString title = QStringLiteral("old");
    // The header fits only kind 1, which is not in the set, so the old title is cleared and not
    // kept.
    ReadDravFileHeader(first, TDravKind::Kind0 | TDravKind::Kind2, title); // its kind is not allowed
    EXPECT_EQ(title, QString());

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Не могу открыть файл: ") + sys.filePath(QStringLiteral("missing.dat")));
    // A missing file brings up a message, but the subject still counts as found, with an empty
    // name.
    EXPECT_TRUE(DravSubjectName(QStringLiteral("geo"), name));
    EXPECT_EQ(name, QString());
    // The decoders outlast the test, so empty functions take them away again.
    SetDravHeaderDecoder(TDravKind::Kind1, {});
    SetDravHeaderDecoder(TDravKind::Kind2, {});
}

} // namespace dmtest
