#include "UnsavedAttempts.h"

#include "QuestStore.h"
#include "common/mDialogs.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "testing/db/Data.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QUuid>

namespace {

constexpr int FileVersion = 1;
const QString Suffix = QStringLiteral(".attempt");

QString dateText(const QDateTime& Date)
{
    return Date.date().toString(QStringLiteral("dd.MM.yyyy"));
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

} // namespace

QString UnsavedAttemptsFolder()
{
    return os::Paths::userConfigDir() + QStringLiteral("/Tarnel/unsaved");
}

QJsonObject AttemptToJson(const TAttemptRecord& a, const QString& Database)
{
    QJsonArray questions;
    for (const AttemptQuestion& q : a.Questions)
        questions.append(QJsonObject{{QStringLiteral("zun"), q.ZunID},
                                     {QStringLiteral("correct"), q.Correct},
                                     {QStringLiteral("points"), q.Points},
                                     {QStringLiteral("level"), q.Level}});
    QJsonArray answers;
    for (const AttemptAnswer& r : a.Answers)
        answers.append(QJsonObject{{QStringLiteral("question"), r.QID},
                                   {QStringLiteral("caption"), r.Caption},
                                   {QStringLiteral("answer"), r.Answer},
                                   {QStringLiteral("points"), r.Points},
                                   {QStringLiteral("level"), r.Level}});
    return QJsonObject{{QStringLiteral("version"), FileVersion},
                       {QStringLiteral("database"), Database},
                       {QStringLiteral("test"), a.TestID},
                       {QStringLiteral("pupil"), a.UserID},
                       {QStringLiteral("overwrite"), a.Overwrite},
                       {QStringLiteral("updateElements"), a.UpdateZunResults},
                       {QStringLiteral("date"), a.TestDate.toString(Qt::ISODate)},
                       {QStringLiteral("time"), a.ExecTime.toString(QStringLiteral("HH:mm:ss.zzz"))},
                       {QStringLiteral("elementDate"), a.ElementDate.toString(Qt::ISODate)},
                       {QStringLiteral("points"), a.Points},
                       {QStringLiteral("maxPoints"), a.MaxPoints},
                       {QStringLiteral("questions"), questions},
                       {QStringLiteral("answers"), answers}};
}

bool AttemptFromJson(const QJsonObject& Json, TAttemptRecord& a, QString& Database)
{
    if (Json.value(QStringLiteral("version")).toInt() != FileVersion)
        return false;
    a = TAttemptRecord();
    Database = Json.value(QStringLiteral("database")).toString();
    a.TestID = Json.value(QStringLiteral("test")).toInt();
    a.UserID = Json.value(QStringLiteral("pupil")).toInt();
    a.Overwrite = Json.value(QStringLiteral("overwrite")).toBool();
    a.UpdateZunResults = Json.value(QStringLiteral("updateElements")).toBool();
    a.TestDate = QDateTime::fromString(Json.value(QStringLiteral("date")).toString(), Qt::ISODate);
    a.ExecTime = QTime::fromString(Json.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm:ss.zzz"));
    a.ElementDate = QDate::fromString(Json.value(QStringLiteral("elementDate")).toString(), Qt::ISODate);
    a.Points = Json.value(QStringLiteral("points")).toDouble();
    a.MaxPoints = Json.value(QStringLiteral("maxPoints")).toInt();
    for (const QJsonValue& v : Json.value(QStringLiteral("questions")).toArray()) {
        const QJsonObject q = v.toObject();
        a.Questions.append({q.value(QStringLiteral("zun")).toInt(), q.value(QStringLiteral("correct")).toBool(),
                            q.value(QStringLiteral("points")).toDouble(), q.value(QStringLiteral("level")).toInt()});
    }
    for (const QJsonValue& v : Json.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject r = v.toObject();
        a.Answers.append({r.value(QStringLiteral("question")).toInt(), r.value(QStringLiteral("caption")).toString(),
                          r.value(QStringLiteral("answer")).toString(), r.value(QStringLiteral("points")).toDouble(),
                          r.value(QStringLiteral("level")).toInt()});
    }
    // A level of 0 would divide by it: such a run is never kept.
    for (const AttemptAnswer& r : a.Answers)
        if (r.Level <= 0)
            return false;
    return !Database.isEmpty() && a.TestID != 0 && a.TestDate.isValid() && a.ExecTime.isValid()
        && !a.Questions.isEmpty();
}

bool KeepUnsavedAttempt(const TAttemptRecord& Attempt, const QString& Database, QString& Why)
{
    const QString folder = UnsavedAttemptsFolder();
    if (!QDir().mkpath(folder)) {
        Why = QStringLiteral("не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Named by the time first, so that a listing by name is oldest first.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"))
                       + QUuid::createUuid().toString(QUuid::WithoutBraces) + Suffix;
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(AttemptToJson(Attempt, Database)).toJson()) < 0 || !file.commit()) {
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
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError parsed;
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parsed);
        file.close();
        TAttemptRecord attempt;
        QString database;
        if (parsed.error != QJsonParseError::NoError || !AttemptFromJson(json.object(), attempt, database)) {
            // Another program's file, or a damaged one: it is left for whoever can read it.
            continue;
        }
        if (database != Database)
            continue;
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
        const QString test = testName(attempt.TestID);
        const QString pupil = pupilName(attempt.UserID);
        const QString date = dateText(attempt.TestDate);
        Info((outcome == StoreOutcome::Stored ? unsaved::StoredText : unsaved::EarlierKeptText).arg(test, pupil, date));
    }
    return stored;
}
