#include "UnsavedAttempts.h"

#include "QuestInfo.h"
#include "QuestStore.h"
#include "Scoring.h"
#include "common/mDialogs.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "platform/os/SiteSecrets.h"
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
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

namespace {

constexpr int FileVersion = 2;
const QString Suffix = QStringLiteral(".attempt");
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder = OwnerFile | QFileDevice::ExeOwner;

// The digest of a file's body under the installation's program key.
QByteArray digestOf(const QByteArray& Body)
{
    return QMessageAuthenticationCode::hash(Body, os::SiteSecrets::programKey().toUtf8(), QCryptographicHash::Sha256)
        .toHex();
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
    Changed, // its digest does not match (edited, another installation's, written by hand)
    Damaged, // not a kept attempt's file at all, or not readable
};

// Reads a kept file. What a changed file names (test, pupil, date) is read
// all the same, for the pupil's message only.
FileState readKeptFile(const QString& Path, KeptRun& Run)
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
    Run.TestID = object.value(QStringLiteral("test")).toInt();
    Run.UserID = object.value(QStringLiteral("pupil")).toInt();
    Run.TestDate = QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate);
    if (newline < 0 || !sameBytes(digest, digestOf(body)))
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

QByteArray AttemptFileContent(const TAttemptRecord& Attempt, const QString& Database)
{
    const QByteArray body = QJsonDocument(runToJson(Attempt, Database)).toJson();
    return digestOf(body) + '\n' + body;
}

bool KeepUnsavedAttempt(const TAttemptRecord& Attempt, const QString& Database, QString& Why)
{
    const QString folder = UnsavedAttemptsFolder();
    if (!ownFolder(folder)) {
        Why = QStringLiteral("не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Named by the time first, so that a listing by name is oldest first.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"))
                       + QUuid::createUuid().toString(QUuid::WithoutBraces) + Suffix;
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerFile)
        || file.write(AttemptFileContent(Attempt, Database)) < 0 || !file.commit()) {
        Why = QStringLiteral("не удалось записать файл «%1» (%2).")
                  .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    return true;
}

int StoreUnsavedAttempts(const QString& Database)
{
    const QDir folder(UnsavedAttemptsFolder());
    int stored = 0;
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
        switch (readKeptFile(path, run)) {
        case FileState::Changed:
            tell(&Err, refuse(path, run, unsaved::ChangedReason));
            continue;
        case FileState::Damaged:
            tell(&Err, refuse(path, run, unsaved::DamagedReason));
            continue;
        case FileState::Good:
            break;
        }
        if (!SameDatabase(run.Database, Database))
            continue; // kept for another database: it waits for a start there
        TAttemptRecord attempt;
        if (!scoreAgain(run, attempt)) {
            tell(&Err, refuse(path, run, unsaved::NotScoredReason));
            continue;
        }
        StoreOutcome outcome = StoreOutcome::NotStored;
        try {
            outcome = StoreWithReconnect(attempt, false);
        } catch (const os::EAbort&) {
            continue; // the pupil stopped it (an element question): the file stays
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
