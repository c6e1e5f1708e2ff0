/*
 * Checks the office helpers and the document factory without writing any files. The first tests
 * compare pure functions with tables of inputs and results: file kinds, extensions, cell
 * addresses, URLs, property lists and arrays. The factory tests switch availability flags in a
 * TRecordingOfficeEnvironment and look at which class, error or null pointer comes back, also from
 * a worker thread with settings taken beforehand. The last ones read the recorded calls of a freed
 * document and run dispatch commands and copy steps on workbooks in memory.
 */
#include "OfficeTestPrinters.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

using namespace velmor;

namespace {

// Tries the concrete classes in turn and gives "none" for a null pointer. The results are string
// literals, so they stay valid after the document is gone; that matters where get() is called on a
// temporary that dies at the end of the statement.
const char* kindName(const TCustomOfficeDocument* doc)
{
    if (!doc)
        return "none";
    if (dynamic_cast<const TMSWord*>(doc))
        return "TMSWord";
    if (dynamic_cast<const TOOWord*>(doc))
        return "TOOWord";
    if (dynamic_cast<const TMSExcel*>(doc))
        return "TMSExcel";
    if (dynamic_cast<const TOOExcel*>(doc))
        return "TOOExcel";
    return "?";
}

} // namespace

TEST(OfficeUtils, KindsOfFilesAndTemplates)
{
    // One error text serves both functions: where both fail they must give the same message, and
    // where the kind is known it belongs to TemplateKindOfFile alone.
    struct Case
    {
        QString name;
        int kind;          // DocumentKindOfFile, -1: error
        int templateClass; // TemplateKindOfFile, -1: error
        QString error;     // the error of the failing one(s)
    };
    // Extensions are matched without regard to case, and the message shows them in lower case:
    // Report.DOTX gives .dotx. Of these names only .dot and .xlt count as templates. In the last
    // row the dot belongs to a folder, so the extension is empty and the message ends after its
    // blank.
    const QList<Case> cases{
        {QStringLiteral("Report.DOTX"), okMSWord, -1,
         QStringLiteral("Не поддерживаемый формат документа: .dotx")},
        {QStringLiteral("report.dot"), okMSWord, ocTextDocument, {}},
        {QStringLiteral("a.doc"), okMSWord, -1,
         QStringLiteral("Не поддерживаемый формат документа: .doc")},
        {QStringLiteral("t.XLT"), okMSExcel, ocSpreadsheet, {}},
        {QStringLiteral("t.xlsx"), okMSExcel, -1,
         QStringLiteral("Не поддерживаемый формат документа: .xlsx")},
        {QStringLiteral("letter.ott"), okOOWriter, -1,
         QStringLiteral("Не поддерживаемый формат документа: .ott")},
        {QStringLiteral("table.Ods"), okOOCalc, -1,
         QStringLiteral("Не поддерживаемый формат документа: .ods")},
        {QStringLiteral("C:\\Отчёты\\list.ots"), okOOCalc, -1,
         QStringLiteral("Не поддерживаемый формат документа: .ots")},
        {QStringLiteral("a.txt"), -1, -1,
         QStringLiteral("Не поддерживаемый формат документа: .txt")},
        {QStringLiteral("/home/v.1/noext"), -1, -1,
         QStringLiteral("Не поддерживаемый формат документа: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.kind >= 0)
            EXPECT_EQ(DocumentKindOfFile(c.name), c.kind);
        else
            EXPECT_EQ(errorOf([&] { DocumentKindOfFile(c.name); }), c.error);
        if (c.templateClass >= 0)
            EXPECT_EQ(TemplateKindOfFile(c.name), c.templateClass);
        else
            EXPECT_EQ(errorOf([&] { TemplateKindOfFile(c.name); }), c.error);
    }
}

TEST(OfficeUtils, ExtensionsColumnsAddressesAndURLs)
{
    // Only the two binary template extensions change, dot to doc and xlt to xls. Others come back
    // as they are, but in lower case.
    EXPECT_EQ(DocumentExtOfTemplateExt(QStringLiteral("DOT")), "doc");
    EXPECT_EQ(DocumentExtOfTemplateExt(QStringLiteral("xlt")), "xls");
    EXPECT_EQ(DocumentExtOfTemplateExt(QStringLiteral("ott")), "ott");
    EXPECT_EQ(DocumentExtOfTemplateExt(QStringLiteral("XLTX")), "xltx");

    // Letters count in base 26 without a zero: 52 is 1*26 + 26, so AZ, and 255 is 9*26 + 21, so
    // IU. 702 is 26*26 + 26, the last column with two letters.
    const QList<std::pair<int, QString>> letters{{1, "A"},   {26, "Z"},   {27, "AA"}, {52, "AZ"},
                                                 {53, "BA"}, {255, "IU"}, {702, "ZZ"}};
    for (const auto& [col, text] : letters)
        EXPECT_EQ(ColumnToLetters(quint16(col)), text) << col;

    // Column comes first, then row. Both start at 1, and the highest accepted values are 255 and
    // 65535; the loop below tries the neighbours just outside these limits.
    EXPECT_EQ(TCustomExcel::MakeCellAddress(3, 12), "C12");
    EXPECT_EQ(TCustomExcel::MakeCellAddress(255, 65535), "IU65535");
    for (const auto& [col, row] : QList<std::pair<int, int>>{{256, 1}, {0, 1}, {1, 0}, {1, 65536}})
        EXPECT_EQ(errorOf([&] { TCustomExcel::MakeCellAddress(col, row); }),
                  "Недопустимые размеры листа !")
            << col << "," << row;

    const QList<std::pair<QString, QString>> urls{
        {QStringLiteral("C:\\Data\\a.xls"), QStringLiteral("file:///C:/Data/a.xls")},
        {QStringLiteral("FILE:///c:/x.ods"), QStringLiteral("FILE:///c:/x.ods")},
        {QStringLiteral("\\\\server\\share\\a.ods"),
         QStringLiteral("file://///server/share/a.ods")},
        {QStringLiteral("/home/учитель/Мой отчёт.ods"),
         QStringLiteral("file:////home/учитель/Мой отчёт.ods")},
    };
    for (const auto& [name, url] : urls)
        EXPECT_EQ(TCustomOfficeDocument::FileNameToURL(name), url);
}

TEST(OfficeUtils, PropertiesTranspositionAndStructs)
{
    // The flat list is read as name, value, name, value, so four items give two properties. An
    // empty list is allowed, while an odd count has a name without a value and throws.
    const TPropertyArray props = TCustomOfficeDocument::MakePropertyArray(
        {QStringLiteral("Hidden"), true, QStringLiteral("FilterName"),
         QStringLiteral("MS Excel 97")});
    const TPropertyArray expected{{QStringLiteral("Hidden"), true},
                                  {QStringLiteral("FilterName"), QStringLiteral("MS Excel 97")}};
    EXPECT_EQ(props, expected);
    EXPECT_TRUE(TCustomOfficeDocument::MakePropertyArray({}).isEmpty());
    EXPECT_FALSE(errorOf([] {
                     TCustomOfficeDocument::MakePropertyArray({QStringLiteral("Hidden")});
                 }).isEmpty());

    // Rows and columns trade places: two rows of three become three rows of two, and a second pass
    // restores the first array. The items must be lists themselves, so the flat {1, 2} is refused.
    const QVariantList a{QVariantList{1, 2, 3}, QVariantList{4, 5, 6}};
    const QVariantList t{QVariantList{1, 4}, QVariantList{2, 5}, QVariantList{3, 6}};
    EXPECT_EQ(TransposeArray(a), t);
    EXPECT_EQ(TransposeArray(t), a);
    EXPECT_FALSE(errorOf([] { TransposeArray({1, 2}); }).isEmpty());

    // A QVariantMap keeps its keys sorted, so the expected names are in alphabetical order
    // whatever order the fields were set in.
    EXPECT_EQ(
        TOOExcel::CreateStruct(QStringLiteral("com.sun.star.table.BorderLine")).toMap().keys(),
        (QStringList{"Color", "InnerLineWidth", "LineDistance", "OuterLineWidth"}));
    // The second argument is the highest index, not a count: 2 gives items 0 to 2, three in all.
    EXPECT_EQ(TOOExcel::CreateStruct(QStringLiteral("com.sun.star.beans.PropertyValue"), 2)
                  .toList()
                  .size(),
              3);
    EXPECT_EQ(errorOf([] { TOOExcel::CreateStruct(QStringLiteral("com.sun.star.Nothing")); }),
              "Unknown structure name: com.sun.star.Nothing");
}

TEST(OfficeFactory, PreferenceAndAvailability)
{
    // The factory is not passed this object and still answers by its flags, so it has to exist
    // before the first CreateOfficeDocument call.
    TRecordingOfficeEnvironment env;
    struct Case
    {
        bool openOffice;
        bool msInstalled;
        bool ooInstalled;
        const char* text;  // class 0
        const char* sheet; // class 1
    };
    // The preference decides only while both packages are installed; with one installed, that one
    // is used. With neither, the error names both choices, whatever the preference.
    const Case cases[] = {
        {true, true, true, "TOOWord", "TOOExcel"},
        {false, true, true, "TMSWord", "TMSExcel"},
        {true, true, false, "TMSWord", "TMSExcel"},
        {false, false, true, "TOOWord", "TOOExcel"},
        {true, false, false, "Пожалуйста установите MS Word или OpenOffice writer.",
         "Пожалуйста установите MS Excel или OpenOffice calc."},
        {false, false, false, "Пожалуйста установите MS Word или OpenOffice writer.",
         "Пожалуйста установите MS Excel или OpenOffice calc."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openOffice << c.msInstalled << c.ooInstalled);
        // Each package is switched as a whole, word processor and spreadsheet together, so one row
        // covers both document classes.
        env.Installed[okMSWord] = env.Installed[okMSExcel] = c.msInstalled;
        env.Installed[okOOWriter] = env.Installed[okOOCalc] = c.ooInstalled;
        TOfficeSettings settings;
        settings.OpenOfficePreferred = c.openOffice;
        for (const auto& [cls, expected] :
             {std::pair{ocTextDocument, c.text}, std::pair{ocSpreadsheet, c.sheet}}) {
            // Holds either the class name or the error text, so one comparison serves rows that
            // succeed and rows that fail.
            QString got;
            try {
                got = QString::fromLatin1(kindName(CreateOfficeDocument(cls, settings).get()));
            } catch (const os::Exception& e) {
                got = e.message();
            }
            EXPECT_EQ(got, QString::fromUtf8(expected)) << cls;
        }
        // An unknown document class gives a null pointer instead of an error, even in the rows
        // where nothing is installed.
        EXPECT_EQ(CreateOfficeDocument(2, settings), nullptr);
    }
}

TEST(OfficeFactory, FixedKindsAndRefusedConnections)
{
    TRecordingOfficeEnvironment env;
    const TOfficeSettings settings;
    // This array and the two below are indexed by kind, 0 to 3, so their order must follow the
    // values of the ok constants.
    const char* const names[] = {"TMSWord", "TMSExcel", "TOOWord", "TOOExcel"};
    const char* const missing[] = {
        "Пожалуйста установите MS Word", "Пожалуйста установите MS Excel",
        "Пожалуйста установите OpenOffice writer", "Пожалуйста установите OpenOffice calc"};
    const char* const refused[] = {"Word не найден", "Excel не найден", "Excel не найден",
                                   "Excel не найден"};
    for (int kind = 0; kind <= 3; ++kind) {
        EXPECT_STREQ(kindName(CreateOfficeDocumentOfKind(kind, settings).get()), names[kind]);
        EXPECT_EQ(CreateOfficeDocumentOfKind(kind, settings)->Kind(), kind);
        // Two separate failures are tried: the program is not installed, or it is installed but
        // cannot be created. Each flag is set back before the next step, otherwise the first
        // failure would hide the second.
        env.Installed[kind] = false;
        EXPECT_EQ(errorOf([&] { CreateOfficeDocumentOfKind(kind, settings); }),
                  QString::fromUtf8(missing[kind]));
        env.Installed[kind] = true;
        env.Creatable[kind] = false;
        EXPECT_EQ(errorOf([&] { CreateOfficeDocumentOfKind(kind, settings); }),
                  QString::fromUtf8(refused[kind]));
        env.Creatable[kind] = true;
    }
    // Kinds outside 0 to 3 give a null pointer on both sides of the range, not an error.
    EXPECT_EQ(CreateOfficeDocumentOfKind(4, settings), nullptr);
    EXPECT_EQ(CreateOfficeDocumentOfKind(-1, settings), nullptr);
}

TEST(OfficeFactory, AWorkerThreadUsesTheSettingsItWasGiven)
{
    TRecordingOfficeEnvironment env;
    TVelmorDMConnector connector;
    connector.FormatSettings.DecimalSeparator = u',';
    TUserSettingsForm form(connector);
    // The globals point at locals of this test and are what FromHost reads here. They are cleared
    // below while both objects still exist, so that later tests do not find dangling pointers.
    VelmorDMConnector = &connector;
    UserSettingsForm = &form;

    form.grOfficePacket->SetItemIndex(1); // Microsoft Office
    const TOfficeSettings taken = TOfficeSettings::FromHost();
    EXPECT_FALSE(taken.OpenOfficePreferred);
    EXPECT_EQ(taken.Formats.DecimalSeparator, u',');
    // The window's group changes after the thread was made; the thread
    // goes by what it took.
    form.grOfficePacket->SetItemIndex(0);
    // Without a settings argument the factory goes by the host's present choice, so the change to
    // item 0 shows at once. The std::string makes this a comparison of texts; two const char
    // pointers would be compared by address.
    EXPECT_EQ(kindName(CreateOfficeDocument(ocSpreadsheet).get()), std::string("TOOExcel"));

    std::string made;
    QString hostRead;
    QString shown;
    // The worker only fills locals, and they are checked after wait(). Plain waiting is enough
    // here, as nothing in the lambda needs this thread to process events.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        auto doc = CreateOfficeDocument(ocSpreadsheet, taken);
        made = kindName(doc.get());
        auto* excel = static_cast<TCustomExcel*>(doc.get());
        excel->NewFromTemplate(QString());
        excel->PutCellValue(1, 1, 2.5);
        shown = excel->Workbook()->sheet(1).value(1, 1).toString();
        // errorOf catches the exception inside the worker; one that left the thread function would
        // end the program.
        hostRead = errorOf([] { TOfficeSettings::FromHost(); });
    }));
    worker->start();
    worker->wait();
    UserSettingsForm = nullptr;
    VelmorDMConnector = nullptr;

    // TMSExcel shows that the worker used the settings taken while item 1 was chosen. The cell
    // holds a number, so its text has a dot although the taken settings have a comma as separator.
    EXPECT_EQ(made, "TMSExcel");
    EXPECT_EQ(shown, "2.5");
    EXPECT_EQ(hostRead, "Настройки офисных документов читаются только в главном потоке.");
}

TEST(OfficeRecording, KeepsTheWorkbookAndTheCallsOfAFreedDocument)
{
    // Outlives the document in the inner block, so the trace can be read after the document has
    // been destroyed.
    TRecordingOfficeEnvironment env;
    {
        auto doc = CreateOfficeDocument(ocSpreadsheet, TOfficeSettings{});
        auto* excel = dynamic_cast<TCustomExcel*>(doc.get());
        ASSERT_NE(excel, nullptr);
        excel->NewFromTemplate(QString());
        excel->SetBold(1, 1);
        excel->PutCellValue(1, 1, QStringLiteral("Фамилия"));
        // The marker is only part of the cell text: Фам is replaced inside Фамилия, which leaves
        // Имяилия.
        excel->PutAtMarker(QStringLiteral("Фам"), QStringLiteral("Имя"), true, {}, 0);
        excel->Show();
    }
    const auto trace = env.LastDocument();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->Freed);
    // Default settings lead to Calc here. With both packages available, this means OpenOffice is
    // preferred unless the settings say otherwise.
    EXPECT_EQ(trace->Kind, okOOCalc);
    // Only the caller's own calls, not those the marker fill made.
    const QStringList calls{R"(NewFromTemplate(""))", "SetBold(1, 1)",
                            R"(PutCellValue(1, 1, "Фамилия"))",
                            R"(PutAtMarker("Фам", "Имя", true, 0))", "Show()"};
    EXPECT_EQ(trace->CallTexts(), calls);
    ASSERT_NE(trace->Workbook, nullptr);
    const office::Workbook& wb = *trace->Workbook;
    EXPECT_EQ(wb.sheet(1).value(1, 1).toString(), "Имяилия");
    EXPECT_TRUE(wb.cellFormat(wb.sheet(1), 1, 1).bold);
}

TEST(OfficeDocument, DispatchNeedsADocumentAndKnowsItsCommands)
{
    TRecordingOfficeEnvironment env;
    TOOExcel calc{TOfficeSettings{}};
    // Without a document even a known command returns false; the same .uno:Copy succeeds once
    // there is a workbook and a selection.
    EXPECT_FALSE(calc.ExecuteDispatch(QStringLiteral(".uno:Copy")));
    calc.NewFromTemplate(QString());
    calc.PutCellValue(1, 2, QStringLiteral("x"));
    calc.SetBold(2, 2);
    EXPECT_TRUE(calc.ExecuteDispatch(QStringLiteral(".uno:GoToCell"),
                                     TCustomOfficeDocument::MakePropertyArray(
                                         {QStringLiteral("ToPoint"), QStringLiteral("A2:B2")})));
    EXPECT_TRUE(calc.ExecuteDispatch(QStringLiteral(".uno:Copy")));
    // The copied range A2:B2 has one row and the target A3:B4 has two, so the row is repeated. The
    // x from A2 is therefore expected in A4, and the bold of the empty B2 in B3: formats travel
    // with the values.
    EXPECT_TRUE(calc.ExecuteDispatch(QStringLiteral(".uno:GoToCell"),
                                     TCustomOfficeDocument::MakePropertyArray(
                                         {QStringLiteral("ToPoint"), QStringLiteral("A3:B4")})));
    EXPECT_TRUE(calc.ExecuteDispatch(
        QStringLiteral(".uno:InsertContents"),
        TCustomOfficeDocument::MakePropertyArray({QStringLiteral("MoveMode"), 0})));
    EXPECT_EQ(calc.GetCellValue(1, 4).toString(), "x");
    EXPECT_TRUE(calc.Workbook()->cellFormat(calc.Workbook()->sheet(1), 2, 3).bold);
    // A bad address and an unknown command are both reported by the return value, not by an
    // exception.
    EXPECT_FALSE(calc.ExecuteDispatch(QStringLiteral(".uno:GoToCell"),
                                      TCustomOfficeDocument::MakePropertyArray(
                                          {QStringLiteral("ToPoint"), QStringLiteral("??")})));
    EXPECT_FALSE(calc.ExecuteDispatch(QStringLiteral(".uno:SelectAll")));

    // This class refuses the command although it has a document, so the false does not come from a
    // missing workbook.
    TMSExcel excel{TOfficeSettings{}};
    excel.NewFromTemplate(QString());
    EXPECT_FALSE(excel.ExecuteDispatch(QStringLiteral(".uno:Copy")));
}

TEST(OfficeDocument, CopyStepsLeaveTheDesktopClipboardAlone)
{
    TRecordingOfficeEnvironment env;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Set before any copying, so that a step which went through the system clipboard would replace
    // this text and fail the final check.
    clipboard->setText(QStringLiteral("what the user copied"));
    TOOExcel calc{TOfficeSettings{}};
    calc.NewFromTemplate(QString());
    calc.AddSheet(QStringLiteral("2"));
    // Two equal markers, in A1 and A3, are there for CopyMarkedRange to find.
    calc.PutCellValue(1, 1, QStringLiteral("#"));
    calc.PutCellValue(1, 3, QStringLiteral("#"));
    calc.CopyMarkedRange(QStringLiteral("#"), false);
    calc.MergeSheets(2, 3);
    calc.PutCellValue(1, 5, QStringLiteral("##_1"));
    // The value is a list of two rows with two items each, so this call fills a block of cells
    // from the marker, not a single one.
    calc.PutAtMarker(QStringLiteral("##_1"), QVariantList{QVariantList{1, 2}, QVariantList{3, 4}},
                     false, {}, 2);
    EXPECT_EQ(clipboard->text(), "what the user copied");
}
