// The import wizard's rules without a window: the data range of a sheet,
// column letters, the wrapped progress, a sheet's cell mapping, the types
// offered and allowed, and the objects read from an object XML file.

#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/exchange/import/ImportRules.h"
#include "halvex/exchange/import/cxExcelColumnSpinEdit.h"
#include "platform/os/Cp1251.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace velmor;

namespace {

using Cells = std::map<std::pair<int, int>, QVariant>; // (col, row)

// With `widths`, the scan is told each row's last column that holds a cell.
TSheetScan scan(const Cells& cells, int* maxColumnRead = nullptr, bool widths = false)
{
    const auto width = [&cells](int row) {
        int last = 0;
        for (const auto& [at, value] : cells)
            if (at.second == row)
                last = std::max(last, at.first);
        return last;
    };
    return DetectDataRange(
        [&](int col, int row) {
            if (maxColumnRead)
                *maxColumnRead = std::max(*maxColumnRead, widths ? col - width(row) : col);
            const auto it = cells.find({col, row});
            return it == cells.end() ? QVariant(QString()) : it->second;
        },
        {}, widths ? TRowWidth(width) : TRowWidth());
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
    gaps[{1, 3}] = QStringLiteral("c");
    gaps[{20, 3}] = QString(); // a cell with a format only: the run goes on
    cases.push_back({"41 empty cells end a row", gaps, 1, 42, 1, 3});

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
        // Told the rows' widths, the scan reads no cell right of them and
        // finds the same.
        int pastWidth = -1;
        const TSheetScan told = scan(c.cells, &pastWidth, true);
        EXPECT_EQ((std::array{told.FirstCol, told.LastCol, told.FirstRow, told.LastRow}),
                  (std::array{s.FirstCol, s.LastCol, s.FirstRow, s.LastRow}));
        EXPECT_EQ(told.LastColumnRead, s.LastColumnRead);
        EXPECT_LE(pastWidth, 0);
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

// The cells a scan gathers go into the preview as they are, lined up with
// its range: cells out of order, outside the range or empty find their
// place or none, as one by one.
TEST(ImportRules, GatheredCellsLineUpWithThePreviewsRange)
{
    const auto text = [](const TSheetPreviewModel& preview, int col, int row) {
        return preview.Value(row - preview.FoundFirstRow(), col - preview.FoundFirstCol() + 1).toString();
    };
    TSheetCells cells;
    cells.Add(4, 6, QStringLiteral("D6"));
    cells.Add(8, 6, QStringLiteral("H6"));
    cells.Add(3, 6, QStringLiteral("C6"));      // before the row's others
    cells.Add(9, 6, QStringLiteral("outside")); // right of the range
    cells.Add(4, 3, QStringLiteral("above"));   // above the first row given and the range
    cells.Add(4, 8, QStringLiteral("D8"));
    cells.Add(5, 8, 7.5);
    cells.Add(5, 8, QString()); // emptied
    cells.Add(4, 31, QStringLiteral("below"));
    TSheetPreviewModel preview;
    preview.Reset(3, 8, 4, 30, std::move(cells));
    EXPECT_EQ(preview.rowCount(), 27);
    EXPECT_EQ(preview.CellCount(), 4);
    EXPECT_EQ(text(preview, 3, 6), QStringLiteral("C6"));
    EXPECT_EQ(text(preview, 4, 6), QStringLiteral("D6"));
    EXPECT_EQ(text(preview, 8, 6), QStringLiteral("H6"));
    EXPECT_EQ(text(preview, 4, 8), QStringLiteral("D8"));
    EXPECT_TRUE(VarIsNull(preview.Value(4, 3)));
    EXPECT_EQ(preview.Value(2, 0).toInt(), 6);
    preview.SetCell(5, 8, QStringLiteral("E8")); // a cell read afterwards
    EXPECT_EQ(text(preview, 5, 8), QStringLiteral("E8"));
    EXPECT_EQ(preview.CellCount(), 5);

    // A range that starts above the cells gathered.
    TSheetCells lower;
    lower.Add(2, 5, QStringLiteral("B5"));
    preview.Reset(1, 2, 2, 5, std::move(lower));
    EXPECT_EQ(preview.CellCount(), 1);
    EXPECT_EQ(text(preview, 2, 5), QStringLiteral("B5"));
    EXPECT_TRUE(VarIsNull(preview.Value(0, 2)));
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

// Reads the text as an object XML file; the error's message, none when read.
QString readError(const QByteArray& text, TXMLImportObjectTreeList& list, TImportPacket* packet = nullptr,
                  const TImportTypeRule& rule = {})
{
    const auto types = levelTypes();
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    try {
        const TImportPacket read = ReadImportFile(
            buffer, QStringLiteral("/files/objects.xml"), list, qint64(121),
            rule ? rule : [&types](const QVariant& p, const QVariant& t) { return MayAddImportedType(*types, p, t); },
            [](const QString& name) { return QStringLiteral("refused ") + name; });
        if (packet)
            *packet = read;
    } catch (const os::Exception& e) {
        return e.message();
    }
    return QString();
}

QByteArray packet(const QByteArray& objects)
{
    return "<datapacket packet_type='export'>" + objects + "</datapacket>";
}

TEST(ImportRules, ObjectsOfAFile)
{
    TXMLImportObjectTreeList list;
    TImportPacket header;
    EXPECT_EQ(readError("<?xml version='1.0'?><!-- выгрузка --><DataPacket packet_type='export' "
                        "organization_full_name='Школа № 5' packet_date='01.09.2024' created_by='Орлова'>"
                        " <object type_id='10' name='Учащийся'>"
                        "  <param name='Фамилия' param_id='55' val='Орлова'><x>no</x>  </param>"
                        "  <param name='no id' param_id='' val='x'/><param name='bad id' param_id='5x' val='x'/>"
                        "  <param name='Пол' param_id='88' val='Женский' list_id='30'/>"
                        "  <object type_id='79' name='Документ'><param name='Серия' param_id='442' val='II'/></object>"
                        "  <param name='Вид' param_id='441' val='Паспорт &amp; виза' list_id='n/a'/>"
                        "  <object type_id='9' name='Оценка'><object type_id='79' name='под оценкой'/></object>"
                        "  <list><object type_id='79' name='not a child'/></list>"
                        "  <param name='Адрес' param_id='118' val='ул. Ленина' street='Ленина' house='5' idx=''/>"
                        "  <param name='Фото' param_id='111' val='a.png'>Y29u<!-- --><![CDATA[dGVudA==]]></param>"
                        " </object>"
                        " <OBJECT type_id='10' name='Учащийся'/>"
                        "</DataPacket><trailing/>",
                        list, &header),
              QString());
    EXPECT_EQ(header.Sender, QStringLiteral("Школа № 5"));
    EXPECT_EQ(header.PacketDate, QStringLiteral("01.09.2024"));
    EXPECT_EQ(header.CreatedBy, QStringLiteral("Орлова"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetTotalCount(), 3); // the refused mark is skipped with the object under it
    const TXMLImportObjectTree* pupil = list.GetTree(0);
    EXPECT_EQ(pupil->TypeKey.toLongLong(), 10);
    EXPECT_EQ(pupil->Caption, QStringLiteral("Учащийся"));
    ASSERT_EQ(pupil->Params.size(), 5u);
    // The record the run stores from a parameter.
    const auto record = [pupil](size_t i) {
        auto r = std::make_shared<TAssociativeArray>();
        pupil->Params.at(i).FillRecord(*r);
        return r;
    };
    const auto surname = record(0);
    EXPECT_EQ(surname->Count(), 4);
    EXPECT_EQ(surname->GetValue("VAL").toString(), QStringLiteral("Орлова"));
    EXPECT_EQ(surname->GetValue("NAME").toString(), QStringLiteral("Фамилия"));
    EXPECT_EQ(surname->GetValue("PARAM_ID").toLongLong(), 55);
    EXPECT_TRUE(VarIsNull(surname->GetValue("LIST_ID")));
    EXPECT_EQ(record(1)->GetValue("LIST_ID").toLongLong(), 30);
    EXPECT_EQ(record(2)->GetValue("VAL").toString(), QStringLiteral("Паспорт & виза"));
    EXPECT_TRUE(VarIsNull(record(2)->GetValue("LIST_ID")));
    const auto address = record(3);
    EXPECT_EQ(address->GetValue("STREET").toString(), QStringLiteral("Ленина"));
    EXPECT_EQ(address->GetValue("HOUSE").toString(), QStringLiteral("5"));
    EXPECT_TRUE(address->HasKey("POST_INDEX"));
    EXPECT_FALSE(address->HasKey("FLAT"));
    EXPECT_FALSE(address->HasKey("BLOB_CONTENT"));
    // The content is the first run of text, decoded from base64.
    EXPECT_EQ(record(4)->GetValue("BLOB_CONTENT").toByteArray(), QByteArray("con"));
    ASSERT_EQ(pupil->Children.Count(), 1);
    EXPECT_EQ(pupil->Children.GetTree(0)->Params.at(0).Val, QStringLiteral("II"));
    EXPECT_TRUE(list.GetTree(1)->Params.empty());

    // The packet, a refused object at the top, a type that is no 64-bit
    // integer and a file that is no XML (first, wherever its fault lies):
    // each says so.
    for (const auto& [text, error] : std::vector<std::pair<QByteArray, QString>>{
             {"<filterdata packet_type='export'><object type_id='10'/></filterdata>",
              QStringLiteral("Файл «objects.xml» не является выгрузкой объектов: в нём нет элемента datapacket с "
                             "packet_type=\"export\".")},
             {"<datapacket packet_type='update'><object type_id='10'/></datapacket>",
              QStringLiteral("Файл «objects.xml» не является выгрузкой объектов: в нём нет элемента datapacket с "
                             "packet_type=\"export\".")},
             {packet("<other><object type_id='10' name='a'/></other>"),
              QStringLiteral("В файле «objects.xml» нет объектов для импорта.")},
             {packet("<object type_id='10' name='a'/><object type_id='14' name='Сотрудник'/>"),
              QStringLiteral("refused Сотрудник")},
             {packet("<object type_id='99999999999999999999' name='Сотрудник'/>"),
              QStringLiteral("У объекта «Сотрудник» в файле нет числового кода типа (type_id): файл не загружается.")},
             {"<datapacket packet_type='export'>\n<object type_id='10' name='a'>\n  <param val='x'/>\n</datapacket>",
              QStringLiteral("Ошибка в файле XML \"/files/objects.xml\", строка 4, позиция 13: нарушена разметка XML.")},
             {"<datapacket packet_type='export'><object type_id='10' name='a'>",
              QStringLiteral("Ошибка в файле XML \"/files/objects.xml\", строка 1, позиция 63: документ обрывается.")},
             {"<datapacket packet_type='export'><object type_id='14' name='Сотрудник'/><a></b></datapacket>",
              QStringLiteral("Ошибка в файле XML \"/files/objects.xml\", строка 1, позиция 79: нарушена разметка XML.")},
             {"", QStringLiteral("Ошибка в файле XML \"/files/objects.xml\", строка 1, позиция 1: нет корневого элемента.")},
             {"<?xml version='1.0' encoding='koi8-r'?><datapacket/>",
              QStringLiteral("Файл XML \"/files/objects.xml\" в кодировке \"koi8-r\" не поддерживается: ожидается UTF-8, "
                             "UTF-16 или windows-1251.")}}) {
        TXMLImportObjectTreeList l;
        EXPECT_EQ(readError(text, l).toStdString(), error.toStdString()) << text.constData();
    }

    // 32 nested objects are read, 33 are refused.
    for (const int depth : {32, 33}) {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "<object type_id='10' name='n'><param param_id='1' val='" + QByteArray::number(i) + "'/>";
        for (int i = 0; i < depth; ++i)
            text += "<param param_id='2' val='after'/></object>";
        TXMLImportObjectTreeList l;
        const QString error = readError(packet(text), l, nullptr, [](const QVariant&, const QVariant&) { return true; });
        EXPECT_EQ(error.isEmpty(), depth == 32) << error.toStdString();
        if (depth == 32) {
            ASSERT_EQ(l.GetTotalCount(), 32);
            // Each object keeps its own parameters, those after its
            // children included.
            const TXMLImportObjectTree* t = l.GetTree(0);
            for (int i = 0; i < 32; ++i, t = t->Children.Count() ? t->Children.GetTree(0) : nullptr) {
                ASSERT_NE(t, nullptr);
                ASSERT_EQ(t->Params.size(), 2u) << i;
                EXPECT_EQ(t->Params[0].Val, QString::number(i));
                EXPECT_EQ(t->Params[1].Val, QStringLiteral("after"));
            }
        }
    }
}

// A file is read in pieces of 64 KB: characters split between two pieces
// come whole in every encoding the files come in.
TEST(ImportRules, ALargeFileInEveryEncoding)
{
    QString objects;
    for (int i = 0; i < 3000; ++i)
        objects += QStringLiteral("<object type_id='10' name='Учащийся'><param name='Фамилия' param_id='55' "
                                  "val='Ёлкин-%1 Щ'/></object>")
                       .arg(i);
    const QString text = QStringLiteral("<datapacket packet_type='export' created_by='Ёж'>") + objects
        + QStringLiteral("</datapacket>");
    QByteArray utf16le("\xFF\xFE", 2);
    for (const QChar c : text)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QChar c : text)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, QByteArray>>{
             {"UTF-8", QByteArray("<?xml version='1.0' encoding='UTF-8'?>") + text.toUtf8()},
             {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
             {"UTF-16LE", utf16le},
             {"UTF-16BE", utf16be},
             {"windows-1251", QByteArray("<?xml version='1.0' encoding='windows-1251'?>") + os::toCp1251(text)}}) {
        ASSERT_GT(bytes.size(), 2 * 64 * 1024) << name;
        TXMLImportObjectTreeList l;
        TImportPacket header;
        EXPECT_EQ(readError(bytes, l, &header, [](const QVariant&, const QVariant&) { return true; }), QString())
            << name;
        EXPECT_EQ(header.CreatedBy, QStringLiteral("Ёж")) << name;
        ASSERT_EQ(l.Count(), 3000) << name;
        for (int i = 0; i < l.Count(); ++i)
            ASSERT_EQ(l.GetTree(i)->Params.at(0).Val, QStringLiteral("Ёлкин-%1 Щ").arg(i)) << name;
    }
    TXMLImportObjectTreeList l;
    EXPECT_EQ(readError(utf16le.left(utf16le.size() - 1), l),
              QStringLiteral("Файл XML \"/files/objects.xml\" в кодировке UTF-16 обрывается на половине символа."));
}

} // namespace
