// The school-management fixture's contract: every stand-in answers each call
// form and argument count its callers use, gives the columns they read by
// name, and logs the call once under the callers' argument names.

#include "SqlNull.h"
#include "platform/fb/Fb.h"
#include "testsupport/SchoolFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

using namespace fb;
using namespace testsupport::school;

namespace {

// Runs a table of stored procedures against the school database and checks the answers and the
// call log. Each row of this type describes one procedure; contracts() builds the rows, call()
// turns a row and an argument count into SQL, and firstArgs() supplies the matching values. The
// test walks rows, counts and call forms in nested loops. Each form runs in its own rolled-back
// transaction, with the log cleared before it and read after it, so no form sees another's edits.
// Column names are checked separately, on a statement that is only prepared.
struct Contract
{
    // Used both to build the SQL and to match the logged name, so it must be spelled exactly as
    // the log spells it.
    const char* proc;
    // False limits the row to the EXECUTE PROCEDURE form. True adds four SELECT forms and, when
    // columns are listed, the column check.
    bool selectable;
    // No count may exceed the size of args, because firstArgs() indexes that list up to the count.
    // OBJECT_GRID_VALS has {3, 4, 5} with five values, so it runs with the first three, then four,
    // then all five.
    std::vector<int> argCounts; // every count some caller passes
    // The log must hold all of these names in this order even for a call that passes fewer
    // arguments, so a short call still has to report the inputs it left out.
    QStringList argNames;       // the callers' names, all inputs in order
    // Pairs with argNames by position; the test stops if the two sizes differ. Shorter calls take
    // a prefix of this list, so optional inputs have to come last.
    QList<Value> args;          // values for the largest count
    // A required subset: extra output columns and a different order pass. An empty list skips the
    // column check, as for OBJECT_DEL, which is selectable but has no column read by name.
    QStringList columns;        // read by name (selectable only)
};

using sqltests::N;
// Passed as WEEK_START_DATE. The log check compares values for nulls, texts and integers only, so
// for this one it confirms just the input's name.
const QDateTime kWhen(QDate(2024, 9, 2), QTime(8, 30));
constexpr qint64 kUnknownFilter = 1; // no such filter, field set or search: the calls still run

// The node row shared by OBJECTS_LIST and the four procedures that add, copy, move or link an
// object. Those four also return TAB_ID, which withTab() appends.
const QStringList kNodeColumns{"OBJ_ID", "TYPE_ID", "PARENT_ID", "PARENT_TYPE_ID", "LINK_ID", "CAPTION", "TAG",
                               "HAS_CHILD", "TOTAL_HAS_CHILD", "COLOR", "TYPE_ORDER", "SORT_ORDER"};
// Serves both as input names, in ADR_ADD and FILTERVAL_ADD, and as output columns. As inputs the
// order counts: the ten names must line up with the ten values of address(), so SETTLEMENT meets
// the null and POST_INDEX meets "143000".
const QStringList kAddressNames{"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET", "HOUSE", "LITER", "CORP", "FLAT",
                                "POST_INDEX"};
// Besides listing the columns, this value marks a row as a verifier: the test compares a row's
// columns with it to choose the ORDER BY. A different row given exactly these columns would get
// the verifier ordering too.
const QStringList kVerifierColumns{"NAME_TASK", "PARAMS_NAME", "ERROR", "OBJECT_ID", "LINK_ID"};

// Takes the list by value, so appending changes the copy and leaves the shared kNodeColumns as it
// was.
QStringList withTab(QStringList columns)
{
    columns << "TAB_ID";
    return columns;
}

// One value for each entry of kAddressNames, in the same order. ADR_ADD places them between its
// two leading and two trailing inputs (2 + 10 + 2 = 14), and FILTERVAL_ADD puts them after its
// first four (4 + 10 = 14).
QList<Value> address()
{
    // The fourth value is null on purpose of coverage: it makes the address calls pass a null in
    // the middle of the list, and the log must then show a null for SETTLEMENT.
    return {"Московская обл.", "Одинцовский р-н", "Одинцово г.", N, "Ленина ул.", "5", "А", "2", "17", "143000"};
}

// Builds the table on each call and returns it by value. Because it runs inside the test, the
// namespace-level lists and dates it copies from are already constructed.
std::vector<Contract> contracts()
{
    // Each entry fills Contract by position: name, selectable, counts, input names, values,
    // columns. VAL_GET, for example, has counts {2, 3} and is selectable, so it yields "VAL_GET(?,
    // ?)" and "VAL_GET(?, ?, ?)", each run in five forms, ten logged calls in total. A new field
    // in the middle of the struct would shift the entries after it.
    std::vector<Contract> c = {
        // synchronisation
        {"OBJECT_ROOT_OBJECT", true, {1}, {"KIND"}, {2}, {"OBJ_ID"}},
        {"JX_CLASS_GET", true, {0}, {}, {}, {"FORMSTEP", "FORMNUM", "FORMINDEX", "KEYFIELD"}},
        {"JX_SCHOLAR_GET", true, {0}, {},  {},
         {"FIRSTNAME", "NAME", "LASTNAME", "S_SEX", "S_BIRTHDAY", "KEYFIELD", "KEYFIELDFULL"}},
        // host services, levels, reports, bars
        {"TYPES_LIST", true, {1}, {"LANG_CODE"}, {"ru"}, {"TYPE_ID", "TYPE_CAPTION"}},
        {"LEVEL_TYPES_LIST", true, {2}, {"LEVEL_ID", "USER_ID"}, {kBrowserLevel, 2},
         {"TYPE_ID", "PARENT_TYPE_ID", "TYPE_CAPTION", "TAG", "EDIT_TYPE", "IS_ADD", "IS_INTERNAL_ADD", "IS_SELECT",
          "IS_CUT", "IS_COPY", "IS_LINK", "IS_HIDDEN", "TAB_ID", "BAR_ID", "COLOR", "RUN_SQL", "DATE_INS"}},
        {"REPORTS_LEVEL_LIST", true, {2}, {"USER_ID", "LEVEL_ID"}, {2, kBrowserLevel},
         {"REPORT_ID", "REPORT_CAPTION", "TAG", "TEMPL_ID", "TYPE_ID"}},
        {"TEMPLATE_GET", true, {2}, {"TEMPL_ID", "LANG_CODE"}, {1, "ru"}, {"TEMPL_NAME", "TEMPL_EXT", "TEMPL_BODY"}},
        {"RPARAMS_LIST", true, {2}, {"REPORT_ID", "LANG_CODE"}, {1, "ru"},
         {"RPARAM", "PARAM_TYPE", "SQL_TEXT", "LIST_ID", "RPARAM_CAPTION", "IS_DEL"}},
        {"QUERYS_LIST", true, {2}, {"REPORT_ID", "LANG_CODE"}, {1, "ru"},
         {"IS_DEL", "QUERY_NUM", "QUERY_TYPE", "SQL_TEXT", "WARNING_CAPTION"}},
        {"LEVEL_BARS_LIST", true, {3}, {"LEVEL_ID", "LANG_CODE", "USER_ID"}, {kBrowserLevel, "ru", 2},
         {"BAR_ID", "BUTTON_CAPTION", "ICON_ID", "TAG", "DO_FUNC"}},
        {"IS_NATIVE_ID", true, {1}, {"ID"}, {kSchool}, {"IS_NATIVE"}},
        // object model: reading
        {"OBJECTS_LIST", true, {3}, {"ROOT_ID", "LEVEL_ID", "USER_ID"}, {kSchool, kBrowserLevel, 3}, kNodeColumns},
        {"OBJECT_TABS_LIST", true, {3}, {"TYPE_ID", "LEVEL_ID", "USER_ID"}, {10, kBrowserLevel, 2},
         {"TAB_ID", "TAB_CAPTION", "TAB_NUM"}},
        {"OBJECT_CAPTION_GET", true, {1, 2}, {"OBJ_ID", "LEVEL_ID"}, {kPupil1, kBrowserLevel}, {"CAPTION", "COLOR"}},
        {"OBJECT_PARAMS_LIST", true, {3, 5}, {"USER_ID", "OBJ_ID", "LEVEL_ID", "TAB_ID", "TYPE_ID"},
         {2, kPupil1, kBrowserLevel, 3, N},
         QStringList{"PARAM_ID", "PARAM_CAPTION", "PARAM_TYPE", "VAL", "SIZE_CAPTION", "EDIT_TYPE", "LIST_EDIT_TYPE",
                     "LIST_ID", "LISTVAL_ID", "EDIT_MASK", "COLOR", "BKG_COLOR", "IS_DEL", "IS_REQUIRED", "IS_EXISTS",
                     "BLOB_ID", "DO_FUNC", "DO_CHECK", "DO_CHECK_EVENT", "TAG", "COST", "RUN_SQL", "IS_TREEVIEW",
                     "REFRESH_FLAG"} + kAddressNames},
        {"LPARAMS_LIST", true, {4}, {"LEVEL_ID", "TYPE_ID", "LANG_CODE", "USER_ID"}, {kBrowserLevel, 10, "ru", 2},
         {"PARAM_ID", "PARAM_CAPTION", "PARAM_TYPE", "EDIT_TYPE", "TAB_ID", "IS_TREEVIEW"}},
        {"OBJECT_GRIDS_LIST", true, {4}, {"USER_ID", "TYPE_ID", "LEVEL_ID", "TAB_ID"}, {2, 10, kBrowserLevel, 4},
         {"TYPE_ID", "TYPE_CAPTION", "SORT_ORDER", "IS_SELECT", "IS_TAB_VERTICAL_ALIGNMENT", "EDIT_TYPE", "IS_ADD",
          "RUN_SQL"}},
        {"OBJECT_GRID_PARAMS", true, {4, 5}, {"USER_ID", "TYPE_ID", "LEVEL_ID", "IS_SELECT", "IS_WRITABLE"},
         {2, 79, kBrowserLevel, 0, 1},
         {"PARAM_ID", "PARAM_TYPE", "PARAM_CAPTION", "SIZE_CAPTION", "EDIT_TYPE", "IS_REQUIRED", "COLOR", "BKG_COLOR",
          "IS_DEL", "LIST_ID", "LIST_EDIT_TYPE"}},
        {"OBJECT_GRID_VALS", true, {3, 4, 5}, {"OBJ_ID", "TYPE_ID", "LEVEL_ID", "IS_SELECT", "IS_WRITABLE"},
         {kPupil1, 79, kBrowserLevel, 0, 1},
         QStringList{"OBJ_ID", "PARAM_ID", "VAL", "PARAM_TYPE", "LIST_ID", "LISTVAL_ID", "IS_EXISTS", "BLOB_ID",
                     "SORT_ORDER", "EDIT_TYPE", "LIST_EDIT_TYPE"} + kAddressNames},
        {"VAL_GET", true, {2, 3}, {"OBJ_ID", "PARAM_ID", "IS_DEL"}, {kSchool, 2, 0}, {"V", "I"}},
        {"PARAM_GET", true, {1}, {"PARAM_ID"}, {55}, {"PARAM_TYPE"}},
        {"BUILD_REP_PARENT_VAL", true, {3}, {"TYPE_ID", "OBJ_ID", "PARAM_ID"}, {6, kLot, 89}, {"V", "I"}},
        {"OBJECT_PARAM_USER_GET", true, {2}, {"OBJ_ID", "PARAM_ID"}, {kPupil1, 55}, {"FIO"}},
        {"OBJECT_TAB_GET", true, {1}, {"LINK_ID"}, {linkOf(kIdentityDoc)}, {"LINK_ID", "PARENT_ID", "OBJ_ID", "TAB_ID"}},
        {"FILTER_OBJECT_PARENTS_GET", true, {4}, {"OBJ_ID", "LINK_ID", "ROOT_OBJ_ID", "LEVEL_ID"},
         {kPupil1, N, N, kBrowserLevel}, {"OBJ_ID", "LINK_ID"}},
        {"BUILD_KR_WEIGHT_GET", true, {2}, {"OBJ_ID", "NESTING"}, {kLot, Value(qint16(0))}, {"OBJ_ID", "VAL"}},
        {"BUILD_CRITERIAN_CAPTION_GET", true, {1}, {"OBJ_ID"}, {kAuction}, {"PARAM_VAL", "OBJECT_CAPTION"}},
        // object model: editing
        {"OBJECT_ADD", true, {8},
         {"PARENT_ID", "TYPE_ID", "REASON_ID", "LISTVAL_ID", "USER_ID", "COST", "LEVEL_ID", "DATE_INS"},
         {kClass5B, 10, N, N, 3, 0, kBrowserLevel, N}, withTab(kNodeColumns)},
        {"OBJECT_COPY", true, {8},
         {"PARENT_ID", "OBJ_ID", "TYPE_ID", "REASON_ID", "LISTVAL_ID", "USER_ID", "COST", "LEVEL_ID"},
         {kClass5B, kPupil2, 10, N, N, 3, 0, kBrowserLevel}, withTab(kNodeColumns)},
        {"OBJECT_MOVE", true, {9},
         {"OLD_PARENT_ID", "PARENT_ID", "OBJ_ID", "TYPE_ID", "REASON_ID", "LISTVAL_ID", "USER_ID", "COST", "LEVEL_ID"},
         {kClass5A, kClass5B, kPupil2, 10, N, N, 3, 0, kBrowserLevel}, withTab(kNodeColumns)},
        {"OBJECT_ADD_LINK", true, {8},
         {"PARENT_ID", "OBJ_ID", "TYPE_ID", "REASON_ID", "LISTVAL_ID", "USER_ID", "COST", "LEVEL_ID"},
         {kClass5B, kWorker1, 14, N, N, 3, 0, kBrowserLevel}, withTab(kNodeColumns)},
        {"OBJECT_DEL", true, {2}, {"PARENT_ID", "OBJ_ID"}, {kClass5A, kPupil3}, {}},
        {"OBJECT_GROUP_DEL", true, {1}, {"OBJ_ID"}, {kClass5B}, {}},
        {"DO_CHECK", true, {5}, {"OBJ_ID", "PARAM_ID", "VAL", "DO_CHECK", "DO_CHECK_EVENT"},
         {kPupil1, 89, "01.02.2014", 1, 2}, {"IS_OK", "MSG"}},
        {"VAL_ADD", true, {6}, {"PARAM_ID", "OBJ_ID", "VAL", "USER_ID", "IS_DEL", "6"}, {55, kPupil1, "Иванов", 3, 0, 1},
         {"BLOB_ID", "IS_TREEVIEW", "REFRESH_FLAG"}},
        {"ADR_ADD", true, {14}, QStringList{"PARAM_ID", "OBJ_ID"} + kAddressNames + QStringList{"USER_ID", "IS_DEL"},
         QList<Value>{103, kPupil1} + address() + QList<Value>{3, 0}, {"BLOB_ID", "IS_TREEVIEW", "REFRESH_FLAG"}},
        {"BUILD_KR_VAL_SINCHRONIZE", false, {1}, {"OBJ_ID"}, {kAuction}, {}},
        {"BUILD_KR_VAL_CALCULATE", false, {1}, {"OBJ_ID"}, {kLot}, {}},
        {"TESSERAN_SCHEDULE_EL_RESTORE", true, {2}, {"TEMPLATE_ID", "ELEMENT_ID"}, {kTimetable, 5}, {"SUCCESS"}},
        {"SCHEDULE_COPY", true, {3}, {"RASP_ID", "SCHEDULE_TEMPLATE_ID", "COPY_DESCRIPTION"},
         {kTimetable, kTimetable, "Копия расписания"}, {"COPY_ID", "LINK_ID"}},
        {"SCHEDULE_COPY_ADD", true, {4}, {"PERIOD_ID", "SCHEDULE_TEMPLATE_ID", "WEEK_START_DATE", "COPY_DESCRIPTION"},
         {kTimetable, kTimetable, kWhen, "Неделя 1"}, {"COPY_ID", "LINK_ID"}},
        // reference lists
        {"OBJECT_LISTVALS_LIST", true, {2}, {"LIST_ID", "USER_ID"}, {30, 2},
         {"LISTVAL_ID", "VAL", "VAL_LONG", "PARENT_ID", "TAG"}},
        {"LISTVALS_EDIT", true, {2}, {"LIST_ID", "LANG_CODE"}, {30, "ru"},
         {"LISTVAL_ID", "VAL", "VAL_LONG", "SORT_ORDER", "TAG", "IS_DEL", "IS_EDIT", "PARENT_ID", "COST"}},
        {"LISTVAL_ADD", true, {10},
         {"LISTVAL_ID", "LIST_ID", "LANG_CODE", "PARENT_ID", "VAL", "VAL_LONG", "TAG", "COST", "IS_DEL", "SORT_ORDER"},
         {N, 30, "ru", N, "Не указан", N, N, 0, 0, 0}, {}},
        // filters and field sets
        {"FILTERS_LIST", true, {2}, {"USER_ID", "LEVEL_ID"}, {3, kBrowserLevel},
         {"FILTER_ID", "FILTER_NAME", "IS_LAST", "IS_ACTIVE", "TYPE_ID"}},
        {"FILTER_GET", true, {3, 4}, {"FILTER_ID", "USER_ID", "LEVEL_ID", "FILTER_NAME"},
         {N, 3, kBrowserLevel, "Мой фильтр"},
         {"FILTER_ID", "FILTER_NAME", "TYPE_ID", "LOGICAL_OPERATOR", "PARENT_TYPE_ID", "IS_ACTUAL_DATE_USED",
          "ACTUAL_DATE", "IS_LAST"}},
        {"FILTERVALS_LIST", true, {1, 2}, {"FILTER_ID", "LANG_CODE"}, {kUnknownFilter, "ru"},
         QStringList{"FILTER_ID", "PARAM_ID", "PARAM_TYPE", "OPERATOR", "VAL", "LISTVAL_ID", "VAL_TYPE", "CAPTION",
                     "LIST_ID", "RUN_SQL"} + kAddressNames},
        {"FILTER_ADD", true, {10},
         {"FILTER_ID", "USER_ID", "TYPE_ID", "LEVEL_ID", "FILTER_NAME", "IS_LAST", "LOGICAL_OPERATOR",
          "PARENT_TYPE_ID", "ACTUAL_DATE", "IS_ACTUAL_DATE_USED"},
         {N, 3, 10, kBrowserLevel, "Текущий", 1, 1, 8, QDate(2024, 9, 1), 0}, {"FILTER_ID"}},
        {"FILTERVAL_DEL", false, {3}, {"FILTER_ID", "USER_ID", "LEVEL_ID"}, {kUnknownFilter, 3, kBrowserLevel}, {}},
        {"FILTERVAL_ADD", true, {4, 14}, QStringList{"FILTER_ID", "PARAM_ID", "VAL", "OPERATOR"} + kAddressNames,
         QList<Value>{kUnknownFilter, 55, "Ив%", 7} + address(), {}},
        {"FILTER_DEL", false, {3}, {"FILTER_ID", "USER_ID", "LEVEL_ID"}, {kUnknownFilter, 3, kBrowserLevel}, {}},
        {"FILTER_APPLY3", true, {3}, {"OBJ_ID", "USER_ID", "LEVEL_ID"}, {kSchool, 3, kBrowserLevel},
         {"ROW_NUM", "COL_NUM", "TYPE_ID", "CHILD_TYPE_ID", "CHILD_ID", "PARAM_CAPTION", "PARAM_TYPE", "VAL",
          "PARENT_CAPTION", "IS_DEL", "TAB_ID", "PARENT_ID", "PARENT_LINK_ID", "OBJ_ID", "LINK_ID", "PARENT_TYPE_ID",
          "PARAM_ID", "EDIT_TYPE", "LIST_EDIT_TYPE", "LIST_ID", "LISTVAL_ID", "BLOB_ID"}},
        {"FILTERFIELDSSETS_LIST", true, {3}, {"USER_ID", "LEVEL_ID", "TYPE_ID"}, {3, kBrowserLevel, 10},
         {"FILTERFIELDSSET_ID", "FILTERFIELDSSET_NAME", "IS_LAST", "IS_ACTIVE", "TYPE_ID"}},
        {"FILTERFIELDSSET_GET", true, {4, 5},
         {"FILTERFIELDSSET_ID", "USER_ID", "LEVEL_ID", "TYPE_ID", "FILTERFIELDSSET_NAME"},
         {N, 3, kBrowserLevel, 10, "Поля"}, {"FILTERFIELDSSET_ID", "TYPE_ID", "FILTERFIELDSSET_NAME", "IS_LAST"}},
        {"FILTERFIELDS_LIST", true, {4}, {"FILTERFIELDSSET_ID", "USER_ID", "LEVEL_ID", "TYPE_ID"},
         {kUnknownFilter, 3, kBrowserLevel, 10}, {"FILTERFIELD_NUM", "PARAM_ID", "IS_CHECKED"}},
        {"FILTERFIELDSSET_ADD", true, {6},
         {"FILTERFIELDSSET_ID", "USER_ID", "LEVEL_ID", "TYPE_ID", "FILTERFIELDSSET_NAME", "IS_LAST"},
         {N, 3, kBrowserLevel, 10, "Поля", 0}, {"FILTERFIELDSSET_ID"}},
        {"FILTERFIELD_DEL", false, {4}, {"FILTERFIELDSSET_ID", "USER_ID", "LEVEL_ID", "TYPE_ID"},
         {kUnknownFilter, 3, kBrowserLevel, 10}, {}},
        {"FILTERFIELD_ADD", true, {2}, {"FILTERFIELDSSET_ID", "PARAM_ID"}, {kUnknownFilter, 55}, {}},
        {"FILTERFIELDSSET_DEL", false, {4}, {"FILTERFIELDSSET_ID", "USER_ID", "LEVEL_ID", "TYPE_ID"},
         {kUnknownFilter, 3, kBrowserLevel, 10}, {}},
        // searches
        {"SEARCH_PARAMS_LIST", true, {3}, {"TYPE_ID", "LEVEL_ID", "LANG_CODE"}, {10, kBrowserLevel, "ru"},
         {"TYPE_ID", "PARAM_ID", "PARAM_TYPE", "TAG", "CAPTION", "TAB_CAPTION", "BKG_COLOR", "IS_CHECKED", "GRID_ORDER",
          "SEARCH_AGREGATE", "LIST_ID", "RUN_SQL", "EDIT_TYPE", "PARAM_CAPTION"}},
        {"SEARCH_ADD", true, {6}, {"SEARCH_ID", "USER_ID", "TYPE_ID", "LEVEL_ID", "IS_ACTIVE", "SEARCH_NAME"},
         {N, 3, 10, kBrowserLevel, 1, "Текущий поиск"}, {"SEARCH_ID"}},
        {"SEARCHTYPES_ADD", true, {6},
         {"SEARCH_ID", "TYPE_ID", "SEARCH_ORDER", "SEARCH_TERM", "SEARCH_VIEW", "OWNER_TYPE_ID"},
         {kUnknownFilter, 10, 0, "and", "list", N}, {"SEARCH_ID"}},
        {"SEARCHPARAMS_ADD", true, {9},
         {"SEARCH_ID", "TYPE_ID", "PARAM_ID", "SORT_ORDER", "SEARCH_TERM", "VAL_S", "VAL_I", "VAL_F", "VAL_D"},
         {kUnknownFilter, 10, 55, 0, "=", "Иванов", N, N, N}, {"SEARCH_ID"}},
        {"SEARCHFIELDS_ADD", true, {5}, {"SEARCH_ID", "TYPE_ID", "PARAM_ID", "GRID_ORDER", "SEARCH_AGREGATE"},
         {kUnknownFilter, 10, 55, 1, N}, {"SEARCH_ID"}},
        {"SEARCHTYPES_GET", true, {1}, {"SEARCH_ID"}, {kUnknownFilter},
         {"ROW_INDEX", "SEARCH_ORDER", "TYPE_ID", "TYPE_CAPTION", "SEARCH_TERM", "SEARCH_VIEW", "COLOR", "OWNER_TYPE_ID",
          "OWNER_TYPE_CAPTION"}},
        {"SEARCHPARAMS_GET", true, {1}, {"SEARCH_ID"}, {kUnknownFilter},
         {"ROW_INDEX", "TYPE_ID", "PARAM_ID", "CAPTION", "TAB_CAPTION", "SEARCH_TERM", "VAL_S", "VAL_I", "VAL_F",
          "VAL_D", "PARAM_TYPE", "TAG", "BKG_COLOR"}},
        {"SEARCHFIELDS_GET", true, {1}, {"SEARCH_ID"}, {kUnknownFilter}, {"PARAM_ID", "TYPE_ID"}},
        {"SEARCH_LIST", true, {3}, {"USER_ID", "TYPE_ID", "LEVEL_ID"}, {3, 10, kBrowserLevel},
         {"SEARCH_ID", "SEARCH_NAME", "IS_ACTIVE"}},
        {"SEARCH_DEL", true, {1}, {"SEARCH_ID"}, {kUnknownFilter}, {"SEARCH_ID"}},
        {"SEARCH_FIND", true, {4}, {"USER_ID", "TYPE_ID", "LEVEL_ID", "FIND_TYPE_ID"}, {3, 10, kBrowserLevel, 79},
         {"SEARCH_ID"}},
        {"SEARCH_COLUMNS_LIST", true, {3}, {"USER_ID", "OBJ_ID", "LEVEL_ID"}, {3, kSchool, kBrowserLevel},
         {"BAND_NUM", "TYPE_CAPTION", "PARAM_CAPTION", "PARAM_TYPE", "TAG", "EDIT_TYPE", "SEARCH_ORDER", "SEARCH_VIEW",
          "MAX_ROW_COUNT", "BKG_COLOR", "PARAM_ID", "LIST_ID", "LIST_EDIT_TYPE"}},
        {"SEARCH_APPLY", true, {3}, {"USER_ID", "OBJ_ID", "LEVEL_ID"}, {3, kSchool, kBrowserLevel},
         {"COL_NUM", "SEARCH_ORDER", "OBJ_ID", "PARENT_ID", "VAL", "LISTVAL_ID", "LINK_ID"}},
    };
    // The seven verifiers take one object id and share their columns, so they differ only in name.
    // The loop variable is a pointer to a string literal, which lives for the whole program, so
    // the stored proc stays valid after the loop.
    for (const char* verifier : {"VERIFY_SUBJECT", "VERIFY_BUILDING", "VERIFY_POST", "VERIFY_DOCS", "VERIFY_CLASS",
                                 "VERIFY_PUPIL", "VERIFY_WORKERS"})
        c.push_back({verifier, true, {1}, {"OBJ_ID"}, {kSchool}, kVerifierColumns});
    return c;
}

// Gives the procedure name with one placeholder for each argument: VAL_GET with a count of 2
// becomes "VAL_GET(?, ?)". The number of marks must equal the number of values from firstArgs()
// for the same count.
QString call(const Contract& c, int count)
{
    // A procedure without inputs is called by its bare name, as JX_CLASS_GET is, instead of with
    // an empty pair of parentheses.
    if (count == 0)
        return QString::fromLatin1(c.proc);
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    // Both pieces go into a single arg() call, which fills %1 and %2 in one pass, so nothing
    // inside the inserted text is taken for a place marker.
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(c.proc), marks.join(QStringLiteral(", ")));
}

// Binds by position, in the order of the marks that call() wrote. The count must not exceed the
// size of args; the test checks names against values, but not the counts themselves.
Params firstArgs(const Contract& c, int count)
{
    Params p;
    for (int i = 0; i < count; ++i)
        p.add(c.args.at(i));
    return p;
}

class SchoolContractTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new object of this class for each test, so every test starts with its
    // own fixture.
    testsupport::SchoolFixture school;
};

TEST_F(SchoolContractTest, EveryStandInAnswersEveryCallFormAndLogsEachCall)
{
    // Declared before the transaction that refers to it, so the transaction is destroyed first,
    // while the connection still exists.
    auto db = school.connectBase();
    Transaction tr(*db);
    for (const Contract& c : contracts()) {
        SCOPED_TRACE(c.proc);
        // The loops below use one index for both lists. A row with a name or a value too many has
        // to stop here, before that index runs past the shorter one.
        ASSERT_EQ(c.argNames.size(), c.args.size());
        for (const int count : c.argCounts) {
            SCOPED_TRACE(count);
            // The same text is reused in every form and in the column check, so all of them
            // exercise one argument count.
            const QString target = call(c, count);
            // This form applies to every row, selectable or not. It delivers at most one row of
            // output, and the log entry is still required.
            QStringList forms{QStringLiteral("EXECUTE PROCEDURE ") + target};
            // These forms differ in how far they read. FIRST 1 stops after one row, so a procedure
            // that logged only after its last row could miss the entry, while COUNT(*) and ORDER
            // BY consume all rows and must still produce a single entry.
            if (c.selectable) {
                // The numbers are positions in the procedure's own output, not names. The
                // verifiers are sorted by two positions, everything else by the first.
                const QString orderBy = c.columns == kVerifierColumns ? QStringLiteral(" ORDER BY 3, 4")
                                                                      : QStringLiteral(" ORDER BY 1");
                forms << QStringLiteral("SELECT * FROM ") + target << QStringLiteral("SELECT FIRST 1 * FROM ") + target
                      << QStringLiteral("SELECT COUNT(*) FROM ") + target
                      << QStringLiteral("SELECT * FROM ") + target + orderBy;
            }
            for (const QString& sql : forms) {
                SCOPED_TRACE(sql.toStdString());
                // Has to come before every form: the check below expects exactly one entry, and
                // one left from the previous form would make two.
                school.clearCalls();
                tr.start();
                // The query lives inside the try block, so it is destroyed before the rollback
                // below, on success and on failure alike.
                try {
                    Query q(tr, sql);
                    q.setParams(firstArgs(c, count));
                    q.execute();
                    // Only a SELECT has a cursor to walk. Reading to the end matters because a
                    // selectable procedure runs while its rows are fetched, so an error in a later
                    // row appears only then.
                    if (q.statementType() != StatementType::ExecProcedure) {
                        while (q.next()) {
                        }
                    }
                } catch (const std::exception& e) {
                    // Records the failure without leaving the loop, so the rollback still runs and
                    // the next start() does not meet an open transaction.
                    ADD_FAILURE() << e.what();
                }
                // Undoes what the editing procedures did. OBJECT_DEL removes kPupil3 from kClass5A
                // in each of its five forms, and each form needs the pupil to be there again.
                tr.rollback();

                // Read after the rollback, so the log entry has to outlive the transaction that
                // made the call.
                const auto calls = school.calls();
                // Stops the whole test, not just this form, because the lines below index the
                // first entry.
                ASSERT_EQ(calls.size(), 1);
                EXPECT_EQ(calls[0].proc, QString::fromLatin1(c.proc));
                // Compared with the full list of names, not with count: OBJECT_CAPTION_GET called
                // with one argument must still log both inputs.
                ASSERT_EQ(calls[0].args.size(), c.argNames.size());
                for (int i = 0; i < c.argNames.size(); ++i) {
                    EXPECT_EQ(calls[0].args[i].first, c.argNames[i]);
                    // Positions past the count get an empty Value. The conditional yields a
                    // temporary, and binding it to a const reference keeps it alive for the rest
                    // of the loop body.
                    const Value& sent = i < count ? c.args[i] : Value();
                    const Value& logged = calls[0].args[i].second;
                    // The count test keeps omitted inputs out of this branch: the procedure fills
                    // them in itself, so the logged value need not be null. For those inputs only
                    // the name is checked. The same goes for a passed date, which matches none of
                    // the branches.
                    if (sent.isNull() && i < count) {
                        EXPECT_TRUE(logged.isNull()) << c.argNames[i].toStdString();
                    } else if (sent.kind() == Value::Kind::String) {
                        EXPECT_EQ(logged.toString(), sent.toString()) << c.argNames[i].toStdString();
                    } else if (sent.isInteger()) {
                        // a NUMERIC input logs its scale ("0.00")
                        EXPECT_EQ(logged.toString().section(u'.', 0, 0), sent.toString()) << c.argNames[i].toStdString();
                    }
                }
            }
            // Runs once per argument count. The statement is prepared and never executed, so the
            // names come from its description and the check works even when the call would return
            // no rows.
            if (c.selectable && !c.columns.isEmpty()) {
                tr.start();
                Query q(tr, QStringLiteral("SELECT * FROM ") + target);
                q.prepare();
                QStringList names;
                for (const Column& col : q.columns())
                    names << col.name;
                // Each missing column is reported separately, so one run shows all the gaps in a
                // row.
                for (const QString& column : c.columns)
                    EXPECT_TRUE(names.contains(column)) << column.toStdString();
                tr.rollback();
            }
        }
    }
}

} // namespace
