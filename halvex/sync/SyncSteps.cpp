/*
 * Copies the school's details, classes and pupils from the school database into the environment
 * database, one step per method. The steps share state: SyncClasses fills ClassKeys and
 * m_classKeyParts, and SyncPupils uses them to place pupils and to build their keys, so the
 * classes must come first. Each step reads its source rows into memory, then writes under a
 * TStepWrites that commits them together or not at all. Failures are logged and returned as false,
 * not thrown on.
 */
#include "SyncSteps.h"

#include "DBConnector.h"
#include "halvex/base/RecordRows.h"

#include "platform/fb/HeldRows.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <QHash>
#include <QMultiHash>

#include <cmath>

namespace {

const char* const kRootSql = "SELECT Obj_ID from OBJECT_ROOT_OBJECT(2)";
const char* const kShortNameSql = "select v from VAL_GET(:ID_OU, 2)";
const char* const kFullNameSql = "SELECT V FROM VAL_GET(:ID_OU, 5)";
const char* const kTypeSql = "SELECT I FROM VAL_GET(:ID_OU, 11)";
const char* const kKindSql = "SELECT I FROM VAL_GET(:ID_OU, 10)";
const char* const kNumberSql = "SELECT V FROM VAL_GET(:ID_OU, 17)";
// Parameters are bound by position, not by name, so the list passed in SyncSchool must follow this
// order: short name, full name, number, S_VID, S_TIP.
const char* const kUpdateSchoolSql =
    "UPDATE SCHOOLDICT SET SHORTNAME = :SHORTNAME, UPDATEDATE = current_date, S_NAIMENOVANIE = :S_NAIMENOVANIE, "
    "S_NOMER = :S_NOMER, S_VID =:S_VID, S_TIP =:S_TIP WHERE (CODE = 1)";

// SyncClasses reads the columns by index, 0 to 3, so their order here is part of the code below.
const char* const kClassesSql = " select UCG.FORMSTEP, UCG.FORMNUM, UCG.FORMINDEX, UCG.KEYFIELD from JX_CLASS_GET UCG";
// Looks the column up in Firebird's system tables, where unquoted names are stored in capitals. No
// row means that it still has to be added.
const char* const kFormIndexColumnSql =
    "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'FORMINDEX' AND RDB$RELATION_NAME = 'FORMDICT'";
const char* const kAddFormIndexSql = "ALTER TABLE FORMDICT ADD FORMINDEX VARCHAR(3)";
const char* const kFindClassSql =
    "select FIRST 1 fd.FORMCODE  FROM FORMDICT fd where fd.FORMNUM = :Param0 and fd.FORMSTEP = :Param1 and "
    "UPPER(fd.FORMINDEX) = Upper(:Param2)";
// Firebird generators stand outside transactions: a code drawn in a step that is rolled back is
// not given out again, which leaves a gap in the numbers.
const char* const kNewCodeSql = "SELECT GEN_ID(DICT_GEN, 1) FROM RDB$DATABASE";
const char* const kInsertClassSql =
    "INSERT INTO FORMDICT (FORMCODE, FORMNUM, FORMSTEP, FORMINDEX, FORMNAME, SCHOOL) VALUES (:FORMCODE, :FORMNUM, "
    ":FORMSTEP, :FORMINDEX, :KEYFIELD, (Select first 1 Code from SCHOOLDICT))";

const char* const kWebCounterColumnSql =
    "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'WEB_COUNTER' AND RDB$RELATION_NAME = 'SCBOYDIC'";
const char* const kAddWebCounterSql = "ALTER TABLE SCBOYDIC ADD WEB_COUNTER VARCHAR(3)";
// Each part of the key counts as empty text when it is Null: run together
// with a bare || one missing patronymic made the whole key Null, and such
// pupils were added again on every run.
const char* const kCurrentPupilsSql =
    "select COALESCE(fd.FORMSTEP,'')||COALESCE(fd.FORMNUM,'')||COALESCE(fd.FORMINDEX,'')||COALESCE(scb.FIRSTNAME,'')"
    "||COALESCE(scb.NAME,'')||COALESCE(scb.LASTNAME,'')||COALESCE(scb.S_SEX,'')||COALESCE(scb.S_BIRTHDAY,'') "
    "as KeyField, scb.SCBOYCODE, scb.FIRSTNAME, scb.NAME, scb.LASTNAME, scb.S_SEX, scb.S_BIRTHDAY, fd.FORMNAME "
    "from SCBOYDIC scb join FORMDICT fd on scb.FORM = fd.FORMCODE and scb.ISOLDSCBOY = 0";
// The first five columns stand in the order in which kCurrentPupilsSql strings them together.
// SyncPupils relies on that when it builds a missing key in a loop.
const char* const kSchoolPupilsSql =
    "SELECT sg.FIRSTNAME, sg.NAME, sg.LASTNAME, sg.S_SEX, sg.S_BIRTHDAY, sg.KEYFIELD, sg.KEYFIELDFull "
    "from JX_SCHOLAR_GET sg";
const char* const kInsertPupilSql =
    "INSERT INTO SCBOYDIC (FIRSTNAME, NAME, LASTNAME, S_SEX, S_BIRTHDAY, FORM, ISOLDSCBOY, S_DATA_PRIEMA, "
    "WEB_COUNTER, School) VALUES (:FIRSTNAME, :NAME, :LASTNAME, :S_SEX, :S_BIRTHDAY, :FORM, 0, CURRENT_DATE, 0, "
    "(Select first 1 Code from SCHOOLDICT))";
const char* const kMarkFormerSql = "UPDATE SCBOYDIC SET ISOLDSCBOY = 1 WHERE (SCBOYCODE = :SCBOYCODE)";

QString sql(const char* text)
{
    return QString::fromUtf8(text);
}

// The current row and the rest of an opened dataset.
QList<fb::Row> remainingRows(fb::Query& dataset)
{
    QList<fb::Row> rows;
    // OpenQuery has already fetched the first row, so it is taken before next() is called; a plain
    // while over next() would lose it.
    if (dataset.hasRow()) {
        do
            rows.append(dataset.row());
        while (dataset.next());
    }
    return rows;
}

// A part of a key as the engine runs it together: Null gives the empty
// text, integers their digits, a date YYYY-MM-DD.
QString keyPart(const fb::Value& v)
{
    // The text has to match, character for character, what the engine produces in
    // kCurrentPupilsSql. Any difference would make an unchanged pupil look new and mark the old
    // record former.
    switch (v.kind()) {
    case fb::Value::Kind::Null: return {};
    case fb::Value::Kind::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return v.toString();
    }
}

fb::Value textOf(const fb::Value& v)
{
    return fb::Value(v.toString());
}

// A pupil as the log names one: surname, name and patronymic.
QString pupilName(const fb::Value& surname, const fb::Value& name, const fb::Value& patronymic)
{
    // Missing and blank parts are left out, so no double spaces arise: "A", Null and " C " give "A
    // C".
    QStringList parts;
    for (const fb::Value* part : {&surname, &name, &patronymic})
        if (!part->isNull() && !part->toString().trimmed().isEmpty())
            parts << part->toString().trimmed();
    return parts.join(u' ');
}

// The same child whatever the school changed: sex and birthday.
QString childKey(const fb::Value& sex, const fb::Value& birthday)
{
    // Sex 1 and 5 March 2010 give "1|2010-03-05". Different children can share such a key, so it
    // only helps to word the log and never decides what is written.
    return keyPart(sex) + u'|' + keyPart(birthday);
}

// A step's writes as a whole: committed when the step succeeds, rolled back
// when it fails or is left by an exception.
class TStepWrites
{
public:
    // The log function is captured by value, since the connector keeps the callback until the step
    // ends. Only the first failed try for a row is logged, or a long wait would fill the log. If
    // BeginWrites throws, the object never comes to exist and nothing is rolled back.
    TStepWrites(TDBConnector& c, const TSyncSteps::LogFunction& log) : m_c(c)
    {
        m_c.BeginWrites([log](bool first) {
            if (first)
                log(QStringLiteral("Запись занята другим пользователем. Жду, пока он её освободит (до %1 с)...")
                        .arg(fb::defaultLockTimeoutSeconds()));
        });
    }
    ~TStepWrites()
    {
        if (!m_done)
            m_c.RollbackWrites();
    }
    TStepWrites(const TStepWrites&) = delete;
    TStepWrites& operator=(const TStepWrites&) = delete;
    void commit()
    {
        // m_done is set only after the commit has succeeded; if it throws, the destructor still
        // rolls back.
        m_c.CommitWrites();
        m_done = true;
    }

private:
    TDBConnector& m_c;
    bool m_done = false;
};

// What the log says of a failed step; what: what the step writes.
QString failureText(const std::exception& e, const QString& what)
{
    // By the time a step's catch block calls this, unwinding has destroyed the TStepWrites, so the
    // text can say that the step's changes are undone.
    if (const auto* held = dynamic_cast<const fb::HeldRowError*>(&e))
        return QStringLiteral("В базе данных \"Quillon\" эти данные изменяет другой пользователь дольше %1 с: %2 не "
                              "записаны, изменения этого шага отменены. Запустите синхронизацию ещё раз, когда он "
                              "закончит работу.")
            .arg(held->seconds())
            .arg(what);
    return os::exceptionMessage(e);
}

} // namespace

TSyncSteps::TSyncSteps(LogFunction log, ProgressFunction progress)
    : m_log(std::move(log))
    , m_progress(std::move(progress))
{
}

// k counts from 0, so four rows report 0, 25, 50 and 75. Of eight rows, k = 1 gives 12.5 and so
// 12, while k = 3 gives 37.5 and so 38. A count of 0 cannot reach the division, as the loops then
// do not run.
void TSyncSteps::rowDone(int k, int count)
{
    // Halves to even, as the original's rounding did.
    m_progress(static_cast<int>(std::nearbyint(k * 100.0 / count)));
}

bool TSyncSteps::SyncSchool(TDBConnector& c)
{
    try {
        SchoolRootID = c.GetValue(sql(kRootSql), c.SchoolQuery()).toLongLong();
        const QList<fb::Value> root{fb::Value(static_cast<long long>(SchoolRootID))};
        // Reads one property of the root object. All of these reads are done before the writes
        // begin, so a failure in them leaves the environment database unchanged.
        const auto read = [&](const char* text) {
            return fb::Value::fromVariant(c.GetValueParams(sql(text), root, c.SchoolQuery()));
        };
        const fb::Value shortName = read(kShortNameSql);
        fb::Value fullName = read(kFullNameSql);
        const fb::Value type = read(kTypeSql);
        const fb::Value kind = read(kKindSql);
        const fb::Value number = read(kNumberSql);
        // Text beyond 100 characters is cut off, so a name of 130 keeps its first 100. A Null is
        // not of kind String and goes through as it is.
        if (fullName.kind() == fb::Value::Kind::String)
            fullName = fb::Value(fullName.toString().left(100));
        TStepWrites writes(c, m_log);
        c.GetValueParams(sql(kUpdateSchoolSql), {shortName, fullName, number, kind, type}, c.EnvQuery());
        // Returning here leaves writes uncommitted, and its destructor ends the step with a
        // rollback.
        if (c.LastRowsAffected() == 0) {
            // Without the school's row every class and pupil would be
            // written without a school.
            m_log(QStringLiteral("В базе данных \"Quillon\" нет записи школы с кодом 1."));
            return false;
        }
        writes.commit();
        return true;
    } catch (const std::exception& e) {
        m_log(failureText(e, QStringLiteral("наименование школы")));
        return false;
    }
}

bool TSyncSteps::SyncClasses(TDBConnector& c)
{
    try {
        // An empty class list is not a failure: the step succeeds and the run goes on to the
        // pupils with no class keys stored.
        if (!c.OpenQuery(sql(kClassesSql), {}, c.SchoolDataset())) {
            m_log(QStringLiteral("Учебные коллективы не найдены"));
            return true;
        }
        const QList<fb::Row> rows = remainingRows(c.SchoolDataset());
        // Must come before TStepWrites: outside a step GetValue commits the ALTER TABLE at once,
        // and Firebird lets other statements use a new column only after that commit.
        if (velmor::VarIsEmpty(c.GetValue(sql(kFormIndexColumnSql), c.EnvQuery())))
            c.GetValue(sql(kAddFormIndexSql), c.EnvQuery());
        m_progress(0);
        TStepWrites writes(c, m_log);
        const int count = static_cast<int>(rows.size());
        QMultiHash<QString, QString> added; // child key -> the name of a pupil added
        for (int k = 0; k < count; ++k) {
            const fb::Row& row = rows.at(k);
            const fb::Value& formStep = row[0];
            const fb::Value& formNum = row[1];
            const fb::Value formIndex = textOf(row[2]);
            // Number comes before step here, the reverse of the order in which the rows deliver
            // them. The letter is compared without regard to case, so a class entered with a small
            // letter is found and not added twice.
            QVariant code = c.GetValueParams(sql(kFindClassSql), {formNum, formStep, formIndex}, c.EnvQuery());
            if (velmor::VarIsEmpty(code)) {
                code = c.GetValue(sql(kNewCodeSql), c.EnvQuery());
                // The display name is the number followed by the letter, so 7 and "B" give "7B";
                // the step is not part of it.
                const QString name = keyPart(formNum) + formIndex.toString();
                c.GetValueParams(sql(kInsertClassSql), {fb::Value::fromVariant(code), formNum, formStep, formIndex, name},
                                 c.EnvQuery());
            }
            const QVariant key = row[3].isNull() ? velmor::VarNull() : QVariant(row[3].toString());
            // Recorded for classes found as well as for new ones, since SyncPupils looks up the
            // class of each pupil it adds here.
            ClassKeys.SetValue(key, code);
            // Step, number and letter run together, as at the start of the key in
            // kCurrentPupilsSql: 2, 7 and "B" give "27B".
            m_classKeyParts.SetValue(key, keyPart(formStep) + keyPart(formNum) + keyPart(row[2]));
            rowDone(k, count);
        }
        // The message follows the commit, so the log never reports classes that were not stored.
        // The count covers all the classes read, not just the new ones.
        writes.commit();
        m_log(QStringLiteral("Синхронизирована учебных коллективов ") + QString::number(count));
        return true;
    } catch (const std::exception& e) {
        // Keys gathered for classes that were rolled back name nothing.
        ClassKeys.Clear();
        m_classKeyParts.Clear();
        m_log(failureText(e, QStringLiteral("учебные коллективы")));
        return false;
    }
}

bool TSyncSteps::SyncPupils(TDBConnector& c)
{
    try {
        // Done ahead of the step's writes for the same reason as the column in SyncClasses: the
        // change has to be committed before an insert names it.
        if (velmor::VarIsEmpty(c.GetValue(sql(kWebCounterColumnSql), c.EnvQuery())))
            c.GetValue(sql(kAddWebCounterSql), c.EnvQuery());

        fb::Query& current = c.EnvDataset();
        // Each current pupil's name, class and child key by SCBOYCODE, for
        // the log of those marked former.
        struct Current
        {
            QString name, form, child;
        };
        QHash<QString, Current> currentPupils;
        // PupilKeys maps the full key of each current pupil to the SCBOYCODE. The cursor is read
        // to its end here because BeginWrites later commits the transaction it belongs to.
        if (c.OpenQuery(sql(kCurrentPupilsSql), {}, current)) {
            do {
                PupilKeys.SetValue(velmor::ValueToVariant(current.value(0), current.column(0)),
                                   velmor::ValueToVariant(current.value(1), current.column(1)));
                // Filed under the code as text, the form in which the loop over the former pupils
                // looks it up.
                currentPupils.insert(current.value(1).toString(),
                                     {pupilName(current.value(2), current.value(3), current.value(4)),
                                      current.value(7).toString().trimmed(),
                                      childKey(current.value(5), current.value(6))});
            } while (current.next());
        }

        // Returns before anything is marked, so an empty answer from the school side does not turn
        // every current pupil into a former one.
        if (!c.OpenQuery(sql(kSchoolPupilsSql), {}, c.SchoolDataset())) {
            m_log(QStringLiteral("Учащиеся не найдены"));
            return true;
        }
        const QList<fb::Row> rows = remainingRows(c.SchoolDataset());
        m_progress(0);
        TStepWrites writes(c, m_log);
        const int count = static_cast<int>(rows.size());
        QMultiHash<QString, QString> added; // child key -> the name of a pupil added
        for (int k = 0; k < count; ++k) {
            const fb::Row& row = rows.at(k);
            const QString classKey = row[5].toString();
            QString key = row[6].toString();
            // Only a Null is replaced. With class parts "27B" and the fields "F", "N", "L", 1 and
            // 2010-03-05, the key becomes "27BFNL12010-03-05".
            if (row[6].isNull()) {
                // The school side left the key out: build it by the rule the
                // environment side's key follows.
                key = m_classKeyParts.GetValue(classKey).toString();
                for (int part = 0; part < 5; ++part)
                    key += keyPart(row[part]);
            }
            // A match means that nothing about the pupil has changed. Taking the key out leaves in
            // PupilKeys, after the loop, just those the school did not list.
            if (PupilKeys.HasKey(key)) {
                PupilKeys.DeleteKey(key);
            } else {
                // The class code comes from ClassKeys, so the insert depends on SyncClasses having
                // run on this same object.
                added.insert(childKey(row[3], row[4]), pupilName(row[0], row[1], row[2]));
                c.GetValueParams(sql(kInsertPupilSql),
                                 {textOf(row[0]), textOf(row[1]), textOf(row[2]), row[3], row[4],
                                  fb::Value::fromVariant(ClassKeys.GetValue(classKey))},
                                 c.EnvQuery());
            }
            rowDone(k, count);
        }
        // Whoever the school no longer lists under the same data has left
        // it: a renamed or moved pupil is marked former and added anew, and
        // the log says so of each.
        QStringList formerLines;
        // Entries are read by index and none is removed here, so the indexes stay valid
        // throughout.
        for (int i = 0; i < PupilKeys.Count(); ++i) {
            const QVariant code = PupilKeys.GetValueAt(i);
            c.GetValueParams(sql(kMarkFormerSql), {fb::Value::fromVariant(code)}, c.EnvQuery());
            const Current was = currentPupils.value(code.toString());
            const QString who = was.form.isEmpty() ? was.name : QStringLiteral("%1 (%2)").arg(was.name, was.form);
            // Exactly one added pupil with the same sex and birthday is taken for the same child
            // under new data. None means that the pupil has left; with two or more the match would
            // be a guess, so the log reports a leaver as well. The database update is the same in
            // each case.
            const QStringList anew = added.values(was.child);
            formerLines << (anew.size() == 1
                                ? QStringLiteral("%1: данные в базе школы изменились, прежняя запись отмечена "
                                                 "выбывшим, добавлена новая: %2.")
                                      .arg(who, anew.constFirst())
                                : QStringLiteral("%1: в базе школы больше нет, запись отмечена выбывшим.").arg(who));
        }
        writes.commit();
        // The lines were collected during the loop and are logged only after the commit, so a step
        // that is rolled back does not report pupils as former.
        for (const QString& line : formerLines)
            m_log(line);
        m_log(QStringLiteral("Синхронизирована учащихся ") + QString::number(count));
        return true;
    } catch (const std::exception& e) {
        m_log(failureText(e, QStringLiteral("учащиеся")));
        return false;
    }
}
