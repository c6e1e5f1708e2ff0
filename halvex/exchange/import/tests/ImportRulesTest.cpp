// The import wizard's rules without a window: the data range of a sheet,
// column letters, the wrapped progress, a sheet's cell mapping, the types
// offered and allowed, and the objects read from an object XML element.

#include "ExcelImportFormUnit.h"
#include "ImportRules.h"
#include "ImportPreview.h"
#include "cxExcelColumnSpinEdit.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmor;

namespace {

using Cells = std::map<std::pair<int, int>, QVariant>; // (col, row)

TSheetScan scan(const Cells& cells, int* maxColumnRead = nullptr)
{
    return DetectDataRange([&](int col, int row) {
        if (maxColumnRead)
            *maxColumnRead = std::max(*maxColumnRead, col);
        const auto it = cells.find({col, row});
        return it == cells.end() ? QVariant(QString()) : it->second;
    });
}

TEST(ImportRules, DataRangeDetection)
{
    struct Case
    {
        const char* name;
        Cells cells;
        int firstCol, lastCol, firstRow, lastRow;
    };
    std::vector<Case> cases;

    Cells block; // C..H x 4..30, a blank text and a blank number in between
    for (int r = 4; r <= 30; ++r)
        for (int c = 3; c <= 8; ++c)
            block[{c, r}] = r * 10 + c;
    block[{5, 10}] = QStringLiteral("   ");
    cases.push_back({"block C..H x 4..30", block, 3, 8, 4, 30});

    // Eleven empty rows between data rows: the scan ends at the eleventh.
    Cells separated;
    for (int r = 1; r <= 25; r += 2)
        separated[{1, r}] = QStringLiteral("x");
    cases.push_back({"eleven separate empty rows", separated, 1, 1, 1, 21});

    // 41 empty cells end a row; 40 do not.
    Cells gaps;
    gaps[{1, 1}] = QStringLiteral("a");
    gaps[{43, 1}] = QStringLiteral("unseen"); // after B..AP, 41 empty
    gaps[{1, 2}] = QStringLiteral("b");
    gaps[{42, 2}] = QStringLiteral("seen"); // after B..AO, 40 empty
    cases.push_back({"41 empty cells end a row", gaps, 1, 42, 1, 2});

    Cells beyond; // columns past 255 are never read
    beyond[{256, 1}] = QStringLiteral("x");
    cases.push_back({"column 256", beyond, -1, -1, -1, -1});
    cases.push_back({"empty sheet", {}, -1, -1, -1, -1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int maxColumn = 0;
        const TSheetScan s = scan(c.cells, &maxColumn);
        EXPECT_EQ(s.FirstCol, c.firstCol);
        EXPECT_EQ(s.LastCol, c.lastCol);
        EXPECT_EQ(s.FirstRow, c.firstRow);
        EXPECT_EQ(s.LastRow, c.lastRow);
        EXPECT_LE(maxColumn, 255);
    }
    // The separated rows: rows 1 to 22 were read, nothing after.
    EXPECT_EQ(scan(separated).LastColumnRead.size(), 22u);
    EXPECT_EQ(scan({}).LastColumnRead.size(), 11u);
    EXPECT_EQ(scan({}).LastColumnRead.front(), 41);
}

TEST(ImportRules, ColumnLettersAndPowers)
{
    for (const auto& [n, letters] : std::vector<std::pair<int, QString>>{
             {1, "A"}, {26, "Z"}, {27, "AA"}, {256, "IV"}, {702, "ZZ"}}) {
        EXPECT_EQ(ColumnNumberToLetters(n), letters) << n;
        EXPECT_EQ(ColumnLettersToNumber(letters), n) << letters.toStdString();
        EXPECT_EQ(ColumnLettersToNumber(letters.toLower()), n) << letters.toStdString();
    }
    EXPECT_EQ(ColumnLettersToNumber("A1"), 0);
    EXPECT_EQ(ColumnLettersToNumber("Ж"), 0);

    EXPECT_DOUBLE_EQ(ColumnPower(2, 10), 1024);
    EXPECT_DOUBLE_EQ(ColumnPower(-2, 3), -8);
    EXPECT_DOUBLE_EQ(ColumnPower(-2, 2), 4);
    EXPECT_DOUBLE_EQ(ColumnPower(0, 3), 0);
    EXPECT_DOUBLE_EQ(ColumnPower(1, 1e9), 1);
    EXPECT_DOUBLE_EQ(ColumnPower(7, 0), 1);
    const auto error = [](double base, double exponent) {
        try {
            ColumnPower(base, exponent);
        } catch (const os::Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(error(0, -1), QStringLiteral("Результат - бесконечность"));
    EXPECT_EQ(error(26, 400), QStringLiteral("Результат - переполнение или потеря значимости"));
    EXPECT_EQ(error(-8, 0.5), QStringLiteral("Результат невычисляем"));

    EXPECT_EQ(WrappedProgressPosition(2500, 0, 2000), 500);
    EXPECT_EQ(WrappedProgressPosition(2000, 0, 2000), 0);
    EXPECT_EQ(WrappedProgressPosition(7, 0, 0), 7);
}

TEST(ImportRules, SheetDetailsMapTheChosenRangeOntoThePreview)
{
    TExcelSheetDetails d;
    d.View = std::make_shared<TSheetPreviewModel>();
    d.View->Reset(3, 8, 4, 30);
    d.View->SetCell(4, 5, QStringLiteral("D5"));
    d.View->SetCell(5, 6, 7.5);
    d.View->SetCell(8, 30, QStringLiteral("H30"));
    d.View->SetCell(9, 30, QStringLiteral("outside")); // dropped
    EXPECT_EQ(d.View->CellCount(), 3);
    d.FoundFirstCol = 3, d.FoundLastCol = 8, d.FoundFirstRow = 4, d.FoundLastRow = 30;
    d.FirstCol = 4, d.LastCol = 8, d.FirstRow = 5, d.LastRow = 30;

    EXPECT_EQ(d.RowCount(), 26);
    EXPECT_EQ(d.ColumnCount(), 5);
    EXPECT_EQ(d.PreviewColumn(0), 2);
    EXPECT_EQ(d.Cell(0, 0).toString(), QStringLiteral("D5"));
    EXPECT_DOUBLE_EQ(d.Cell(1, 1).toDouble(), 7.5);
    EXPECT_EQ(d.Cell(25, 4).toString(), QStringLiteral("H30"));
    EXPECT_TRUE(VarIsNull(d.Cell(0, 1)));  // an empty cell
    EXPECT_TRUE(VarIsNull(d.Cell(26, 0))); // below the preview
    EXPECT_TRUE(VarIsNull(d.Cell(0, 5)));  // right of it
    EXPECT_TRUE(VarIsNull(d.Cell(-2, 0))); // above it
    EXPECT_EQ(d.View->Value(3, 0).toInt(), 7); // the row number column
}

std::unique_ptr<TAssociativeArrayList> levelTypes()
{
    struct Rule
    {
        int parent, type, editType, isAdd, isInternalAdd, isSelect;
        QVariant tab;
        const char* tag;
    };
    const QVariant none(QMetaType(QMetaType::Nullptr));
    const std::vector<Rule> rules = {
        {121, 10, 1, 1, 0, 0, none, "SCHOLAR"}, // editable
        {121, 14, 0, 1, 0, 0, none, "WORKER"},  // addable under LKR_IN only
        {121, 15, 0, 0, 0, 1, none, ""},        // chosen from a list
        {121, 79, 1, 1, 0, 0, 4, ""},           // on a tab of its own
        {2, 16, 1, 1, 0, 0, none, ""},          // under another type
        {121, 17, 0, 0, 0, 0, none, ""},        // neither
        {10, 79, 0, 0, 1, 0, none, "LKR_DOC"},  // internal add, LKR tag
        {10, 9, 1, 0, 0, 0, none, ""},          // not addable
    };
    auto list = std::make_unique<TAssociativeArrayList>();
    for (const Rule& r : rules) {
        TAssociativeArray* t = list->Add();
        t->SetValue("PARENT_TYPE_ID", QVariant(qint64(r.parent)));
        t->SetValue("TYPE_ID", QVariant(qint64(r.type)));
        t->SetValue("EDIT_TYPE", r.editType);
        t->SetValue("IS_ADD", r.isAdd);
        t->SetValue("IS_INTERNAL_ADD", r.isInternalAdd);
        t->SetValue("IS_SELECT", r.isSelect);
        t->SetValue("TAB_ID", r.tab);
        t->SetValue("TAG", QString::fromLatin1(r.tag));
    }
    return list;
}

TEST(ImportRules, TypesOfferedAndAllowed)
{
    const auto types = levelTypes();
    EXPECT_EQ(OfferedImportTypes(*types, qint64(121), QString()), (std::vector<int>{0, 2}));
    EXPECT_EQ(OfferedImportTypes(*types, qint64(121), "LKR_IN"), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(OfferedImportTypes(*types, qint64(8), QString()).empty());

    struct Case
    {
        int parent, type;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{121, 10, true},
                                           {121, 14, false},
                                           {121, 15, false},
                                           {121, 79, true}, // the rule's tab does not matter here
                                           {10, 79, true},
                                           {10, 9, false},
                                           {121, 99, false}})
        EXPECT_EQ(MayAddImportedType(*types, qint64(c.parent), qint64(c.type)), c.allowed)
            << c.parent << " " << c.type;
}

void parse(pugi::xml_document& doc, const char* text)
{
    EXPECT_TRUE(doc.load_string(text)) << text;
}

QString readError(const pugi::xml_node& element, TXMLImportObjectTreeList& list)
{
    const auto types = levelTypes();
    try {
        ReadImportObjects(
            element, list, qint64(121),
            [&types](const QVariant& p, const QVariant& t) { return MayAddImportedType(*types, p, t); },
            [](const QString& name) { return QStringLiteral("refused ") + name; });
    } catch (const EImportFileError& e) {
        return e.message();
    }
    return QString();
}

TEST(ImportRules, ObjectsOfAnElement)
{
    pugi::xml_document doc;
    parse(doc,
        "<datapacket packet_type='export'>"
        " <object type_id='10' name='Учащийся'>"
        "  <param name='Фамилия' param_id='55' val='Орлова'>text is not read</param>"
        "  <param name='no id' param_id='' val='x'/><param name='bad id' param_id='5x' val='x'/>"
        "  <param name='Пол' param_id='88' val='Женский' list_id='30'/>"
        "  <param name='Вид' param_id='441' val='Паспорт' list_id='n/a'/>"
        "  <object type_id='79' name='Документ'><param name='Серия' param_id='442' val='II'/></object>"
        "  <object type_id='9' name='Оценка'><object type_id='79' name='под оценкой'/></object>"
        " </object>"
        " <OBJECT type_id='10' name='Учащийся'/>"
        "</datapacket>");
    TXMLImportObjectTreeList list;
    EXPECT_EQ(readError(doc.document_element(), list), QString());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetTotalCount(), 3); // the refused mark is skipped with the object under it
    const TXMLImportObjectTree* pupil = list.GetTree(0);
    EXPECT_EQ(pupil->TypeKey.toLongLong(), 10);
    EXPECT_EQ(pupil->Caption, QStringLiteral("Учащийся"));
    ASSERT_EQ(pupil->Params.GetCount(), 3);
    const TAssociativeArray& surname = *pupil->Params.GetItem(0);
    EXPECT_EQ(surname.GetValue("VAL").toString(), QStringLiteral("Орлова"));
    EXPECT_EQ(surname.GetValue("NAME").toString(), QStringLiteral("Фамилия"));
    EXPECT_EQ(surname.GetValue("PARAM_ID").toLongLong(), 55);
    EXPECT_TRUE(VarIsNull(surname.GetValue("LIST_ID")));
    EXPECT_EQ(pupil->Params.GetItem(1)->GetValue("LIST_ID").toLongLong(), 30);
    EXPECT_TRUE(VarIsNull(pupil->Params.GetItem(2)->GetValue("LIST_ID")));
    ASSERT_EQ(pupil->Children->Count(), 1);
    EXPECT_EQ(pupil->Children->GetTree(0)->Params.GetItem(0)->GetValue("VAL").toString(), QStringLiteral("II"));

    // A refused object at the top fails the reading with its name; a type
    // that is no 64-bit integer says so.
    for (const auto& [text, error] : std::vector<std::pair<const char*, QString>>{
             {"<d><object type_id='10' name='a'/><object type_id='14' name='Сотрудник'/></d>",
              QStringLiteral("refused Сотрудник")},
             {"<d><object type_id='99999999999999999999' name='Сотрудник'/></d>",
              QStringLiteral("У объекта «Сотрудник» в файле нет числового кода типа (type_id): файл не загружается.")}}) {
        pugi::xml_document refused;
        parse(refused, text);
        TXMLImportObjectTreeList l;
        EXPECT_EQ(readError(refused.document_element(), l), error) << text;
    }

    // 32 nested objects are read, 33 are refused.
    for (const int depth : {32, 33}) {
        std::string text = "<d>";
        for (int i = 0; i < depth; ++i)
            text += "<object type_id='10' name='n'>";
        for (int i = 0; i < depth; ++i)
            text += "</object>";
        text += "</d>";
        pugi::xml_document nested;
        parse(nested, text.c_str());
        TXMLImportObjectTreeList l;
        const QString error = [&] {
            try {
                ReadImportObjects(
                    nested.document_element(), l, qint64(1), [](const QVariant&, const QVariant&) { return true; },
                    [](const QString&) { return QString(); });
            } catch (const EImportFileError& e) {
                return e.message();
            }
            return QString();
        }();
        EXPECT_EQ(error.isEmpty(), depth == 32) << error.toStdString();
        if (depth == 32) {
            EXPECT_EQ(l.GetTotalCount(), 32);
        }
    }
}

} // namespace
