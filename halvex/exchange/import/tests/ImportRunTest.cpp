// The import run over a fake port that keeps objects and values the way
// the database does and records every call: modes, keys, list values,
// decimal commas, skipped kinds and subtrees, and a failed store.

#include "halvex/exchange/import/ImportRun.h"
#include "platform/fb/Error.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

#include <QDate>

#include <map>
#include <tuple>

using namespace velmor;

namespace {

// Checks the whole import from a sheet or an object tree down to the single stored value, with no
// database behind it. Helpers build the input, a run is started on a fake port, and the tests
// compare the port's two logs, one of reads and creations, one of writes, with literal lists, so
// order counts as much as content. Creating and storing also change the port's own objects, which
// later reads return. Ids are handed out from 1000 up, which lets the expected lists name new
// objects in advance. Refusals are caught as exceptions and compared by their Russian wording.
constexpr qint64 kParent = 500;
constexpr qint64 kPupil = 10;

// One parameter of the fake type. The position in kColumns matters too: LoadObjects fills cell c
// of a row with the value of kColumns[c], in the same order LoadColumns reports them.
struct Column
{
    qint64 paramId;
    int kind;
    // Zero stands for no list and is handed out as a null LIST_ID.
    qint64 listId = 0;
};

// Surname, name, sex (list 30), mark, birthday, then kinds the run leaves alone.
const std::vector<Column> kColumns = {{55, 8},  {56, 8},  {80, 6, 30}, {91, 2},  {60, 4},
                                      {111, 11}, {112, 12}, {113, 13},   {118, 18}};

class FakePort : public IImportPort
{
public:
    struct Object
    {
        qint64 id;
        qint64 parent;
        qint64 type;
        std::map<qint64, QString> values; // by PARAM_ID
    };
    // Kept in the order of creation, which LoadObjects preserves, so "the first match" in a test
    // means the object added first.
    std::vector<Object> objects;
    QStringList calls;
    // StoreBlob appends here as well, so a blob's place among the values can be checked. The
    // length of this list also drives failAtStore and the blob ids.
    QStringList stored; // "OBJ_ID/PARAM_ID=VAL" or "...=#LISTVAL_ID"
    qint64 nextId = 1000;
    // Compared with the number of entries already in stored plus one: with 3, two entries go
    // through and the next StoreValue throws. A failed store adds no entry, so a further attempt
    // would throw again.
    int failAtStore = 0; // the store that fails (from 1); 0: none
    bool engineFailure = false; // it fails with the engine's own refusal, not a database exception

    void add(qint64 id, const std::map<qint64, QString>& values, qint64 parent = kParent)
    {
        objects.push_back({id, parent, kPupil, values});
    }

    // The call is logged before anything else, which lets a test count how often a run asks for
    // the columns of a type.
    void LoadColumns(const QVariant& typeId, TAssociativeArrayList& columns) override
    {
        calls << QStringLiteral("columns %1").arg(typeId.toLongLong());
        columns.Clear();
        for (const Column& c : kColumns) {
            TAssociativeArray& r = *columns.Add();
            r.SetValue(QStringLiteral("PARAM_ID"), c.paramId);
            r.SetValue(QStringLiteral("PARAM_TYPE"), c.kind);
            r.SetValue(QStringLiteral("LIST_ID"), c.listId ? QVariant(c.listId) : VarNull());
            r.SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("P%1").arg(c.paramId));
        }
    }
    // The grid's columns and a parameter that is none (120, a text).
    void LoadTypeParams(const QVariant& typeId, TAssociativeArrayList& params) override
    {
        // LoadColumns does the filling but logs a call of its own. That entry is the last one and
        // is removed, so the log shows one "params" line and no "columns" the run did not ask for.
        calls << QStringLiteral("params %1").arg(typeId.toLongLong());
        LoadColumns(typeId, params);
        calls.removeLast();
        // Added after LoadColumns, which clears the list first; in the other order this record
        // would be lost. It lets a test tell a parameter missing from the grid from one the type
        // does not have.
        TAssociativeArray& r = *params.Add();
        r.SetValue(QStringLiteral("PARAM_ID"), 120);
        r.SetValue(QStringLiteral("PARAM_TYPE"), 8);
        r.SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Прозвище"));
    }
    void StoreBlob(const QVariant& blobId, const QByteArray& content) override
    {
        stored << QStringLiteral("blob %1=%2").arg(blobId.toLongLong()).arg(QString::fromUtf8(content));
    }
    // Returns one row per object of the given parent and type, with one cell per column.
    // columnCount must not exceed the size of kColumns, as it indexes that list directly.
    void LoadObjects(const QVariant& parentId, const QVariant& typeId, int columnCount,
                     TAssociativeArrayListList& out) override
    {
        calls << QStringLiteral("objects %1").arg(parentId.toLongLong());
        out.Clear();
        for (const Object& o : objects) {
            if (o.parent != parentId.toLongLong() || o.type != typeId.toLongLong())
                continue;
            TAssociativeArrayList& row = *out.AddList();
            for (int c = 0; c < columnCount; ++c) {
                TAssociativeArray& cell = *row.Add();
                // OBJ_ID is repeated in each cell of the row, so the object can be told from
                // whichever cell is looked at.
                cell.SetValue(QStringLiteral("OBJ_ID"), o.id);
                const auto it = o.values.find(kColumns[size_t(c)].paramId);
                // A value the object does not have comes back as null, not as an empty text.
                cell.SetValue(QStringLiteral("VAL"), it == o.values.end() ? VarNull() : QVariant(it->second));
            }
        }
    }
    void LoadListValues(const QVariant& listId, bool forEdit, TAssociativeArrayList& values) override
    {
        // The flag is written to the log because the tests expect a sheet to ask with "edit" and a
        // file with "plain".
        calls << QStringLiteral("list %1 %2").arg(listId.toLongLong()).arg(forEdit ? "edit" : "plain");
        values.Clear();
        if (listId.toLongLong() != 30)
            return;
        // The second text has spaces around it on purpose, so a comparison has to cope with
        // untrimmed list values as well as untrimmed cells.
        for (const auto& [id, text] : std::vector<std::pair<qint64, QString>>{{301, "Grade A"}, {302, " Женский "}}) {
            TAssociativeArray& r = *values.Add();
            r.SetValue(QStringLiteral("LISTVAL_ID"), id);
            r.SetValue(QStringLiteral("VAL"), text);
        }
    }
    QVariant CreateObject(const QVariant& parentId, const QVariant& typeId) override
    {
        // Only the parent is logged; the new id shows up in the stored entries that follow.
        calls << QStringLiteral("create %1").arg(parentId.toLongLong());
        // The object joins the others at once, without values, so a later LoadObjects for this
        // parent would return it.
        objects.push_back({nextId, parentId.toLongLong(), typeId.toLongLong(), {}});
        return nextId++;
    }
    // Plays the database's side of a write: it may refuse, hands back a blob id, logs the value
    // and keeps it in the object. The refusal comes first, so a failed store leaves neither a log
    // entry nor a changed object.
    void StoreValue(TAssociativeArray& record) override
    {
        if (int(stored.size()) + 1 == failAtStore && engineFailure)
            throw fb::Error(fb::Error::Kind::Other,
                            QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                           "string right truncation"),
                            -802, {335544321, 335544914});
        // The text has the shape of a server exception: number, name, the message itself, then the
        // trace. The test for failed stores expects just "refused" of it to reach the user.
        if (int(stored.size()) + 1 == failAtStore)
            throw os::Exception(QStringLiteral("exception 5\nFX_REFUSED\nrefused\nAt procedure 'VAL_ADD' line: 7, col: 3"));
        const int kind = record.GetValue(QStringLiteral("PARAM_TYPE")).toInt();
        // The id goes into the caller's own record, which is how the run learns where to send the
        // content. It is taken before this value is logged: with one entry already stored the blob
        // gets 9001.
        if (kind == 11 || kind == 12)
            record.SetValue(QStringLiteral("BLOB_ID"), 9000 + stored.size());
        const qint64 obj = record.GetValue(QStringLiteral("OBJ_ID")).toLongLong();
        const qint64 param = record.GetValue(QStringLiteral("PARAM_ID")).toLongLong();
        const bool list = record.GetValue(QStringLiteral("PARAM_TYPE")).toInt() == 6;
        // A list value is logged by its id, so "1000/80=#301" proves the text was resolved to a
        // value of the list and not merely passed on.
        QString val = list ? u'#' + record.GetValue(QStringLiteral("LISTVAL_ID")).toString()
                           : record.GetValue(QStringLiteral("VAL")).toString();
        // An address is logged from its parts and not from its text, so the entry shows that the
        // parts reached the record.
        if (kind == 18)
            val = record.GetValue(QStringLiteral("STREET")).toString() + u'/' + record.GetValue(QStringLiteral("HOUSE")).toString();
        stored << QStringLiteral("%1/%2=%3").arg(obj).arg(param).arg(val);
        // Keeps VAL in the object, also for a list value, whose log entry shows the id instead. An
        // unknown OBJ_ID changes no object but is still logged.
        for (Object& o : objects)
            if (o.id == obj)
                o.values[param] = record.GetValue(QStringLiteral("VAL")).toString();
    }
};

struct Sheet
{
    // 0 adds, 1 updates, 2 updates and adds what was not found, as the cases below show.
    int mode;
    std::vector<TImportMatch> matches;
    std::vector<QVariantList> rows;
};

// Runs one sheet under kParent with a run object of its own, so nothing but the port carries over
// between two calls. Rows may be shorter than the matched columns: a cell past the end reads as
// null.
void runSheet(FakePort& port, const Sheet& s)
{
    TImportRun run(port, TFormatSettings());
    run.RunSheet(s.mode, kParent, kPupil, s.matches, int(s.rows.size()), [&](int r, int c) {
        return c < s.rows[size_t(r)].size() ? s.rows[size_t(r)][c] : VarNull();
    });
}

TImportMatch m(qint64 paramId, int column, bool key = false)
{
    return {paramId, column, key};
}

// An object of the file with (PARAM_ID, VAL, key) records.
TXMLImportObjectTree* xmlObject(TXMLImportObjectTreeList& list,
                                const std::vector<std::tuple<qint64, QString, bool>>& params, bool load = true)
{
    TXMLImportObjectTree* t = list.AddTree(kPupil, QStringLiteral("Учащийся"));
    // An object marked false still gets its parameters and can be given children, which is what
    // the skipping case needs.
    t->Load = load;
    for (const auto& [id, val, key] : params) {
        TXMLImportParam p;
        p.ParamId = id;
        p.Val = val;
        // A parameter in a file names its list itself, so the helper sets the same list 30 that
        // kColumns gives parameter 80.
        if (id == 80)
            p.ListId = 30;
        p.UseAsKey = key;
        t->Params.push_back(p);
    }
    // Returned so that a test can go on to add Children, Extra parts or a Name.
    return t;
}

// Table of small imports, each on a fresh port: arrange puts objects in, act runs the import, then
// the writes and the number of created objects are compared.
TEST(ImportRun, WritesWhatTheModesKeysAndKindsAllow)
{
    struct Case
    {
        const char* name;
        std::function<void(FakePort&)> arrange;
        std::function<void(FakePort&)> act;
        QStringList stored;
        int creates;
    };
    const std::vector<Case> cases = {
        {"the add mode makes an object per row, repeats included",
         [](FakePort& p) { p.add(1, {{55, "Орлова"}}); },
         [](FakePort& p) {
             // Column 0 is marked as key and object 1 already matches it, yet both rows become new
             // objects: keys have no say in mode 0.
             runSheet(p, {0, {m(55, 0, true), m(56, 1)}, {{"Орлова", "Анна"}, {"Орлова", "Анна"}}});
         },
         {"1000/55=Орлова", "1000/56=Анна", "1001/55=Орлова", "1001/56=Анна"}, 2},
        {"the update mode skips an empty key and a stranger, and takes the first match",
         [](FakePort& p) {
             p.add(1, {{55, "Орлова"}});
             p.add(2, {{55, "Орлова"}});
             p.add(3, {{55, "Седов"}});
         },
         [](FakePort& p) {
             // The third key matches objects 1 and 2 and the earlier one is taken. The leading
             // space is ignored for the search but kept in what is written, hence "1/55= Орлова";
             // the key value itself is stored again too.
             runSheet(p, {1, {m(55, 0, true), m(56, 1)}, {{"", "Икс"}, {"Нет", "Игрек"}, {" Орлова", "Зоя"}}});
         },
         {"1/55= Орлова", "1/56=Зоя"}, 0},
        {"update and add over one key twice in a sheet: the second row updates what the first made",
         [](FakePort&) {},
         [](FakePort& p) {
             // The first row creates 1000, the second finds it though it was not there when the
             // run began, and the third creates 1001. Without that, a name repeated in the sheet
             // would give two objects.
             runSheet(p, {2, {m(55, 0, true), m(56, 1)}, {{"Новиков", "Ян"}, {"Новиков", "Лев"}, {"Ли", "Ия"}}});
         },
         {"1000/55=Новиков", "1000/56=Ян", "1000/55=Новиков", "1000/56=Лев", "1001/55=Ли", "1001/56=Ия"}, 2},
        {"update and add in a file finds the object it made itself",
         [](FakePort&) {},
         [](FakePort& p) {
             // Same rule for a file: the second object finds 1000, so there is one creation for
             // two objects.
             TXMLImportObjectTreeList l;
             xmlObject(l, {{55, "Новиков", true}, {56, "Ян", false}});
             xmlObject(l, {{55, "Новиков", true}, {56, "Лев", false}});
             TImportRun(p, TFormatSettings()).RunXml(2, kParent, l);
         },
         {"1000/55=Новиков", "1000/56=Ян", "1000/55=Новиков", "1000/56=Лев"}, 1},
        {"a file finds an object by the values earlier objects stored",
         [](FakePort& p) {
             p.add(1, {{55, "Орлова"}, {56, "Анна"}});
             p.add(2, {{55, "Петрова"}});
         },
         [](FakePort& p) {
             // The search follows values as they change. The first object finds 1 by "Анна" and
             // renames it to "Петрова". The third then matches both 1 and 2 and takes 1, setting
             // "Зоя". So the fourth finds no "Анна" any more and, in mode 1, writes nothing.
             TXMLImportObjectTreeList l;
             xmlObject(l, {{56, "Анна", true}, {55, "Петрова", false}});
             xmlObject(l, {{55, "петрова", false}, {56, "Ия", false}}); // no key: nothing found
             xmlObject(l, {{55, "Петрова", true}, {56, "Зоя", false}});
             xmlObject(l, {{56, "Анна", true}, {55, "Седова", false}});
             TImportRun(p, TFormatSettings()).RunXml(1, kParent, l);
         },
         {"1/56=Анна", "1/55=Петрова", "1/55=Петрова", "1/56=Зоя"}, 0},
        {"list texts in other Latin case are found, unknown ones skip only themselves",
         [](FakePort&) {},
         [](FakePort& p) {
             // "grade a " finds 301 despite case and the trailing space. "женский" does not find
             // "Женский", since Cyrillic case counts. Rows with no list value found still make
             // their object and store parameter 56.
             runSheet(p, {0, {m(80, 0), m(56, 1)}, {{"grade a ", "Ян"}, {"Unknown", "Лев"}, {"женский", "Ия"}}});
         },
         {"1000/80=#301", "1000/56=Ян", "1001/56=Лев", "1002/56=Ия"}, 3},
        {"a decimal comma becomes a point in a sheet and a file",
         [](FakePort&) {},
         [](FakePort& p) {
             // Both runs share one port, so the object from the file gets 1001 after the sheet's
             // 1000.
             runSheet(p, {0, {m(91, 0)}, {{"3,5"}}});
             TXMLImportObjectTreeList l;
             xmlObject(l, {{91, "4,25", false}, {80, "GRADE A", false}});
             TImportRun(p, TFormatSettings()).RunXml(0, kParent, l);
         },
         {"1000/91=3.5", "1001/91=4.25", "1001/80=#301"}, 2},
        {"a stored number and date match typed cells",
         [](FakePort& p) {
             p.add(1, {{91, "5"}, {60, "12.03.2010"}});
             p.add(2, {{91, "5"}, {60, "13.03.2010"}});
         },
         [](FakePort& p) {
             // Both keys have to match: the number 5.0 fits objects 1 and 2, and the date leaves
             // only 2. The cells are stored in text form, "5" and "13.03.2010", not as 5.0 or an
             // ISO date.
             runSheet(p, {1, {m(91, 0, true), m(60, 1, true), m(56, 2)}, {{5.0, QDate(2010, 3, 13), "Ия"}}});
         },
         {"2/91=5", "2/60=13.03.2010", "2/56=Ия"}, 0},
        {"an object without its load mark is skipped with its subtree",
         [](FakePort&) {},
         [](FakePort& p) {
             TXMLImportObjectTreeList l;
             // The child below carries its own load mark and is still left out, because its parent
             // is. The child of the loaded object is created after it and gets 1001.
             TXMLImportObjectTree* skipped = xmlObject(l, {{55, "Орлова", false}}, false);
             xmlObject(skipped->Children, {{55, "Дочь", false}});
             TXMLImportObjectTree* loaded = xmlObject(l, {{55, "Седов", false}});
             xmlObject(loaded->Children, {{55, "Сын", false}});
             TImportRun(p, TFormatSettings()).RunXml(0, kParent, l);
         },
         {"1000/55=Седов", "1001/55=Сын"}, 2},
        {"a sheet's files, pictures, links and addresses are left out, a parameter off the grid is stored",
         [](FakePort&) {},
         [](FakePort& p) {
             // Kinds 11, 12, 13 and 18 write nothing from a sheet, while the other cells of the
             // same row are stored. Parameter 120 is absent from LoadColumns and known through
             // LoadTypeParams alone.
             runSheet(p, {0, {m(111, 0), m(112, 1), m(113, 2), m(118, 3), m(56, 4), m(120, 5)},
                          {{"a.doc", "b.png", "7", "ул.", "Ия", "Рыжий"}}});
         },
         {"1000/56=Ия", "1000/120=Рыжий"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port;
        c.arrange(port);
        c.act(port);
        // Compares order as well as content, so a change in the sequence of writes fails here even
        // if the end state is the same.
        EXPECT_EQ(port.stored, c.stored);
        EXPECT_EQ(port.calls.filter(QStringLiteral("create")).size(), c.creates);
    }
}

// A file carries a file's content and an address's parts: both are stored;
// an object link, an unknown parameter and a list text that is no value of
// the list are counted, by parameter, in the words shown after the run.
TEST(ImportRun, AFileStoresContentsAndAddressesAndListsWhatItLeftOut)
{
    FakePort port;
    TXMLImportObjectTreeList l;
    TXMLImportObjectTree* t = xmlObject(l, {{56, "Ян", false}, {111, "a.doc", false}, {118, "г. Орёл, ул. Ленина, 5", false},
                                            {113, "Школа № 5", false}, {999, "что-то", false}, {120, "Рыжий", false},
                                            {80, "Неизвестно", false}, {118, "без частей", false}});
    // Params keeps the order of the list above, so the indexes 1, 2 and 4 are parameters 111, the
    // first 118, and 999. The second 118 gets no parts and is therefore counted as left out.
    t->Params[1].Extra.insert(QStringLiteral("BLOB_CONTENT"), QByteArray("content"));
    t->Params[2].Extra.insert(QStringLiteral("STREET"), QStringLiteral("Ленина"));
    t->Params[2].Extra.insert(QStringLiteral("HOUSE"), QStringLiteral("5"));
    // The type has no parameter 999 and so no caption for it; the name from the file is what the
    // list of skipped values shows.
    t->Params[4].Name = QStringLiteral("Старый параметр");
    xmlObject(l, {{113, "Школа № 7", false}});
    TImportRun run(port, TFormatSettings());
    run.RunXml(0, kParent, l);
    // The content follows directly after its value, under the id that storing the value put into
    // the record.
    EXPECT_EQ(port.stored, (QStringList{"1000/56=Ян", "1000/111=a.doc", "blob 9001=content", "1000/118=Ленина/5",
                                        "1000/120=Рыжий"}));
    // Two links, one from each object, are counted together. The entries stand in the order in
    // which the parameters were first met, and 2 + 1 + 1 + 1 gives the 5 values of the text below.
    EXPECT_EQ(run.Skipped(), (std::vector<std::pair<QString, int>>{
                                 {"P113", 2}, {"Старый параметр", 1}, {"P80", 1}, {"P118", 1}}));
    EXPECT_EQ(run.SkippedText(),
              QStringLiteral("не загружено: 5 значений — параметры «P113» (2), «Старый параметр» (1), «P80» (1), "
                             "«P118» (1): их значения база данных не принимает или в ней нет такого параметра либо "
                             "значения списка."));
    // A run that left nothing out has an empty text, so there is nothing to show.
    TImportRun none(port, TFormatSettings());
    EXPECT_EQ(none.SkippedText(), QString());
}

TEST(ImportRun, TheAddModeReadsNoObjectsAndColumnsOncePerType)
{
    FakePort port;
    runSheet(port, {0, {m(80, 0)}, {{"Grade A"}, {"grade a"}, {"Женский"}}});
    // The list is read when the first value needs it, after the object is created, and not again
    // for the next two rows.
    EXPECT_EQ(port.calls, (QStringList{"columns 10", "create 500", "list 30 edit", "create 500", "create 500"}));

    FakePort xml;
    TXMLImportObjectTreeList l;
    xmlObject(l, {{55, "Орлова", true}});
    xmlObject(l, {{80, "Grade A", false}});
    TImportRun(xml, TFormatSettings()).RunXml(0, kParent, l);
    EXPECT_EQ(xml.calls, (QStringList{"columns 10", "create 500", "create 500", "list 30 plain"}));

    // The update modes read the objects of a parent once a run.
    FakePort update;
    // Neither key exists, so nothing is created, and the second row makes no second read of the
    // objects.
    runSheet(update, {1, {m(55, 0, true)}, {{"А"}, {"Б"}}});
    EXPECT_EQ(update.calls, (QStringList{"columns 10", "objects 500"}));
    FakePort update2;
    // The child is looked for under its new parent, so "objects 1000" appears once that parent
    // exists. It has the same type, so the columns are not read again. The second object has no
    // key, finds nothing and is created.
    xmlObject(l.GetTree(0)->Children, {{55, "Дочь", true}});
    TImportRun(update2, TFormatSettings()).RunXml(2, kParent, l);
    EXPECT_EQ(update2.calls, (QStringList{"columns 10", "objects 500", "create 500", "objects 1000", "create 1000",
                                          "create 500", "list 30 plain"}));
}

// An empty row makes no object and is counted; a row the database would not
// take is refused before anything of it is written, named as the check page
// numbers it and by its pupil, with the reason.
TEST(ImportRun, EmptyRowsAreCountedAndUnstorableRowsRefusedByTheirPupil)
{
    FakePort port;
    TImportRun run(port, TFormatSettings());
    // The second row holds nulls and a blank text, the fourth no cells at all; both count as
    // empty. value(c) gives an invalid QVariant past the end of a row.
    const std::vector<QVariantList> rows = {
        {"Орлова", "Анна", "01.09.2012"}, {VarNull(), " ", VarNull()}, {"Седов", "Олег", "02.03.2011"}, {}};
    run.RunSheet(0, kParent, kPupil, {m(55, 0), m(56, 1), m(60, 2)}, int(rows.size()),
                 [&](int r, int c) { return rows[size_t(r)].value(c); });
    EXPECT_EQ(port.calls.filter(QStringLiteral("create")).size(), 2);
    EXPECT_EQ(run.EmptyRows(), 2);
    EXPECT_EQ(run.EmptyRowsText(),
              QStringLiteral("пустых строк пропущено: 2 (в них нет значения ни в одном сопоставленном столбце)."));

    struct Case
    {
        QVariantList row;
        QString message;
    };
    // Both rows come second in the sheet, so the message says 2: rows are counted from 1. The
    // overlong name is one character past the limit, 4001 against 4000, and is cut to 60
    // characters and an ellipsis where the message names the pupil.
    const std::vector<Case> cases = {
        {{"Седов", "Олег", "31.02.2011"},
         QStringLiteral("Строка 2 (Седов Олег): \"31.02.2011\" не является датой для поля \"P60\": такого дня нет, в "
                        "феврале 2011 года 28 дней. Введите дату в виде ДД.ММ.ГГГГ.")},
        {{QString(kImportMaxValueLength + 1, u'ё'), "Олег"},
         QStringLiteral("Строка 2 (%1 Олег): значение параметра «P55» длиннее 4000 знаков (в нём 4001), такое база "
                        "данных не хранит. Сократите его на странице проверки данных.")
             .arg(QString(60, u'ё') + u'…')},
    };
    for (const Case& c : cases) {
        FakePort refused;
        const std::vector<QVariantList> data = {{"Орлова", "Анна"}, c.row};
        try {
            TImportRun(refused, TFormatSettings())
                .RunSheet(0, kParent, kPupil, {m(55, 0), m(56, 1), m(60, 2)}, 2,
                          [&](int r, int col) { return data[size_t(r)].value(col); });
            // Reached only if no exception came; without it a run that accepts the bad row would
            // pass the message check unnoticed.
            ADD_FAILURE() << "no refusal";
        } catch (const EImportRunError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // One creation, for the first row: the refusal precedes even the creation of the second
        // object, so no empty object is left behind.
        EXPECT_EQ(refused.calls.filter(QStringLiteral("create")).size(), 1);
        EXPECT_EQ(refused.stored, (QStringList{"1000/55=Орлова", "1000/56=Анна"}));
    }
}

TEST(ImportRun, AFailedStoreEndsTheRun)
{
    FakePort port;
    // The first row takes two stores, so the third is parameter 55 of the second row.
    port.failAtStore = 3;
    try {
        runSheet(port, {0, {m(55, 0), m(56, 1)}, {{"Орлова", "Анна"}, {"Седов", "Олег"}, {"Ли", "Ян"}}});
        ADD_FAILURE() << "no failure";
    } catch (const EImportRunError& e) {
        // The row and the parameter in words, the server's reason without
        // the engine's number and name of the exception and its trace.
        EXPECT_EQ(e.message(), QStringLiteral("Строка 2 (Седов Олег): не удалось сохранить значение «Седов» параметра «P55».\n"
                                              "Ответ сервера: refused"));
    }
    // What was written before the failure stays in the port. The second row's object was already
    // created when its store failed, hence two creations, and the third row is not reached.
    EXPECT_EQ(port.stored, (QStringList{"1000/55=Орлова", "1000/56=Анна"}));
    EXPECT_EQ(port.calls.filter(QStringLiteral("create")).size(), 2);

    // The engine's own refusal is said in words, its English nowhere.
    FakePort engine;
    // Same failing store, but thrown as fb::Error with the engine's codes, for which the message
    // gives a Russian explanation in place of the engine's text.
    engine.failAtStore = 3;
    engine.engineFailure = true;
    try {
        runSheet(engine, {0, {m(55, 0), m(56, 1)}, {{"Орлова", "Анна"}, {"Седов", "Олег"}}});
        ADD_FAILURE() << "no failure";
    } catch (const EImportRunError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Строка 2 (Седов Олег): не удалось сохранить значение «Седов» параметра «P55».\n"
                                              "Ответ сервера: Текст слишком длинный для поля базы данных. Сократите текст."));
    }

    FakePort xml;
    xml.failAtStore = 2;
    TXMLImportObjectTreeList l;
    xmlObject(l, {{55, "Орлова", false}});
    // A value that turns the text after it around is quoted by its codes.
    xmlObject(l, {{55, QStringLiteral("Седов\u202Eвокин"), false}, {60, "45.45.2013", false}});
    // The first object takes one store, so the second object's surname fails. It is stored before
    // the impossible date in parameter 60, so the message is about parameter 55.
    try {
        TImportRun(xml, TFormatSettings()).RunXml(0, kParent, l);
        ADD_FAILURE() << "no failure";
    } catch (const EImportRunError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Объект «Учащийся» № 2 в файле («СедовU+202Eвокин»): не "
                                                          "удалось сохранить значение «СедовU+202Eвокин» параметра «P55».")))
            << e.message().toStdString();
        // The override character itself must not survive anywhere in the message, not just in the
        // part compared above.
        EXPECT_FALSE(e.message().contains(QChar(0x202E)));
    }
}

// Two ways of comparing keys are held to the same answers: the pairwise test and the equality of
// the two key forms. If they drifted apart, a lookup by form would find other objects than a
// direct comparison.
TEST(ImportRun, KeysCompareAsTextsNumbersOrDates)
{
    const TFormatSettings fs;
    struct Case
    {
        QVariant stored, cell;
        bool equal;
    };
    // Numbers compare by value with comma or point, dates by day, and texts with outer spaces
    // dropped and inner runs joined, but with case kept. "5 кл." is not a number and stays a text.
    // Null equals an empty text but not "0".
    for (const Case& c : std::vector<Case>{{"5", 5.0, true},
                                           {"5,0", "5", true},
                                           {"2.50", 2.5, true},
                                           {"12.03.2010", QDate(2010, 3, 12), true},
                                           {"12.03.2010", QDate(2010, 3, 13), false},
                                           {"  Орлова  Анна ", "Орлова Анна", true},
                                           {"Орлова", "орлова", false},
                                           {"5", "5 кл.", false},
                                           {VarNull(), "", true},
                                           {VarNull(), "0", false}}) {
        SCOPED_TRACE(c.stored.toString().toStdString() + " / " + c.cell.toString().toStdString());
        EXPECT_EQ(ImportKeysEqual(c.stored, c.cell, fs), c.equal);
        EXPECT_EQ(ImportKeyForm(c.stored, fs) == ImportKeyForm(c.cell, fs), c.equal);
    }
    // The text form uses a point for numbers and day.month.year for dates; null stays null and
    // does not turn into an empty text.
    EXPECT_EQ(ImportCellText(3.5, fs).toString(), QStringLiteral("3.5"));
    EXPECT_EQ(ImportCellText(QDate(2010, 3, 12), fs).toString(), QStringLiteral("12.03.2010"));
    EXPECT_TRUE(VarIsNull(ImportCellText(VarNull(), fs)));
}

} // namespace
