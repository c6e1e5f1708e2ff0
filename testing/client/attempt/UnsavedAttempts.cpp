#include "UnsavedAttempts.h"

#include "QuestInfo.h"
#include "QuestStore.h"
#include "Scoring.h"
#include "common/mDialogs.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"
#include "testing/db/Data.h"
#include "testing/db/TestSqlHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr int FileVersion = 3;
const QString Suffix = QStringLiteral(".attempt");
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder = OwnerFile | QFileDevice::ExeOwner;

// The key of the files' digests is a secret of the database itself: made at
// random the first time a run needs it, kept in its preferences, read over
// the connection at a run's start and held in this process's memory only, so
// that a file passes only where its writer could read the database.
const QString KeyPreference = QStringLiteral("TARNEL.KEPTATTEMPTS.KEY");
const QString ReadKeySql =
    QStringLiteral("SELECT VALUESTR FROM PREFERENCES WHERE USERID = 0 AND KEYSTR = :KEYSTR");
const QString MakeKeySql =
    QStringLiteral("INSERT INTO PREFERENCES (USERID, KEYSTR, VALUESTR) VALUES (0, :KEYSTR, :VALUESTR)");
constexpr int KeyBytes = 32;

// The keys read this run, by database (databaseKey).
QHash<QString, QByteArray>& heldKeys()
{
    static QHash<QString, QByteArray> keys;
    return keys;
}

QByteArray readSecret()
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(dmStat->dbStat, options);
    fb::TransactionGuard guard(tr);
    const std::optional<fb::Value> value = tr.queryOptionalValue(ReadKeySql, {{QStringLiteral("KEYSTR"), KeyPreference}});
    guard.commit();
    const QByteArray key = value && !value->isNull() ? QByteArray::fromHex(value->toString().toLatin1()) : QByteArray();
    return key.size() == KeyBytes ? key : QByteArray();
}

// The database's key, made when it has none (another program making it at
// the same time wins on the table's key, and both then read the same).
QByteArray databaseSecret(bool Make)
{
    QByteArray key = readSecret();
    if (!key.isEmpty() || !Make)
        return key;
    QByteArray made(KeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(made.data()), KeyBytes / 4);
    try {
        fb::Transaction tr(dmStat->dbStat, fb::TransactionOptions::readCommitted());
        fb::TransactionGuard guard(tr);
        tr.execute(MakeKeySql, {{QStringLiteral("KEYSTR"), KeyPreference},
                                {QStringLiteral("VALUESTR"), QString::fromLatin1(made.toHex())}});
        guard.commit();
    } catch (const fb::Error& e) {
        if (e.isLostConnection())
            throw;
        qWarning().noquote() << "the key of kept attempts was not made:" << e.message();
    }
    return readSecret();
}

// The digest of a file's body under the database's key.
QByteArray digestOf(const QByteArray& Body, const QByteArray& Key)
{
    return QMessageAuthenticationCode::hash(Body, Key, QCryptographicHash::Sha256).toHex();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char(a[i] ^ b[i]);
    return diff == 0;
}

// Makes the folder, readable by its owner only.
bool ownFolder(const QString& Path)
{
    return QDir().mkpath(Path) && QFile::setPermissions(Path, OwnerFolder);
}

QString dateText(const QDate& Date)
{
    return Date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString pupilName(int UserID)
{
    const QString name = dmStat->GetSQLValue(QStringLiteral("SELECT UName FROM ScBoyDic WHERE ScBoyCode = :CODE"), 0,
                                             {{QStringLiteral("CODE"), UserID}});
    return name.isEmpty() ? QString::number(UserID) : name;
}

QString testName(int TestID)
{
    const QString name = dmStat->GetSQLValue(QStringLiteral("SELECT TName FROM Tarnel WHERE TID = :TID"), 0,
                                             {{QStringLiteral("TID"), TestID}});
    return name.isEmpty() ? QString::number(TestID) : name;
}

// What a kept file holds: only what the pupil did.
struct KeptRun
{
    QString Database;
    int TestID = 0;
    int UserID = 0;
    QDateTime TestDate;
    QTime ExecTime;
    QDate ElementDate;
    QList<int> Questions;         // the top-level questions, in the run's order
    QHash<int, QString> Answers; // by question, sub-questions too
};

QJsonObject runToJson(const TAttemptRecord& a, const QString& Database)
{
    QJsonArray questions;
    for (const AttemptQuestion& q : a.Questions)
        questions.append(q.QID);
    QJsonArray answers;
    for (const AttemptAnswer& r : a.Answers)
        answers.append(QJsonObject{{QStringLiteral("question"), r.QID}, {QStringLiteral("answer"), r.Answer}});
    return QJsonObject{{QStringLiteral("version"), FileVersion},
                       {QStringLiteral("database"), Database},
                       {QStringLiteral("test"), a.TestID},
                       {QStringLiteral("pupil"), a.UserID},
                       {QStringLiteral("date"), a.TestDate.toString(Qt::ISODate)},
                       {QStringLiteral("time"), a.ExecTime.toString(QStringLiteral("HH:mm:ss.zzz"))},
                       {QStringLiteral("elementDate"), a.ElementDate.toString(Qt::ISODate)},
                       {QStringLiteral("questions"), questions},
                       {QStringLiteral("answers"), answers}};
}

bool runFromJson(const QJsonObject& Json, KeptRun& Run)
{
    if (Json.value(QStringLiteral("version")).toInt() != FileVersion)
        return false;
    Run.Database = Json.value(QStringLiteral("database")).toString();
    Run.TestID = Json.value(QStringLiteral("test")).toInt();
    Run.UserID = Json.value(QStringLiteral("pupil")).toInt();
    Run.TestDate = QDateTime::fromString(Json.value(QStringLiteral("date")).toString(), Qt::ISODate);
    Run.ExecTime = QTime::fromString(Json.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm:ss.zzz"));
    Run.ElementDate = QDate::fromString(Json.value(QStringLiteral("elementDate")).toString(), Qt::ISODate);
    for (const QJsonValue& v : Json.value(QStringLiteral("questions")).toArray())
        Run.Questions.append(v.toInt());
    for (const QJsonValue& v : Json.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject r = v.toObject();
        Run.Answers.insert(r.value(QStringLiteral("question")).toInt(), r.value(QStringLiteral("answer")).toString());
    }
    return !Run.Database.isEmpty() && Run.TestID != 0 && Run.UserID != 0 && Run.TestDate.isValid()
        && Run.ExecTime.isValid() && !Run.Questions.isEmpty() && !Run.Questions.contains(0);
}

enum class FileState {
    Good,
    Elsewhere, // kept for another database
    Changed,   // its digest does not match (edited, another database's, written by hand)
    Damaged,   // not a kept attempt's file at all, or not readable
};

// Reads a kept file meant for Database, checked under Key (empty: the
// database has none, and no file passes). What a changed file names (test,
// pupil, date) is read all the same, for the pupil's message only.
FileState readKeptFile(const QString& Path, const QString& Database, const std::function<QByteArray()>& Key,
                       KeptRun& Run)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return FileState::Damaged;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileState::Damaged;
    const qsizetype newline = content.indexOf('\n');
    const QByteArray digest = newline < 0 ? QByteArray() : content.left(newline);
    const QByteArray body = newline < 0 ? content : content.mid(newline + 1);
    QJsonParseError parsed;
    QJsonDocument json = QJsonDocument::fromJson(body, &parsed);
    if (parsed.error != QJsonParseError::NoError || !json.isObject())
        json = QJsonDocument::fromJson(content, &parsed);
    if (parsed.error != QJsonParseError::NoError || !json.isObject())
        return FileState::Damaged;
    const QJsonObject object = json.object();
    // Another database's file waits for a start there, checked by its key.
    const QString database = object.value(QStringLiteral("database")).toString();
    if (!database.isEmpty() && !SameDatabase(database, Database))
        return FileState::Elsewhere;
    Run.TestID = object.value(QStringLiteral("test")).toInt();
    Run.UserID = object.value(QStringLiteral("pupil")).toInt();
    Run.TestDate = QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate);
    const QByteArray key = newline < 0 ? QByteArray() : Key();
    if (key.isEmpty() || !sameBytes(digest, digestOf(body, key)))
        return FileState::Changed;
    return runFromJson(object, Run) ? FileState::Good : FileState::Damaged;
}

// The attempt of a kept run scored again from the test's own questions, as
// the run scores them; false when the test no longer holds every question.
bool scoreAgain(const KeptRun& Run, TAttemptRecord& Attempt)
{
    TTestQuestList list(Run.TestID, Run.Questions);
    if (list.Count() != Run.Questions.size())
        return false;
    try {
        for (int i = 0; i < list.Count(); ++i) {
            TQuest* q = list.Items(i);
            for (int j = 0; j < q->SubQuestions.Count(); ++j) {
                TQuest* sub = q->SubQuestions.Items(j);
                sub->UserAnswer = Run.Answers.value(sub->QID).left(MaxAnswerLength);
            }
            ScoreAnswer(*q, Run.Answers.value(q->QID));
        }
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false; // an answer the scoring cannot read (a formula): not the run's own
    }
    Attempt = RecordAttempt(list, Run.UserID, false, Run.TestDate, Run.ExecTime, true, false);
    if (Run.ElementDate.isValid())
        Attempt.ElementDate = Run.ElementDate;
    Attempt.Kept = true;
    return true;
}

const QString TestKindSql = QStringLiteral("SELECT TType, AllowOnce FROM Tarnel WHERE TID = :TID");
const QString FixedListSql = QStringLiteral("SELECT QuestionID FROM jx_TestQuestion WHERE TestID = :TID");
const QString GroupsSql = QStringLiteral(
    "SELECT G.GID, G.QuestionCount, (SELECT COUNT(*) FROM jx_GroupQuestion GQ WHERE GQ.GroupID = G.GID) "
    "FROM jx_Group G WHERE G.TestID = :TID");
const QString GroupQuestionsSql = QStringLiteral(
    "SELECT GQ.GroupID, GQ.QuestionID FROM jx_GroupQuestion GQ JOIN jx_Group G ON G.GID = GQ.GroupID "
    "WHERE G.TestID = :TID");
const QString StartedQuestionsSql = QStringLiteral("SELECT QuestionID FROM jx_Result WHERE TestInfoID = :TIID");

QList<int> sorted(QList<int> List)
{
    std::sort(List.begin(), List.end());
    return List;
}

// Whether the questions are a draw of the test: its fixed list whole, or
// from each group as many as it asks (all it has when it has fewer), none twice.
bool drawOfTest(int TestID, int Kind, const QList<int>& Questions, fb::Transaction& Tr)
{
    const fb::Params test{{QStringLiteral("TID"), TestID}};
    if (Kind == 0) {
        QList<int> fixed;
        for (const fb::Row& row : Tr.queryRows(FixedListSql, test))
            fixed.append(row[0].toInt());
        return sorted(fixed) == sorted(Questions);
    }
    if (QSet<int>(Questions.begin(), Questions.end()).size() != Questions.size())
        return false;
    QHash<int, int> drawn; // by group
    QSet<int> inGroups;
    for (const fb::Row& row : Tr.queryRows(GroupQuestionsSql, test)) {
        inGroups.insert(row[1].toInt());
        if (Questions.contains(row[1].toInt()))
            ++drawn[row[0].toInt()];
    }
    for (const int qid : Questions)
        if (!inGroups.contains(qid))
            return false;
    for (const fb::Row& row : Tr.queryRows(GroupsSql, test))
        if (drawn.value(row[0].toInt()) != qMax(0, qMin(row[1].toInt(), row[2].toInt())))
            return false;
    return true;
}

// Why a kept run is not one the test could have given, in the pupil's
// words; empty when it is. Attempt is the run scored again.
QString whyNotTheRun(const QString& Path, const KeptRun& Run, const TAttemptRecord& Attempt)
{
    if (Run.TestDate.date() > QFileInfo(Path).lastModified().date())
        return unsaved::DateReason;
    if (const QTime limit = TestTimeLimit(Run.TestID);
        limit.isValid() && limit.msecsSinceStartOfDay() > 0 && Run.ExecTime > limit)
        return unsaved::TimeReason;
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(dmStat->dbStat, options);
    fb::TransactionGuard guard(tr);
    const std::optional<fb::Row> test = tr.queryOptionalRow(TestKindSql, {{QStringLiteral("TID"), Run.TestID}});
    QString why;
    if (!test || !drawOfTest(Run.TestID, (*test)[0].toInt(), Run.Questions, tr)) {
        why = unsaved::DrawReason;
    } else if (!(*test)[1].isNull() && (*test)[1].toInt() != 0) {
        // A once-only run stored the questions it gave at its start.
        QList<int> started;
        if (const int stored = FindTestInfo(Run.TestID, Run.UserID, &tr))
            for (const fb::Row& row : tr.queryRows(StartedQuestionsSql, {{QStringLiteral("TIID"), stored}}))
                started.append(row[0].toInt());
        QList<int> given;
        for (const AttemptAnswer& answer : Attempt.Answers)
            given.append(answer.QID);
        if (started.isEmpty() || sorted(started) != sorted(given))
            why = unsaved::StartReason;
    }
    guard.commit();
    return why;
}

// Moves a refused file aside for the teacher; gives what the pupil is told.
QString refuse(const QString& Path, const KeptRun& Run, const QString& Reason)
{
    const QString name = QFileInfo(Path).fileName();
    const QString subject = Run.TestID != 0 && Run.UserID != 0 && Run.TestDate.isValid()
        ? unsaved::AttemptOfText.arg(testName(Run.TestID), pupilName(Run.UserID), dateText(Run.TestDate.date()))
        : unsaved::FileOfText.arg(name);
    const QString aside = RefusedAttemptsFolder();
    QString where;
    if (!ownFolder(aside)) {
        where = unsaved::NotMovedText.arg(QDir::toNativeSeparators(aside), QStringLiteral("не удалось создать папку"),
                                          QDir::toNativeSeparators(UnsavedAttemptsFolder()));
    } else {
        QFile file(Path);
        // A name of the folder not taken yet: a file moved before keeps its own.
        const QString target = QDir(aside).filePath(
            QDir(aside).exists(name) ? QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-' + name : name);
        where = file.rename(target)
            ? unsaved::MovedText.arg(QDir::toNativeSeparators(aside))
            : unsaved::NotMovedText.arg(QDir::toNativeSeparators(aside), file.errorString(),
                                        QDir::toNativeSeparators(UnsavedAttemptsFolder()));
    }
    return unsaved::FileRefusedText.arg(subject, Reason, where);
}

// A connection string with this computer's server taken off, and a local
// path made canonical.
QString databaseKey(const QString& Name)
{
    QString path = Name.trimmed();
    QString host;
    // "host:/path" or "host/port:/path"; a drive letter ("C:") is no host.
    const qsizetype colon = path.indexOf(u':');
    if (colon > 1 && !path.startsWith(u'/')) {
        host = path.left(colon).toLower();
        path = path.mid(colon + 1);
    }
    const QString server = host.section(u'/', 0, 0);
    if (server == u"localhost" || server.startsWith(QLatin1String("127."))
        || server == QSysInfo::machineHostName().toLower())
        host.clear();
    if (!host.isEmpty())
        return host + u':' + QDir::cleanPath(path);
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString UnsavedAttemptsFolder()
{
    return os::Paths::userConfigDir() + QStringLiteral("/Tarnel/unsaved");
}

QString RefusedAttemptsFolder()
{
    return UnsavedAttemptsFolder() + QStringLiteral("/refused");
}

bool SameDatabase(const QString& Name1, const QString& Name2)
{
    return databaseKey(Name1) == databaseKey(Name2);
}

bool PrepareKeptAttempts(const QString& Database)
{
    QByteArray key;
    try {
        key = databaseSecret(true);
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        qWarning().noquote() << "the key of kept attempts was not read:" << e.what();
    }
    if (key.isEmpty())
        heldKeys().remove(databaseKey(Database));
    else
        heldKeys().insert(databaseKey(Database), key);
    return !key.isEmpty();
}

QByteArray AttemptFileContent(const TAttemptRecord& Attempt, const QString& Database)
{
    const QByteArray key = heldKeys().value(databaseKey(Database));
    if (key.isEmpty())
        return {};
    const QByteArray body = QJsonDocument(runToJson(Attempt, Database)).toJson();
    return digestOf(body, key) + '\n' + body;
}

bool KeepUnsavedAttempt(const TAttemptRecord& Attempt, const QString& Database, QString& Why)
{
    const QString folder = UnsavedAttemptsFolder();
    if (!ownFolder(folder)) {
        Why = QStringLiteral("не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QByteArray content = AttemptFileContent(Attempt, Database);
    if (content.isEmpty()) {
        Why = unsaved::NoKeyText;
        return false;
    }
    // Named by the time first, so that a listing by name is oldest first.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"))
                       + QUuid::createUuid().toString(QUuid::WithoutBraces) + Suffix;
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerFile)
        || file.write(content) < 0 || !file.commit()) {
        Why = QStringLiteral("не удалось записать файл «%1» (%2).")
                  .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    // The file's own date is the program's clock, as the run's date inside it
    // is: a file system whose clock stands apart from the computer's (a
    // shared folder's server) never makes a genuine file look dated before
    // its run.
    QFile written(file.fileName());
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return true;
}

int StoreUnsavedAttempts(const QString& Database)
{
    const QDir folder(UnsavedAttemptsFolder());
    int stored = 0;
    // Read once, when a file for this database is met; never made here: a
    // database without a key has no genuine file.
    std::optional<QByteArray> secret;
    const auto key = [&secret] {
        if (!secret)
            secret = databaseSecret(false);
        return *secret;
    };
    for (const QString& name : folder.entryList({QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        // Another copy of the program on this computer may be at the same file.
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.tryLock(0) || !QFile::exists(path))
            continue;
        // The pupil is told once the file is let go: a program ended while
        // a box is up leaves no lock behind.
        const auto tell = [&lock](void (*Box)(const QString&), const QString& Text) {
            lock.unlock();
            Box(Text);
        };
        KeptRun run;
        switch (readKeptFile(path, Database, key, run)) {
        case FileState::Elsewhere:
            continue; // kept for another database: it waits for a start there
        case FileState::Changed:
            tell(&Err, refuse(path, run, unsaved::ChangedReason));
            continue;
        case FileState::Damaged:
            tell(&Err, refuse(path, run, unsaved::DamagedReason));
            continue;
        case FileState::Good:
            break;
        }
        TAttemptRecord attempt;
        if (!scoreAgain(run, attempt)) {
            tell(&Err, refuse(path, run, unsaved::NotScoredReason));
            continue;
        }
        if (const QString why = whyNotTheRun(path, run, attempt); !why.isEmpty()) {
            tell(&Err, refuse(path, run, why));
            continue;
        }
        StoreOutcome outcome = StoreOutcome::NotStored;
        try {
            outcome = StoreWithReconnect(attempt, false);
        } catch (const os::EAbort&) {
            continue; // the pupil stopped it (an element question): the file stays
        }
        if (outcome == StoreOutcome::AlreadyStored) {
            // Stored before (Tarnel ended before the file went): nothing new to say.
            QFile::remove(path);
            continue;
        }
        if (outcome != StoreOutcome::Stored && outcome != StoreOutcome::EarlierKept)
            continue;
        QFile::remove(path);
        ++stored;
        const QString text = outcome == StoreOutcome::Stored ? unsaved::StoredText
                           : IsTrainingTest(attempt.TestID) ? unsaved::NewerKeptText
                                                            : unsaved::EarlierKeptText;
        tell(&Info, text.arg(testName(attempt.TestID), pupilName(attempt.UserID), dateText(attempt.TestDate.date())));
    }
    return stored;
}
