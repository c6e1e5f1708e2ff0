/*
 * Makes it possible to alter table columns that views, triggers, CHECK constraints, computed
 * columns and procedures depend on. DependentObjects::save() reads the system tables and prepares
 * the SQL text for taking these objects away and bringing them back; it changes nothing itself and
 * throws if one of them cannot be rebuilt. The caller then runs setAside(), alters the columns and
 * runs restore(). The two later steps share the saved lists: the views in creation order, and the
 * bodies as pairs of an emptied and a restored statement.
 */
#include "DependentObjects.h"

#include "platform/fb/UserText.h"

#include "platform/os/Cp1251.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace jxddl {

namespace {

// The values are those of RDB$DEPENDENT_TYPE. The queries in save() repeat them as plain numbers
// in their IN lists, so a type added here must be added there too.
enum DependentType {
    TypeView = 1,
    TypeTrigger = 2, // a CHECK constraint is a pair of system triggers
    TypeComputed = 3,
    TypeProcedure = 5,
    TypeFunction = 15,
    TypePackage = 18,
    TypePackageBody = 19,
};

const QString NotRestorable = QStringLiteral("Объект \"%1\" использует изменяемые поля и не может быть создан заново: %2");
const QString RestoreFailed = QStringLiteral("Не удалось восстановить объект \"%1\" после изменения полей:\r%2");

QString name(const fb::Value& v)
{
    // System tables may pad names with blanks. Trimming lets names from different queries match as
    // set keys and in comparisons.
    return v.toString().trimmed();
}

// Source texts are text blobs; the layer hands blobs over as bytes in the
// connection's character set.
QString sourceText(const fb::Value& v)
{
    // Null becomes an empty text, which callers read as no source or no default.
    if (v.isNull())
        return {};
    return v.kind() == fb::Value::Kind::Bytes ? os::fromCp1251(v.toBytes()) : v.toString();
}

void run(fb::Transaction& tr, const QString& sql)
{
    // Parameter parsing is off because the source of a trigger or procedure may hold its own
    // variables, written as :NAME, which would otherwise be taken for query parameters.
    fb::Query query(tr, sql, fb::ParamParsing::Off);
    query.execute();
}

struct Dependent
{
    QString name;
    int type = 0;
    // Name and type are compared together, since a trigger and a procedure may bear the same name
    // and are still two objects.
    bool operator==(const Dependent&) const = default;
};

QList<Dependent> dependents(fb::Transaction& tr, const QString& sql, const fb::Params& params)
{
    // The statement must return the name in its first column and the type number in its second.
    QList<Dependent> result;
    for (const fb::Row& row : tr.queryRows(sql, params))
        result.append({name(row[0]), row[1].toInt()});
    return result;
}

// A trigger's phase and events from its stored type: single events are 1 to
// 6; combined ones keep up to three event slots in pairs of bits.
QString triggerTypeText(qint64 type)
{
    // After adding one, the lowest bit is the phase and each following pair of bits an event. Type
    // 1 gives 2, BEFORE INSERT; type 2 gives 3, AFTER INSERT. Type 17 gives 18, binary 10010:
    // phase bit 0, first pair 1, second pair 2, so BEFORE INSERT OR UPDATE.
    const qint64 value = type + 1;
    QString text = (value & 1) ? QStringLiteral("AFTER ") : QStringLiteral("BEFORE ");
    QStringList events;
    for (int slot = 1; slot <= 3; ++slot) {
        switch ((value >> (slot * 2 - 1)) & 3) {
        case 1: events << QStringLiteral("INSERT"); break;
        case 2: events << QStringLiteral("UPDATE"); break;
        case 3: events << QStringLiteral("DELETE"); break;
        default: break;
        }
    }
    return text + events.join(QStringLiteral(" OR "));
}

// A parameter's type as a declaration takes it, from the columns of the
// parameter query below starting at `at`; empty when it cannot be written.
QString dataType(const fb::Row& r, int at)
{
    // The nine columns are read by position, so their order here must match FieldTypeColumns and
    // the query in procedureHeader. They start at 8 in that query and at 3 in the one for computed
    // columns.
    const int type = r[at].toInt();
    const int subType = r[at + 1].toInt();
    const int scale = r[at + 2].toInt();
    const int precision = r[at + 3].toInt();
    // The field length counts bytes and the character length counts characters: a VARCHAR(10) in
    // UTF8 has 40 and 10. The byte length serves only when the other is null.
    const int charLength = r[at + 4].isNull() ? r[at + 5].toInt() : r[at + 4].toInt();
    const int segment = r[at + 6].toInt();
    const QString charset = name(r[at + 7]);
    const QString collation = name(r[at + 8]);
    const QString withCharset = charset.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + charset;
    // A collation named like its character set is that set's default and need not be written.
    const QString withCollation =
        collation.isEmpty() || collation == charset ? QString() : QStringLiteral(" COLLATE ") + collation;
    // A negative scale marks a decimal number kept in an integer type. Type 8 with scale -2,
    // subtype 1 and precision 9 becomes NUMERIC(9, 2); with no precision stored, the type's
    // default is used.
    auto integer = [&](const char* plain, int defaultPrecision) {
        if (scale >= 0)
            return QString::fromLatin1(plain);
        return QStringLiteral("%1(%2, %3)")
            .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
            .arg(precision > 0 ? precision : defaultPrecision)
            .arg(-scale);
    };
    switch (type) {
    case 7: return integer("SMALLINT", 4);
    case 8: return integer("INTEGER", 9);
    case 16: return integer("BIGINT", 18);
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength) + withCharset + withCollation;
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength) + withCharset + withCollation;
    case 261: {
        QString text = QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
        if (segment > 0)
            text += QStringLiteral(" SEGMENT SIZE %1").arg(segment);
        // Only text blobs, subtype 1, are declared with a character set and collation.
        if (subType == 1)
            text += withCharset + withCollation;
        return text;
    }
    // An empty answer makes the callers throw, so an unknown type stops save() before the database
    // is changed.
    default: return {};
    }
}

// The columns of RDB$FIELDS that dataType() reads, for a field source F.
const QString FieldTypeColumns = QStringLiteral(
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, F.RDB$SEGMENT_LENGTH, CS.RDB$CHARACTER_SET_NAME, "
    "CO.RDB$COLLATION_NAME ");

// "(A INTEGER, B VARCHAR(10) = 'x') RETURNS (N INTEGER)" of a procedure. An
// output of BLOB SUB_TYPE 1 is declared with `textBlobSubType`: it hands out
// what the converted columns now hold, and the engine has no filter that
// would turn that back into text.
QString procedureHeader(fb::Transaction& tr, const QString& procedure, int textBlobSubType)
{
    // Sorting by parameter type and number restores the declared order, with inputs before
    // outputs. The character set and collation are outer joins because a number has neither, and a
    // parameter's own collation takes precedence over its domain's.
    const QList<fb::Row> rows = tr.queryRows(
        QStringLiteral(
            "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$FIELD_SOURCE, COALESCE(P.RDB$NULL_FLAG, 0), "
            "COALESCE(P.RDB$PARAMETER_MECHANISM, 0), P.RDB$DEFAULT_SOURCE, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME, "
            "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
            "F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, F.RDB$SEGMENT_LENGTH, CS.RDB$CHARACTER_SET_NAME, "
            "CO.RDB$COLLATION_NAME "
            "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
            "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
            "LEFT JOIN RDB$COLLATIONS CO ON CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
            "AND CO.RDB$COLLATION_ID = COALESCE(P.RDB$COLLATION_ID, F.RDB$COLLATION_ID) "
            "WHERE P.RDB$PROCEDURE_NAME = :NAME AND P.RDB$PACKAGE_NAME IS NULL "
            "ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"),
        {{QStringLiteral("NAME"), procedure}});
    QStringList inputs, outputs;
    for (const fb::Row& r : rows) {
        // A parameter tied to a column is declared by that column, and one with a named domain by
        // the domain, with TYPE OF where the mechanism is 1. A domain whose name starts with RDB$
        // is generated by the engine for a plain type, so that type is written out instead.
        const QString domain = name(r[2]);
        QString type;
        if (!r[6].isNull() && !r[7].isNull())
            type = QStringLiteral("TYPE OF COLUMN %1.%2").arg(QuotedName(name(r[6])), QuotedName(name(r[7])));
        else if (!domain.startsWith(QStringLiteral("RDB$")))
            type = (r[4].toInt() == 1 ? QStringLiteral("TYPE OF ") : QString()) + QuotedName(domain);
        else
            type = dataType(r, 8);
        // Replaces whichever declaration was chosen above, but only for outputs; an input text
        // blob keeps its own. The segment size is carried over when there is one.
        if (r[1].toInt() == 1 && r[8].toInt() == 261 && r[9].toInt() == 1)
            type = QStringLiteral("BLOB SUB_TYPE %1").arg(textBlobSubType)
                   + (r[14].toInt() > 0 ? QStringLiteral(" SEGMENT SIZE %1").arg(r[14].toInt()) : QString());
        if (type.isEmpty())
            throw os::Exception(NotRestorable.arg(procedure, QStringLiteral("тип параметра ") + name(r[0])));
        QString declaration = QuotedName(name(r[0])) + u' ' + type;
        if (r[3].toInt() == 1)
            declaration += QStringLiteral(" NOT NULL");
        // The stored text brings its own equals sign or DEFAULT keyword, so it is appended as it
        // is.
        const QString defaultSource = sourceText(r[5]).trimmed();
        if (!defaultSource.isEmpty())
            declaration += u' ' + defaultSource;
        (r[1].toInt() == 0 ? inputs : outputs).append(declaration);
    }
    // A procedure without parameters gets an empty header, with no empty parentheses.
    QString header;
    if (!inputs.isEmpty())
        header += QStringLiteral(" (") + inputs.join(QStringLiteral(", ")) + u')';
    if (!outputs.isEmpty())
        header += QStringLiteral(" RETURNS (") + outputs.join(QStringLiteral(", ")) + u')';
    return header;
}

} // namespace

// Trims the name, doubles inner quotes and puts quotes around it: A"B becomes "A""B". Quoted names
// are case-sensitive in Firebird, so the name must be passed in the case in which it is stored.
QString QuotedName(const QString& name)
{
    QString inner = name.trimmed();
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Collects the direct users of the columns, adds whatever depends on the views among them, orders
// the views and then prepares a pair of statements for each remaining object. It must run while
// the objects still have their sources, that is before setAside().
DependentObjects DependentObjects::save(fb::Transaction& tr, const QList<TableColumn>& columns, int textBlobSubType)
{
    // What uses the columns directly.
    QList<Dependent> found;
    // Names are raised to upper case, as Firebird stores unquoted identifiers. Dependencies
    // without a field name concern the table as a whole and are included too. An object that uses
    // several of the columns is entered once.
    for (const TableColumn& c : columns) {
        for (const Dependent& d :
             dependents(tr,
                        QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES "
                                       "WHERE RDB$DEPENDED_ON_NAME = :TABLE_NAME AND RDB$DEPENDED_ON_TYPE = 0 "
                                       "AND RDB$DEPENDENT_TYPE IN (1, 2, 3, 5, 15, 18, 19) "
                                       "AND (RDB$FIELD_NAME = :FIELD_NAME OR RDB$FIELD_NAME IS NULL)"),
                        {{QStringLiteral("TABLE_NAME"), c.table.toUpper()},
                         {QStringLiteral("FIELD_NAME"), c.field.toUpper()}})) {
            if (!found.contains(d))
                found.append(d);
        }
    }
    // A view can only be dropped together with what stands on it.
    for (qsizetype i = 0; i < found.size(); ++i) {
        // The list grows while it is walked, so views on views are followed to any depth. If view
        // A uses a column, B reads A and a procedure reads B, then A brings in B and B brings in
        // the procedure. The contains check keeps entries single and lets the loop end. Other
        // types are not followed, because they are not dropped as views are.
        if (found[i].type != TypeView)
            continue;
        for (const Dependent& d :
             dependents(tr,
                        QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES "
                                       "WHERE RDB$DEPENDED_ON_NAME = :NAME AND RDB$DEPENDED_ON_TYPE IN (0, 1) "
                                       "AND RDB$DEPENDENT_TYPE IN (1, 2, 3, 5, 15, 18, 19) "
                                       "AND RDB$DEPENDENT_NAME <> :NAME"),
                        {{QStringLiteral("NAME"), found[i].name}})) {
            if (!found.contains(d))
                found.append(d);
        }
    }
    QSet<QString> views;
    for (const Dependent& d : found) {
        if (d.type == TypeView)
            views.insert(d.name);
    }

    DependentObjects saved;
    // Views: a view is made after the views it stands on.
    QList<View> pending;
    QHash<QString, QSet<QString>> under; // view -> dropped views it uses
    for (const QString& view : views) {
        View v;
        v.name = view;
        v.source = sourceText(tr.queryValue(
            QStringLiteral("SELECT RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
            {{QStringLiteral("NAME"), view}})).trimmed();
        // Without its stored source a view could be dropped but not made again, so the run stops
        // here.
        if (v.source.isEmpty())
            throw os::Exception(NotRestorable.arg(view, QStringLiteral("нет исходного текста")));
        // The column names are listed in the new CREATE VIEW, because they may differ from the
        // names its SELECT yields.
        for (const fb::Row& r : tr.queryRows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                                            "WHERE RDB$RELATION_NAME = :NAME ORDER BY RDB$FIELD_POSITION"),
                                             {{QStringLiteral("NAME"), view}}))
            v.columns.append(QuotedName(name(r[0])));
        // A view's triggers disappear with it, so they are saved as complete CREATE statements.
        // Triggers marked as system ones are left out.
        for (const fb::Row& r : tr.queryRows(
                 QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                                "COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                "WHERE RDB$RELATION_NAME = :NAME AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                 {{QStringLiteral("NAME"), view}})) {
            const QString source = sourceText(r[4]).trimmed();
            if (source.isEmpty())
                throw os::Exception(NotRestorable.arg(name(r[0]), QStringLiteral("нет исходного текста")));
            // The stored source already begins with AS. All values go into one arg call, which
            // replaces the markers in a single pass, so a percent sign followed by a digit inside
            // the source stays untouched.
            v.triggers.append(QStringLiteral("CREATE TRIGGER %1 FOR %2 %3 %4 POSITION %5\n%6")
                                  .arg(QuotedName(name(r[0])), QuotedName(view),
                                       r[3].toInt() == 1 ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE"),
                                       triggerTypeText(r[1].toInt()), QString::number(r[2].toInt()), source));
        }
        const QString owner = name(tr.queryValue(
            QStringLiteral("SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
            {{QStringLiteral("NAME"), view}}));
        // Dropping a view also removes the rights granted on it, so each is turned into a GRANT
        // statement to run after the view is made again.
        for (const fb::Row& r : tr.queryRows(
                 QStringLiteral("SELECT RDB$USER, RDB$USER_TYPE, RDB$PRIVILEGE, COALESCE(RDB$GRANT_OPTION, 0), "
                                "RDB$FIELD_NAME FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = :NAME"),
                 {{QStringLiteral("NAME"), view}})) {
            const QString user = name(r[0]);
            // The owner's own rights come with the new view.
            if (user == owner)
                continue;
            static const QHash<QString, QString> privileges = {
                {QStringLiteral("S"), QStringLiteral("SELECT")}, {QStringLiteral("I"), QStringLiteral("INSERT")},
                {QStringLiteral("U"), QStringLiteral("UPDATE")}, {QStringLiteral("D"), QStringLiteral("DELETE")},
                {QStringLiteral("R"), QStringLiteral("REFERENCES")}};
            // The words that go before the grantee's name, by user type. A plain user, type 8, has
            // none; since that entry is empty, an unknown type has to be detected with contains
            // and not by an empty value.
            static const QHash<int, QString> grantees = {
                {8, QString()}, {13, QStringLiteral("ROLE ")}, {5, QStringLiteral("PROCEDURE ")},
                {2, QStringLiteral("TRIGGER ")}, {1, QStringLiteral("VIEW ")}, {15, QStringLiteral("FUNCTION ")},
                {18, QStringLiteral("PACKAGE ")}};
            const QString privilege = privileges.value(name(r[2]));
            if (privilege.isEmpty() || !grantees.contains(r[1].toInt()))
                continue;
            const QString column = r[4].isNull() ? QString() : QStringLiteral(" (%1)").arg(QuotedName(name(r[4])));
            // PUBLIC has to stay unquoted, as quotes would turn it into the name of an ordinary
            // user.
            const QString grantee = user == QLatin1String("PUBLIC") && r[1].toInt() == 8 ? user : QuotedName(user);
            // An UPDATE right on one column, given to a role with grant option, becomes: GRANT
            // UPDATE ("NAME") ON "V" TO ROLE "R" WITH GRANT OPTION.
            v.grants.append(QStringLiteral("GRANT %1%2 ON %3 TO %4%5%6")
                                .arg(privilege, column, QuotedName(view), grantees.value(r[1].toInt()), grantee,
                                     r[3].toInt() == 1 ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        }
        for (const fb::Row& r : tr.queryRows(
                 QStringLiteral("SELECT DISTINCT RDB$DEPENDED_ON_NAME FROM RDB$DEPENDENCIES "
                                "WHERE RDB$DEPENDENT_NAME = :NAME AND RDB$DEPENDENT_TYPE = 1"),
                 {{QStringLiteral("NAME"), view}})) {
            const QString base = name(r[0]);
            // Only views that will be dropped matter for the order; tables and untouched views
            // exist throughout. A view is not entered as its own base, since it would then wait
            // for itself.
            if (base != view && views.contains(base))
                under[view].insert(base);
        }
        pending.append(v);
    }
    QSet<QString> placed;
    // Each pass places one view whose bases have all been placed. If B reads A, A is ready first
    // and B in the next pass. When views remain and none is ready, they depend on each other in a
    // circle, and the exception ends a loop that could not finish.
    while (!pending.isEmpty()) {
        const auto ready = std::find_if(pending.begin(), pending.end(), [&](const View& v) {
            return placed.contains(under.value(v.name)) || under.value(v.name).isEmpty();
        });
        if (ready == pending.end())
            throw os::Exception(NotRestorable.arg(pending.first().name, QStringLiteral("круговая зависимость")));
        placed.insert(ready->name);
        saved.m_views.append(*ready);
        // The view is copied to m_views first, because erase invalidates the iterator.
        pending.erase(ready);
    }

    // Triggers and procedures keep their declarations; only the bodies go.
    // A computed column keeps its type over a stand-in expression, and a
    // CHECK constraint is dropped and added again.
    QSet<QString> checks;
    for (const Dependent& d : found) {
        if (d.type == TypeTrigger) {
            // A CHECK constraint shows up among the dependents as its triggers, so every trigger
            // is first looked up as part of a constraint.
            const auto check = tr.queryOptionalRow(
                QStringLiteral("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$RELATION_NAME, T.RDB$TRIGGER_SOURCE "
                               "FROM RDB$CHECK_CONSTRAINTS CC "
                               "JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = CC.RDB$CONSTRAINT_NAME "
                               "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME "
                               "WHERE CC.RDB$TRIGGER_NAME = :NAME AND RC.RDB$CONSTRAINT_TYPE = 'CHECK'"),
                {{QStringLiteral("NAME"), d.name}});
            if (check) {
                const QString constraint = name((*check)[0]);
                // Both triggers lead to the same constraint, and a second entry would drop and add
                // it twice.
                if (checks.contains(constraint))
                    continue; // its other trigger
                checks.insert(constraint);
                const QString source = sourceText((*check)[2]).trimmed();
                if (source.isEmpty())
                    throw os::Exception(NotRestorable.arg(constraint, QStringLiteral("нет исходного текста")));
                const QString table = QuotedName(name((*check)[1]));
                // The stored source includes the word CHECK and can follow the constraint's name
                // directly. For a constraint the emptied statement is a real drop.
                saved.m_bodies.append(
                    {constraint,
                     QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, QuotedName(constraint)),
                     QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3").arg(table, QuotedName(constraint), source)});
                continue;
            }
        }
        if (d.type == TypeComputed) {
            // The dependent's name is that of the field source behind the computed column, not of
            // the column itself, so the table and column are found through RDB$FIELD_SOURCE. The
            // condition on RDB$VIEW_BLR restricts the search to tables.
            const auto row = tr.queryOptionalRow(
                QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$COMPUTED_SOURCE, ")
                    + FieldTypeColumns
                    + QStringLiteral(
                        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                        "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                        "LEFT JOIN RDB$COLLATIONS CO ON CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                        "AND CO.RDB$COLLATION_ID = F.RDB$COLLATION_ID "
                        "WHERE RF.RDB$FIELD_SOURCE = :NAME AND R.RDB$VIEW_BLR IS NULL"),
                {{QStringLiteral("NAME"), d.name}});
            if (!row)
                continue; // an expression column of a view: made again with the view
            const QString column = name((*row)[0]) + u'.' + name((*row)[1]);
            QString source = sourceText((*row)[2]).trimmed();
            const QString type = dataType(*row, 3);
            if (source.isEmpty() || type.isEmpty())
                throw os::Exception(NotRestorable.arg(column, QStringLiteral("нет исходного текста или типа")));
            // COMPUTED BY takes an expression in parentheses, so a source stored as A + B becomes
            // (A + B).
            if (!source.startsWith(u'('))
                source = u'(' + source + u')';
            const QString alter = QStringLiteral("ALTER TABLE %1 ALTER %2 COMPUTED BY ")
                                      .arg(QuotedName(name((*row)[0])), QuotedName(name((*row)[1])));
            // The cast of NULL refers to no column but keeps the computed column's type, so the
            // column itself remains in place in the meantime.
            saved.m_bodies.append({column, alter + QStringLiteral("(CAST(NULL AS %1))").arg(type), alter + source});
            continue;
        }
        // Functions, and the packages below, are refused and not rebuilt; the message tells the
        // user to drop them before the update and create them again afterwards.
        if (d.type == TypeFunction)
            throw os::Exception(NotRestorable.arg(
                d.name, QStringLiteral("это функция; удалите ее перед обновлением и создайте заново после него")));
        if (d.type == TypePackage || d.type == TypePackageBody)
            throw os::Exception(NotRestorable.arg(
                d.name, QStringLiteral("это пакет; удалите его перед обновлением и создайте заново после него")));
        if (d.type == TypeTrigger) {
            // A system trigger that belongs to no CHECK constraint gives no row here and is passed
            // over.
            const auto row = tr.queryOptionalRow(
                QStringLiteral("SELECT RDB$RELATION_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                               "WHERE RDB$TRIGGER_NAME = :NAME AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                {{QStringLiteral("NAME"), d.name}});
            // A view's own triggers are made again with the view.
            if (!row || views.contains(name((*row)[0])))
                continue;
            const QString source = sourceText((*row)[1]).trimmed();
            if (source.isEmpty())
                throw os::Exception(NotRestorable.arg(d.name, QStringLiteral("нет исходного текста")));
            const QString alter = QStringLiteral("ALTER TRIGGER %1\n").arg(QuotedName(d.name));
            // Only the body is replaced; the trigger's table, phase and position are not mentioned
            // and so stay as they are. The source carries its own AS, as the emptied form does.
            saved.m_bodies.append({d.name, alter + QStringLiteral("AS BEGIN END"), alter + source});
        } else if (d.type == TypeProcedure) {
            const auto row = tr.queryOptionalRow(
                QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                               "WHERE RDB$PROCEDURE_NAME = :NAME AND RDB$PACKAGE_NAME IS NULL"),
                {{QStringLiteral("NAME"), d.name}});
            // A missing row and an empty source are handled alike: both stop save().
            const QString source = row ? sourceText((*row)[0]).trimmed() : QString();
            if (source.isEmpty())
                throw os::Exception(NotRestorable.arg(d.name, QStringLiteral("нет исходного текста")));
            // ALTER PROCEDURE replaces the whole declaration, so the header is repeated in both
            // forms and the emptied procedure keeps its parameters. Unlike a trigger's source, a
            // procedure's does not include the AS, which is therefore added here.
            const QString alter =
                QStringLiteral("ALTER PROCEDURE %1%2\nAS\n").arg(QuotedName(d.name), procedureHeader(tr, d.name, textBlobSubType));
            saved.m_bodies.append({d.name, alter + QStringLiteral("BEGIN END"), alter + source});
        }
    }
    return saved;
}

// Bodies are emptied first, since a procedure or trigger that still reads a view would prevent its
// drop. The views then go in reverse creation order, so a view is dropped before those it stands
// on.
void DependentObjects::setAside(fb::Transaction& tr) const
{
    for (const Body& b : m_bodies)
        run(tr, b.emptied);
    for (auto v = m_views.crbegin(); v != m_views.crend(); ++v)
        run(tr, QStringLiteral("DROP VIEW %1").arg(QuotedName(v->name)));
}

// Undoes setAside() in the opposite order: views come back first, because the bodies may read
// them. It is meant to run after the columns have been altered, so the sources are compiled
// against the new columns.
void DependentObjects::restore(fb::Transaction& tr) const
{
    // Runs the statements in order and stops at the first that fails. A database error is turned
    // into a message naming the object, with the engine's own text passed along; other exceptions
    // go through unchanged.
    auto restoring = [&](const QString& name, const QStringList& statements) {
        try {
            for (const QString& sql : statements)
                run(tr, sql);
        } catch (const fb::Error& e) {
            throw os::Exception(RestoreFailed.arg(name, fb::userText(e)), e.message());
        }
    };
    for (const View& v : m_views) {
        restoring(v.name, {QStringLiteral("CREATE VIEW %1 (%2) AS\n%3")
                               .arg(QuotedName(v.name), v.columns.join(QStringLiteral(", ")), v.source)});
        // Triggers and rights refer to the view by name, so they can only follow its creation.
        // They are restored before the next view is made.
        restoring(v.name, v.triggers + v.grants);
    }
    // Emptied bodies get their source back, and dropped CHECK constraints are added again.
    for (const Body& b : m_bodies)
        restoring(b.name, {b.restored});
}

} // namespace jxddl
