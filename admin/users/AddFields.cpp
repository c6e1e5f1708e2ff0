/*
 * Builds and serves the process-wide SysTables state: names, cards and links of the numbered
 * tables. InitAddFields fixes the run order: card classes and the institution's set first, then
 * the rows of SYSTABLES with their cards, then the fixed links, then the links found in the card
 * fields. Later steps build on earlier ones, so the order must stay. The accessors return empty or
 * null for a bad number, and card pointers last only until the table is loaded again or
 * DoneAddFields runs.
 */
#include "AddFields.h"

#include "DBAdm.h"
#include "MainData.h"

#include "platform/os/IniFile.h"
#include <QRegularExpression>
#include "common/mFuncs.h"

TSysTablesState SysTables;

namespace {

bool validTable(int n)
{
    return n >= 1 && n <= MaxSysTable;
}

QString columnText(const TAdmTable& table, const char* column)
{
    const QString name = QLatin1String(column);
    // A column absent from SYSTABLES reads like a null one, so the load does not depend on it.
    if (table.fieldIndex(name) < 0)
        return {};
    const fb::Value v = table.value(name);
    return v.isNull() ? QString() : v.toString();
}

int columnInt(const TAdmTable& table, const char* column)
{
    const QString name = QLatin1String(column);
    return table.fieldIndex(name) < 0 ? 0 : VarToIntDef(table.value(name), 0);
}

void clearNames(int n)
{
    // Callers pass a valid n; the field columns, the card and ViewInfo are left alone.
    TSysTableInfo& t = SysTables.Tables[n];
    t.TableName.clear();
    t.ViewName.clear();
    t.Name.clear();
    t.Name3.clear();
    if (n <= 17)
        t.NamesEnd.clear();
}

QString cut(const QString& text)
{
    return text.left(addfields::MaxLinkText);
}

} // namespace

QString SysTableName(int n)
{
    return validTable(n) ? SysTables.Tables[n].TableName : QString();
}

QString SysTableViewName(int n)
{
    return validTable(n) ? SysTables.Tables[n].ViewName : QString();
}

QString SysTableCodeField(int n)
{
    return validTable(n) ? SysTables.Tables[n].FieldCode : QString();
}

QString SysTableCaption(int n)
{
    return validTable(n) ? SysTables.Tables[n].Name : QString();
}

TAddManObj* SysTableCard(int n)
{
    return validTable(n) ? SysTables.Tables[n].Card.get() : nullptr;
}

TAddFieldsNotifier* AddFieldsNotifier()
{
    static TAddFieldsNotifier notifier;
    return &notifier;
}

QSet<int> InstitutionTables(const TInUseFlags& flags)
{
    QSet<int> set;
    // Starts from all 17 tables and takes away; removing a number already gone does nothing, so
    // the removals may overlap. With SchoolLevel alone 1 to 15 remain; with no flag at all just 12
    // is missing.
    for (int n = 1; n <= 17; ++n)
        set.insert(n);
    const auto remove = [&set](std::initializer_list<int> tables) {
        for (int n : tables)
            set.remove(n);
    };
    if (flags.SchoolLevel)
        remove({16, 17});
    else if (!flags.PreSchool)
        remove({12});
    if (flags.TradeSchool)
        remove({9, 12, 13});
    if (flags.PreSchool) {
        remove({9, 13});
        if (flags.SchoolLevel)
            remove({12});
    }
    if (flags.OnlyMovement)
        remove({3, 5, 6, 8, 9, 13, 15, 16});
    // Replaces the set instead of reducing it, so it has to come last.
    if (flags.Regulation)
        set = {1, 4, 5, 6, 7, 14, 15};
    return set;
}

QSet<int> InUseTables(const TInUseFlags& flags, const QSet<int>& rowsPresent)
{
    QSet<int> set = InstitutionTables(flags);
    for (int n = 32; n <= MaxSysTable; ++n)
        set.remove(n);
    // Tables 1 to 17 need both the institution and a row; from 18 on the row alone decides.
    // SchoolLevel with rows 1, 16 and 20 gives {1, 20}.
    for (int n = 1; n <= MaxSysTable; ++n) {
        if (!rowsPresent.contains(n))
            set.remove(n);
        else if (n >= 18)
            set.insert(n);
    }
    return set;
}

QChar ReadAccChar()
{
    QString value = GetCmdLineParamValue(QStringLiteral("/AccChar"));
    if (value.isEmpty() && !Adm.AdmIniPath.isEmpty()) {
        const QString ini = os::IniFile(Adm.AdmIniPath).readString(QStringLiteral("Common"), QStringLiteral("AccChar"),
                                                                   QStringLiteral("C"));
        // The ini value counts only when it is exactly one character, while of a command-line
        // value the first character is taken: "kg" on the command line gives K, "KG" in the ini
        // gives C.
        value = ini.size() == 1 ? ini : QStringLiteral("C");
    }
    if (value.isEmpty())
        return QLatin1Char('C');
    const QChar c = value[0].toUpper();
    return QStringLiteral("CGKS").contains(c) ? c : QLatin1Char('C');
}

void InitAddFields()
{
    // Card streams name their classes, so these must be registered before LoadSysTables reads a
    // card.
    RegisterAddObjClasses();
    AddFieldsNotifier();
    SysTables.AccChar = ReadAccChar();
    TInUseFlags flags;
    flags.SchoolLevel = IsSchoolLevel();
    flags.TradeSchool = Adm.IsTradeSchool;
    flags.PreSchool = Adm.IsPreSchool;
    flags.OnlyMovement = Adm.OnlyMovementMode;
    flags.Regulation = Adm.RegulationMode;
    SysTables.InUse = InstitutionTables(flags);
    SysTables.HasCard.clear();
    for (int n = 1; n <= 17; ++n)
        SysTables.HasCard.insert(n);
    LoadSysTables();
    AddFixedLinks();
    AddDictLinks();
    // Done after LoadSysTables, which would put the name from the row back.
    if (Adm.RegulationMode)
        SysTables.Tables[4].Name = addfields::RegulationTable4Name;
}

void LoadSysTables()
{
    for (int n = 1; n <= MaxSysTable; ++n) {
        clearNames(n);
        SysTables.Tables[n].NamesEnd.clear();
    }
    for (int n = 32; n <= MaxSysTable; ++n)
        SysTables.InUse.remove(n);
    SysTables.HasCard.clear();
    std::unique_ptr<TAdmTable> table(CreateAdmTable(nullptr, QStringLiteral("SYSTABLES")));
    table->setReadOnly(true);
    table->open();
    // Upwards, since an inherited card is cloned from the one already loaded: on the first load
    // the source must have the lower number.
    for (int n = 1; n <= MaxSysTable; ++n)
        LoadSysTable(n, table.get());
}

void LoadSysTable(int n, TAdmTable* table)
{
    if (!validTable(n))
        return;
    std::unique_ptr<TAdmTable> own;
    if (!table) {
        own.reset(CreateAdmTable(nullptr, QStringLiteral("SYSTABLES")));
        own->setReadOnly(true);
        own->open();
        table = own.get();
    }
    TSysTableInfo& t = SysTables.Tables[n];
    // Frees the old card before anything else, so pointers from SysTableCard(n) end here, and a
    // table that names itself in INHERIT_FROM finds no source.
    t.Card.reset();
    if (!table->locate(QStringLiteral("SYSTABLEID"), n)) {
        clearNames(n);
        t.ViewInfo.reset();
        SysTables.InUse.remove(n);
        SysTables.HasCard.remove(n);
        return;
    }
    t.TableName = columnText(*table, "TABLENAME");
    t.ViewName = columnText(*table, "VIEW_NAME");
    if (t.ViewName.isEmpty())
        t.ViewName = t.TableName;
    t.ViewInfo.reset();
    if (t.ViewName.compare(t.TableName, Qt::CaseInsensitive) != 0)
        t.ViewInfo = std::make_unique<QStringList>(
            columnText(*table, "VIEW_INFO").split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts));
    t.Name = columnText(*table, "NAME");
    t.Name3 = columnText(*table, "NAME3");
    t.FieldCode = columnText(*table, "FIELDCODE");
    t.FieldName = columnText(*table, "FIELDNAME");
    t.FieldName2 = columnText(*table, "FIELDNAME2");
    t.FieldSort = columnText(*table, "FIELDSORT");
    t.InheritFrom = columnInt(*table, "INHERIT_FROM");

    if (t.InheritFrom < 1) {
        const fb::Value stream = table->value(QStringLiteral("ADDOBJECTS"));
        if (!stream.isNull()) {
            std::unique_ptr<TAObj> card = ReadAObj(stream.toBytes());
            // A stream whose root is not a TAddManObj ends the load; the names are then already
            // set, but the table has no card.
            if (!dynamic_cast<TAddManObj*>(card.get()))
                throw ECardReadError(xmlimpexp::MalformedText.arg(4));
            t.Card.reset(static_cast<TAddManObj*>(card.release()));
        }
    } else if (TAddManObj* source = SysTableCard(t.InheritFrom)) {
        // Copied with its sheets, whatever the skip-sheets flag says.
        t.Card.reset(static_cast<TAddManObj*>(CloneAObj(source, nullptr)));
    }
    // After a null stream or a source without a card an empty card is made, so a table whose row
    // was loaded has one.
    if (!t.Card) {
        t.Card = std::make_unique<TAddManObj>(nullptr);
        t.Card->NewlyMade = true;
    }
    // ApplyUserAccess looks up the user's field lines by this number, so it is set first.
    t.Card->pSysTableId = n;
    t.Card->ApplyUserAccess();

    if (columnInt(*table, "HASCARD") != 0)
        SysTables.HasCard.insert(n);
    // Tables 1 to 17 keep the InUse state the institution gave them; from 18 on the row itself
    // puts the table in use.
    if (n <= 17)
        t.NamesEnd = columnText(*table, "NAMESEND");
    else
        SysTables.InUse.insert(n);
}

void AddLink(int source, int target, const QString& sourceKey, const QString& targetFields, const QString& caption,
             const QString& countCaption, const QString& linkTable, const QString& linkSourceField,
             const QString& linkTargetField)
{
    // A bad source is dropped silently; the target is stored unchecked, and equal links are not
    // merged.
    if (!validTable(source))
        return;
    TTableLink link;
    link.Target = target;
    link.SourceKey = cut(sourceKey);
    link.TargetFields = cut(targetFields);
    link.Caption = cut(caption);
    link.CountCaption = cut(countCaption);
    link.LinkSourceField = cut(linkSourceField);
    link.LinkTargetField = cut(linkTargetField);
    link.LinkTable = cut(linkTable);
    SysTables.Links[source] << link;
}

void AddFixedLinks()
{
    // Empties all lists, so this runs before AddDictLinks, which appends.
    for (auto& links : SysTables.Links)
        links.clear();
    const auto L = [](const char* text) { return QString::fromUtf8(text); };
    // Two target fields in one text, separated by a comma; the empty link table marks a direct
    // link.
    AddLink(3, 2, L("ParCode"), L("Mother,Futher"), L("Дети"), L("Детей"), {}, {}, {});
    AddLink(1, 6, L("PersonCode"), L("SubjectCode"), L("Возможные предметы"), {}, L("Teachers"), L("PersonCode"),
            L("SubjectCode"));
    AddLink(6, 1, L("SubjectCode"), L("PersonCode"), L("Преподаватели, ведущие предмет"),
            L("Преподавателей, ведущих предмет"), L("Teachers"), L("SubjectCode"), L("PersonCode"));
    // InUse and the captions must be loaded by now.
    if (SysTables.InUse.contains(8)) {
        AddLink(2, 8, L("ScBoyCode"), L("CrclCode"), SysTableCaption(8), L("Посещаемых КиС"), L("CrclList"),
                L("ScBoyCode"), L("CrclCode"));
        AddLink(8, 2, L("CrclCode"), L("ScBoyCode"), SysTableCaption(2), L("Членов кружка (секции)"), L("CrclList"),
                L("CrclCode"), L("ScBoyCode"));
    }
    if (SysTables.InUse.contains(9)) {
        AddLink(2, 9, L("ScBoyCode"), L("GPDCode"), SysTableCaption(9), L("Посещаемых ГПД"), L("GPDList"),
                L("ScBoyCode"), L("GPDCode"));
        AddLink(9, 2, L("GPDCode"), L("ScBoyCode"), SysTableCaption(2), L("Членов ГПД"), L("GPDList"), L("GPDCode"),
                L("ScBoyCode"));
    }
}

void AddDictLinks()
{
    for (int i = 1; i <= MaxSysTable; ++i) {
        if (!SysTables.InUse.contains(i) || !SysTableCard(i))
            continue;
        for (int j = 1; j <= MaxSysTable; ++j) {
            if (i == j || !SysTables.InUse.contains(j) || !SysTableCard(j))
                continue;
            for (const TAField* f : SysTableCard(j)->Fields()) {
                // A field of type 5 whose DicLen is -i refers to table i: in the card of table 2,
                // DicLen -1 gives a link from table 1 to table 2.
                if (f->FldType != 5 || f->DicLen != -i)
                    continue;
                const QString one = SysTableCaption(j) + QStringLiteral(" (") + f->Text + QLatin1Char(')');
                // Without a LINKNAME text, caption and count caption are the same.
                QString text = one + QLatin1Char('|') + one;
                const fb::Value stored = GetSQLValue(
                    QStringLiteral("select \"VALUE\" from LINKNAME where SECTION = :S and PARAM = :P"), nullptr,
                    fb::Params{{QStringLiteral("S"), SysTableViewName(i).toUpper()},
                               {QStringLiteral("P"),
                                (SysTableViewName(j) + QLatin1Char('_') + f->FldName + QStringLiteral("__")).toUpper()}});
                if (!stored.isNull() && !stored.toString().isEmpty())
                    text = stored.toString();
                // Split at the first bar: "A|B" gives caption A and count caption B; without a bar
                // the count caption is empty.
                const qsizetype bar = text.indexOf(QLatin1Char('|'));
                const QString caption = bar < 0 ? text : text.left(bar);
                const QString count = bar < 0 ? QString() : text.mid(bar + 1);
                AddLink(i, j, SysTableCodeField(i), f->FldName, caption, count, {}, {}, {});
            }
        }
    }
}

void DoneAddFields()
{
    for (TSysTableInfo& t : SysTables.Tables) {
        t.Card.reset();
        t.ViewInfo.reset();
    }
    SysTables = TSysTablesState();
}
