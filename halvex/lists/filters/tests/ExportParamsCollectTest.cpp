// The ticked parameters of the object list export dialog's tree, collected
// into the own list and the child-type list.

#include "halvex/lists/filters/ExportParamsCollect.h"

#include "halvex/base/VelmorSysUtils.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// One tree row of a test case; a null parent is stored as a Null PARENT_ID.
struct Row
{
    const char* key;
    const char* parent;
    const char* caption;
    bool checked;
};

// The rows in the tree's own order; each collected record as
// "TYPE_ID/TYPE_CAPTION/PARAM_CAPTION/PARAM_ID" (own records without type).
void collect(std::initializer_list<Row> rows, QStringList& own, QStringList& childTypes)
{
    TAssociativeArrayList list;
    for (const Row& r : rows) {
        TAssociativeArray* a = list.Add();
        a->SetValue(QStringLiteral("PARAM_ID"), QString::fromUtf8(r.key));
        a->SetValue(QStringLiteral("PARENT_ID"), r.parent ? QVariant(QString::fromUtf8(r.parent)) : VarNull());
        a->SetValue(QStringLiteral("CAPTION"), QString::fromUtf8(r.caption));
        // All rows are loaded unticked; the wanted ticks are set after Load.
        a->SetValue(QStringLiteral("CHECKED"), 0);
    }
    CheckTreeModel tree({QStringLiteral("PARAM_ID"), QStringLiteral("PARENT_ID"), QStringLiteral("CAPTION"),
                         QStringLiteral("CHECKED")});
    tree.Load(list);
    int at = 0;
    // Ticks are written straight into the records, not through the model's setData, so a group and
    // its parts can hold any combination a case asks for. Rows are paired by position, so a case
    // must list them in the tree's order.
    for (const Row& r : rows)
        tree.Rows().GetItem(at++)->SetValue(QStringLiteral("CHECKED"), r.checked ? 1 : 0);
    TAssociativeArrayList ownList, childList;
    // The type caption comes from a simple rule here, 14 giving "Тип 14", so the expected texts
    // show which number was passed.
    CollectCheckedParams(
        tree, [](qint64 type) { return QStringLiteral("Тип %1").arg(type); }, ownList, childList);
    for (int i = 0; i < ownList.GetCount(); ++i)
        own << ownList.GetItem(i)->GetValue(QStringLiteral("PARAM_CAPTION")).toString() + u'/'
                   + VarKeyText(ownList.GetItem(i)->GetValue(QStringLiteral("PARAM_ID")));
    for (int i = 0; i < childList.GetCount(); ++i) {
        const TAssociativeArray& r = *childList.GetItem(i);
        childTypes << VarKeyText(r.GetValue(QStringLiteral("TYPE_ID"))) + u'/'
                          + r.GetValue(QStringLiteral("TYPE_CAPTION")).toString() + u'/'
                          + r.GetValue(QStringLiteral("PARAM_CAPTION")).toString() + u'/'
                          + VarKeyText(r.GetValue(QStringLiteral("PARAM_ID")));
    }
}

TEST(ExportParamsCollect, OwnPartsAndChildTypesInTreeOrder)
{
    // collect appends to these lists, so each test starts with its own empty ones.
    QStringList own, childTypes;
    // T1 is a plain group, TT7 a composite parameter with parts, TTT14 and TTT79 groups of child
    // types. The last key, 4294967296, is 2 to the power of 32 and would be lost in a 32-bit
    // integer.
    collect({{"T1", nullptr, "Общие", true},
             {"55", "T1", "Фамилия", true},
             {"56", "T1", "Имя", false},
             {"TT7", "T1", "Адрес", true},
             {"701", "TT7", "Город", true},
             {"702", "TT7", "Улица", false},
             {"TTT14", nullptr, "Сотрудники", true},
             {"59", "TTT14", "Фамилия", true},
             {"TTT79", nullptr, "Документы", false},
             {"441", "TTT79", "Вид документа", true},
             {"4294967296", nullptr, "Большой ключ", true}},
            own, childTypes);
    // Groups are never collected, ticked or not; a part carries its group's caption.
    EXPECT_EQ(own, (QStringList{"Фамилия/55", "Адрес - Город/701", "Большой ключ/4294967296"}));
    // The type number is the group's key after "TTT". 441 is collected although its group TTT79 is
    // unticked: only the parameter's own tick counts.
    EXPECT_EQ(childTypes, (QStringList{"14/Тип 14/Фамилия/59", "79/Тип 79/Вид документа/441"}));
}

TEST(ExportParamsCollect, ATypeGroupWithoutANumberIsAnError)
{
    QStringList own, childTypes;
    try {
        // After "TTT" only "x" remains, which is no number, and the ticked 59 below forces it to
        // be converted.
        collect({{"TTTx", nullptr, "Неизвестный тип", true}, {"59", "TTTx", "Фамилия", true}}, own, childTypes);
        ADD_FAILURE() << "the group's key was taken";
    } catch (const EConvertError& e) {
        // The message has to name the parameter, its group and the unusable rest of the key, so
        // that the user can find the entry.
        EXPECT_EQ(e.message(), QStringLiteral("Параметр \"Фамилия\" стоит в группе \"Неизвестный тип\", код типа "
                                              "объектов которой (\"x\") не является целым числом."));
    }
    // Unticked, the broken group costs nothing.
    EXPECT_NO_THROW(collect({{"TTTx", nullptr, "Неизвестный тип", true}, {"59", "TTTx", "Фамилия", false}}, own,
                            childTypes));
}

} // namespace
