// A whole run on a fixture school and a fresh environment database, and the
// steps' cases, each on fresh databases.
#include "SyncTestSupport.h"
#include "halvex/sync/MainUnt.h"
#include "platform/fb/HeldRows.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using synctest::runOnce;
using synctest::SyncSetup;
using testsupport::school::kSchool;

namespace {

const QString kDone = QStringLiteral("Успешно.");
const QString kFailed = QStringLiteral("Не выполнено.");
const QString kInterrupted = QStringLiteral("Синхронизация прервана");
const QString kFinished = QStringLiteral("Синхронизация завершена");

// One line per row with cells joined by '|'. A null becomes "<null>" and an empty string stays
// empty, so "Илья||1" means a patronymic stored as an empty string, not as a null.
QString dump(const QList<fb::Row>& rows)
{
    QStringList out;
    for (const fb::Row& r : rows) {
        QStringList cells;
        for (const fb::Value& v : r.values())
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

// The last cell is the former-pupil mark: 1 for a pupil who left or was replaced, 0 for a current
// one. Rows come in code order, so the expected texts put a row added by a later run after the
// older ones. The inner join drops a pupil whose class row is missing.
QString pupils(SyncSetup& s)
{
    return dump(s.envRows(QStringLiteral(
        "SELECT f.FORMNAME, p.FIRSTNAME, p.NAME, p.LASTNAME, p.S_SEX, p.S_BIRTHDAY, p.ISOLDSCBOY "
        "FROM SCBOYDIC p JOIN FORMDICT f ON f.FORMCODE = p.FORM ORDER BY p.SCBOYCODE")));
}

// FORMINDEX is left out on purpose: a fresh environment database has no such column until a run
// adds it, and this query must also work after a run that stopped earlier.
QString classes(SyncSetup& s)
{
    return dump(s.envRows(QStringLiteral("SELECT FORMNAME, FORMNUM, FORMSTEP, SCHOOL FROM FORMDICT ORDER BY FORMCODE")));
}

} // namespace

TEST(SyncRun, WholeRunWritesTheSchoolItsClassesAndPupils)
{
    SyncSetup s;
    s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K5A"));
    s.addClass(2, 2, 5, QStringLiteral("Б"), QStringLiteral("K5B"));
    s.addClass(3, 3, 10, QStringLiteral("А"), QStringLiteral("K10A"));
    s.addPupil(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), "Сергеевич", 1, QDate(2014, 3, 12), QStringLiteral("K5A"));
    s.addPupil(2, QStringLiteral("Смирнова"), QStringLiteral("Анна"), "Олеговна", 2, QDate(2014, 7, 1), QStringLiteral("K5B"));
    s.addPupil(3, QStringLiteral("Кузнецов"), QStringLiteral("Илья"), nullptr, 1, QDate(2009, 1, 30), QStringLiteral("K10A"));

    // The connection is scripted here instead of through runOnce, because the test needs the
    // window itself: its progress bars during the run and its finish button afterwards.
    testsupport::ScriptedPrompts prompts;
    SyncSetup::scriptConnect(prompts);
    TMainForm form;
    // Both spies must exist before the click, since the run is over when bStartClick returns and
    // earlier signals would be lost.
    QSignalSpy local(form.pbLocal, &QProgressBar::valueChanged);
    QSignalSpy main(form.pbMain, &QProgressBar::valueChanged);
    form.bStartClick();
    const QStringList log = form.memoLog->toPlainText().split(QLatin1Char('\n'));

    // One anchored pattern per log line, in order. Only the start line and the duration vary; the
    // duration must look like 0:00:03, with two digits each for the last two parts and any
    // separator.
    const QStringList patterns = {
        QStringLiteral("^Начало синхронизации: .*\\d.*\\d$"), QStringLiteral("^$"),
        QStringLiteral("^Подключение к базе \\.\\.\\. $"), QStringLiteral("^Успешно\\.$"), QStringLiteral("^$"),
        QStringLiteral("^Синхронизация наименование школы \\.\\.\\. $"), QStringLiteral("^Успешно\\.$"),
        QStringLiteral("^$"), QStringLiteral("^Синхронизация учебных коллективов \\.\\.\\. $"),
        QStringLiteral("^Синхронизирована учебных коллективов 3$"), QStringLiteral("^Успешно\\.$"),
        QStringLiteral("^$"), QStringLiteral("^Синхронизация учащихся \\.\\.\\. $"),
        QStringLiteral("^Синхронизирована учащихся 3$"), QStringLiteral("^Успешно\\.$"), QStringLiteral("^$"),
        QStringLiteral("^Синхронизация завершена$"), QStringLiteral("^Время синхронизации: \\d+\\D\\d\\d\\D\\d\\d$")};
    // This has to be an ASSERT: the loop below uses the pattern's index on the log and would run
    // past the end of a shorter one.
    ASSERT_EQ(log.size(), patterns.size()) << log.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < patterns.size(); ++i)
        EXPECT_TRUE(QRegularExpression(patterns[i]).match(log[i]).hasMatch()) << i + 1 << ": " << log[i].toStdString();

    const fb::Row school = s.envRows(QStringLiteral(
        "SELECT SHORTNAME, S_NAIMENOVANIE, S_NOMER, S_VID, S_TIP, UPDATEDATE FROM SCHOOLDICT")).value(0);
    EXPECT_EQ(school[0].toString(), QStringLiteral("Школа № 1"));
    EXPECT_EQ(school[1].toString(), QStringLiteral("Муниципальное бюджетное общеобразовательное учреждение "
                                                   "«Средняя общеобразовательная школа № 1»"));
    EXPECT_EQ(school[2].toString(), QStringLiteral("1"));
    EXPECT_EQ(school[3].toInt64(), testsupport::school::kSecondarySchool);
    EXPECT_EQ(school[4].toInt64(), testsupport::school::kMunicipalBudget);
    EXPECT_EQ(school[5].toDate(), QDate::currentDate());
    // The run fills in the school row that is already there; a second row would mean it had
    // inserted one.
    EXPECT_EQ(s.envValue(QStringLiteral("SELECT COUNT(*) FROM SCHOOLDICT")).toInt(), 1);

    // The class name is the number with the index appended, 10 and "А" giving "10А"; the cells
    // after it are the number, the stage and the school's code.
    EXPECT_EQ(classes(s), QStringLiteral("5А|5|2|1\n5Б|5|2|1\n10А|10|3|1"));
    EXPECT_EQ(dump(s.envRows(QStringLiteral("SELECT FORMINDEX FROM FORMDICT ORDER BY FORMCODE"))),
              QStringLiteral("А\nБ\nА"));
    // The third pupil was given a null patronymic and is expected with an empty one, hence the two
    // bars in a row.
    EXPECT_EQ(pupils(s), QStringLiteral("5А|Иванов|Пётр|Сергеевич|1|12.03.2014|0\n"
                                        "5Б|Смирнова|Анна|Олеговна|2|01.07.2014|0\n"
                                        "10А|Кузнецов|Илья||1|30.01.2009|0"));
    // DISTINCT folds the three pupils into one line if they agree, so this single expected line
    // checks all of them: counter 0, admission date today, school 1 and no password. Another
    // admission date would turn the second cell into "<null>".
    EXPECT_EQ(dump(s.envRows(QStringLiteral(
                  "SELECT DISTINCT WEB_COUNTER, CASE WHEN S_DATA_PRIEMA = CURRENT_DATE THEN 1 END, SCHOOL, UPASSWORD "
                  "FROM SCBOYDIC"))),
              QStringLiteral("0|1|1|<null>"));

    // The step bar after each of three rows, then back to 0; the run's bar
    // at its stages.
    QList<int> localValues, mainValues;
    for (const auto& args : local)
        localValues << args.at(0).toInt();
    for (const auto& args : main)
        mainValues << args.at(0).toInt();
    // Two passes of three rows, the classes and then the pupils; the school step moves this bar
    // not at all. One row of three gives 33 and two give 66.7, rounded to 67.
    EXPECT_EQ(localValues, (QList<int>{33, 67, 0, 33, 67, 0}));
    EXPECT_EQ(mainValues, (QList<int>{10, 30, 100, 0}));

    // The log was copied from the window before this click, so the saved file is compared with
    // what the run itself had shown.
    form.bFinishClick();
    QFile saved(QDir(s.startDir()).filePath(QStringLiteral("HALVEX_LOG.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), log.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Each case: what to prepare, how many runs, and what the databases and the
// last run's log hold afterwards.
TEST(SyncRun, StepCases)
{
    struct Case
    {
        const char* name;
        // Called without a check for emptiness, so a case must give one; the same holds for check.
        // An empty "between" is allowed and skipped.
        std::function<void(SyncSetup&)> prepare;
        // Between runs (after run n, n counted from 1).
        std::function<void(SyncSetup&, int)> between;
        int runs;
        // Receives the log of the last run alone; what earlier runs did is visible through the
        // databases.
        std::function<void(SyncSetup&, const QStringList&)> check;
    };
    // The last n lines as one text. A run broken off by a failed step ends with the verdict and
    // the interruption, so n = 2 covers both; a run that reached its end closes with an empty
    // line, the finish line and the duration.
    const auto tail = [](const QStringList& log, int n) { return log.mid(log.size() - n).join(QLatin1Char('|')); };
    // The step's heading is followed by the engine's reason, then the verdict.
    const auto reasonGiven = [](const QStringList& log, const QString& heading) {
        const qsizetype at = log.indexOf(heading);
        return at >= 0 && at + 2 < log.size() && !log[at + 1].trimmed().isEmpty() && log[at + 1] != kFailed
               && log.indexOf(kFailed, at) > at + 1;
    };
    const auto onePupilIn5A = [](SyncSetup& s) {
        s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K5A"));
        s.addPupil(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), "Сергеевич", 1, QDate(2014, 3, 12),
                   QStringLiteral("K5A"));
    };
    // Two pupils, because the missing patronymic must not make them look like one and the same
    // person or like strangers on the next run.
    const auto twoWithoutPatronymic = [](SyncSetup& s) {
        s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K5A"));
        s.addPupil(1, QStringLiteral("Кузнецов"), QStringLiteral("Илья"), nullptr, 1, QDate(2014, 1, 2), QStringLiteral("K5A"));
        s.addPupil(2, QStringLiteral("Орлова"), QStringLiteral("Мария"), nullptr, 2, QDate(2014, 5, 6), QStringLiteral("K5A"));
    };

    const Case cases[] = {
        {"class in another letter case of a Cyrillic index is reused; a second run adds nothing",
         [&](SyncSetup& s) {
             onePupilIn5A(s);
             // The fresh database lacks the column, and it must be committed before the next
             // statement can name it; envExec commits each call separately.
             s.envExec(QStringLiteral("ALTER TABLE FORMDICT ADD FORMINDEX VARCHAR(3)"));
             s.envExec(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME, FORMNUM, FORMSTEP, FORMINDEX, SCHOOL) "
                                      "VALUES (500, '5а', 5, 2, 'а', 1)"));
         },
         {}, 2,
         [&](SyncSetup& s, const QStringList& log) {
             // One class row, still with the small letter: the run neither adds "5А" beside it nor
             // renames it, and the pupil below hangs on the existing row.
             EXPECT_EQ(classes(s), QStringLiteral("5а|5|2|1"));
             EXPECT_EQ(pupils(s), QStringLiteral("5а|Иванов|Пётр|Сергеевич|1|12.03.2014|0"));
             // The count is of pupils handled, not of rows added: the second run adds nothing and
             // still reports 1.
             EXPECT_TRUE(log.contains(QStringLiteral("Синхронизирована учащихся 1"))) << log.join('|').toStdString();
         }},
        {"a renamed pupil is marked former and added anew, and the log says so; one who left is named",
         [&](SyncSetup& s) {
             onePupilIn5A(s);
             s.addPupil(2, QStringLiteral("Смирнова"), QStringLiteral("Анна"), "Олеговна", 2, QDate(2014, 7, 1),
                        QStringLiteral("K5A"));
         },
         [](SyncSetup& s, int) {
             // With two runs this happens once, so the first run stores both pupils as they were
             // and the second meets the changes.
             s.school.exec(QStringLiteral("UPDATE FX_SYNC_PUPIL SET FIRSTNAME = 'Иванова' WHERE ID = 1"));
             s.school.exec(QStringLiteral("DELETE FROM FX_SYNC_PUPIL WHERE ID = 2"));
         },
         2,
         [&](SyncSetup& s, const QStringList& log) {
             // Nothing is deleted or overwritten: the old surname's row and the leaver's row stay
             // with mark 1, and the new surname gets its own row with mark 0.
             EXPECT_EQ(pupils(s), QStringLiteral("5А|Иванов|Пётр|Сергеевич|1|12.03.2014|1\n"
                                                 "5А|Смирнова|Анна|Олеговна|2|01.07.2014|1\n"
                                                 "5А|Иванова|Пётр|Сергеевич|1|12.03.2014|0"));
             EXPECT_TRUE(log.contains(QStringLiteral("Иванов Пётр Сергеевич (5А): данные в базе школы изменились, "
                                                     "прежняя запись отмечена выбывшим, добавлена новая: Иванова Пётр "
                                                     "Сергеевич.")))
                 << log.join('|').toStdString();
             EXPECT_TRUE(log.contains(QStringLiteral("Смирнова Анна Олеговна (5А): в базе школы больше нет, запись "
                                                     "отмечена выбывшим.")))
                 << log.join('|').toStdString();
         }},
        {"a moved pupil gets a new row and the old one is marked; no pupils listed marks nobody",
         onePupilIn5A,
         [](SyncSetup& s, int run) {
             // Run 1 stores the pupil in 5А. The move made after it is met by run 2, and the
             // emptied list made after that by run 3.
             if (run == 1) {
                 s.addClass(2, 2, 5, QStringLiteral("Б"), QStringLiteral("K5B"));
                 s.school.exec(QStringLiteral("UPDATE FX_SYNC_PUPIL SET KEYFIELD = 'K5B'"));
             } else {
                 s.school.exec(QStringLiteral("DELETE FROM FX_SYNC_PUPIL"));
             }
         },
         3,
         [&](SyncSetup& s, const QStringList& log) {
             // The mark on the 5А row comes from the move in run 2. The 5Б row keeps 0 after run
             // 3, so an empty list from the school side is not taken to mean that everybody left.
             EXPECT_EQ(pupils(s), QStringLiteral("5А|Иванов|Пётр|Сергеевич|1|12.03.2014|1\n"
                                                 "5Б|Иванов|Пётр|Сергеевич|1|12.03.2014|0"));
             EXPECT_TRUE(log.contains(QStringLiteral("Учащиеся не найдены"))) << log.join('|').toStdString();
         }},
        {"a full name of 120 characters is stored as its first 100",
         [](SyncSetup& s) {
                  // 110 Cyrillic letters and 10 digits make 120 characters. The first 100 are
                  // letters alone, so no digit may survive; a limit counted in UTF-8 bytes would
                  // keep just 50 letters.
                  s.school.setValue(kSchool, 5, QString(110, QChar(0x0416)) + QStringLiteral("0123456789"));
         },
         {}, 1,
         [](SyncSetup& s, const QStringList&) {
             EXPECT_EQ(s.envValue(QStringLiteral("SELECT S_NAIMENOVANIE FROM SCHOOLDICT")).toString(),
                       QString(100, QChar(0x0416)));
         }},
        {"an unknown class key fails the pupil step whole: none of its pupils is written",
         [](SyncSetup& s) {
                  s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K5A"));
             s.addPupil(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), "Сергеевич", 1, QDate(2014, 3, 12), QStringLiteral("K5A"));
             // The pupil with the unknown key stands between two good ones by ID, so the check
             // covers a good pupil on either side of the failure.
             s.addPupil(2, QStringLiteral("Лишний"), QStringLiteral("Ученик"), "Без", 1, QDate(2014, 3, 13), QStringLiteral("NONE"));
             s.addPupil(3, QStringLiteral("Смирнова"), QStringLiteral("Анна"), "Олеговна", 2, QDate(2014, 7, 1), QStringLiteral("K5A"));
         },
         {}, 1,
         [&](SyncSetup& s, const QStringList& log) {
             EXPECT_EQ(pupils(s), QString());
             // The class step's work stays although the pupil step after it failed: each step is
             // kept or undone on its own.
             EXPECT_EQ(classes(s), QStringLiteral("5А|5|2|1"));
             // The four last lines are the verdict, an empty line, the finish line and the
             // duration; section 0 to 2 cuts off the duration, which varies. A failed pupil step
             // lets the run finish, unlike a failed school or class step, which interrupts it.
             EXPECT_EQ(tail(log, 4).section(QLatin1Char('|'), 0, 2), kFailed + QStringLiteral("||") + kFinished);
             EXPECT_TRUE(log.last().startsWith(QStringLiteral("Время синхронизации: ")));
         }},
        {"two classes 5А in different stages fail the class step whole; no class or pupil is written",
         [](SyncSetup& s) {
                  s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K1"));
             // Same number and index as the class above but stage 3 instead of 2, so both would be
             // named 5А.
             s.addClass(2, 3, 5, QStringLiteral("А"), QStringLiteral("K2"));
             s.addPupil(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), "Сергеевич", 1, QDate(2014, 3, 12), QStringLiteral("K1"));
         },
         {}, 1,
         [&](SyncSetup& s, const QStringList& log) {
             EXPECT_EQ(classes(s), QString());
             // The pupil has a valid class key, but the run stops at the class step and never gets
             // to the pupils.
             EXPECT_EQ(pupils(s), QString());
             // The engine's reason stands above the verdict.
             EXPECT_TRUE(reasonGiven(log, QStringLiteral("Синхронизация учебных коллективов ... "))) << log.join('|').toStdString();
             EXPECT_EQ(tail(log, 2), kFailed + QLatin1Char('|') + kInterrupted);
         }},
        {"the class index and web counter columns present are left alone",
         [&](SyncSetup& s) {
             onePupilIn5A(s);
             // The lengths 5 and 7 differ from the 3 that a run gives the columns it adds itself,
             // so a column altered or made anew would show in the result.
             s.envExec(QStringLiteral("ALTER TABLE FORMDICT ADD FORMINDEX VARCHAR(5)"));
             s.envExec(QStringLiteral("ALTER TABLE SCBOYDIC ADD WEB_COUNTER VARCHAR(7)"));
         },
         {}, 1,
         [&](SyncSetup& s, const QStringList& log) {
             // Five lines from the end stands the pupil count, then the verdict; the empty line,
             // the finish line and the duration are cut off.
             EXPECT_EQ(tail(log, 5).section(QLatin1Char('|'), 0, 1), QStringLiteral("Синхронизирована учащихся 1|Успешно."));
             // Reads the column lengths from Firebird's system tables, where the length belongs to
             // the field's source and not to the table's column. System names are padded with
             // blanks, hence TRIM.
             EXPECT_EQ(dump(s.envRows(QStringLiteral(
                           "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf "
                           "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                           "WHERE rf.RDB$FIELD_NAME IN ('FORMINDEX', 'WEB_COUNTER') ORDER BY 1"))),
                       QStringLiteral("FORMINDEX|5\nWEB_COUNTER|7"));
         }},
        {"the class index and web counter columns absent are added",
         onePupilIn5A, {}, 1,
         [&](SyncSetup& s, const QStringList&) {
             // Both columns must exist with length 3 after a single run on a database that had
             // neither.
             EXPECT_EQ(dump(s.envRows(QStringLiteral(
                           "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf "
                           "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                           "WHERE rf.RDB$FIELD_NAME IN ('FORMINDEX', 'WEB_COUNTER') ORDER BY 1"))),
                       QStringLiteral("FORMINDEX|3\nWEB_COUNTER|3"));
         }},
        {"a school kind beyond the environment's INTEGER column fails the school step and says why",
         [](SyncSetup& s) { s.school.setValue(kSchool, 10, QStringLiteral("4294968308")); },
         {}, 1,
         [&](SyncSetup& s, const QStringList& log) {
             // 4294968308 is 2^32 + 1012, beyond the INTEGER limit of 2147483647. Cut to 32 bits
             // it would become an ordinary looking 1012, so the step must refuse the value instead
             // of storing it shortened.
             EXPECT_EQ(classes(s), QString());
             EXPECT_TRUE(reasonGiven(log, QStringLiteral("Синхронизация наименование школы ... "))) << log.join('|').toStdString();
             EXPECT_EQ(tail(log, 2), kFailed + QLatin1Char('|') + kInterrupted);
         }},
        {"no school row interrupts the run before anything else is written",
         [&](SyncSetup& s) {
             onePupilIn5A(s);
             // The run updates the school row with code 1 and does not create it, so removing that
             // row is enough to stop it at its first writing step.
             s.envExec(QStringLiteral("DELETE FROM SCHOOLDICT WHERE CODE = 1"));
         },
         {}, 1,
         [&](SyncSetup& s, const QStringList& log) {
             EXPECT_EQ(classes(s), QString());
             EXPECT_EQ(pupils(s), QString());
             // Heading, reason, verdict and interruption are the last four lines, so no later step
             // has begun.
             EXPECT_EQ(tail(log, 4), QStringLiteral("Синхронизация наименование школы ... |"
                                                    "В базе данных \"Quillon\" нет записи школы с кодом 1.|")
                                         + kFailed + QLatin1Char('|') + kInterrupted);
         }},
        {"two pupils without patronymic, three runs: two rows, nobody marked",
         twoWithoutPatronymic, {}, 3,
         [](SyncSetup& s, const QStringList&) {
             // In SQL a text joined with a null is null, and a null equals nothing. A pupil key
             // spoiled that way would fail to match on the second or third run and show here as
             // marked or doubled rows.
             EXPECT_EQ(pupils(s), QStringLiteral("5А|Кузнецов|Илья||1|02.01.2014|0\n5А|Орлова|Мария||2|06.05.2014|0"));
         }},
        {"the same with the school side delivering no pupil key: the client builds it",
         [&](SyncSetup& s) {
             twoWithoutPatronymic(s);
             // Has to come after the pupils are added, since it changes the rows present at that
             // moment.
             s.school.exec(QStringLiteral("UPDATE FX_SYNC_PUPIL SET KEY_GIVEN = 1, KEYFIELDFULL = NULL"));
         },
         {}, 3,
         [](SyncSetup& s, const QStringList&) {
             // The same rows as in the case before: a key built by the client must be as stable
             // from run to run as one delivered by the school side.
             EXPECT_EQ(pupils(s), QStringLiteral("5А|Кузнецов|Илья||1|02.01.2014|0\n5А|Орлова|Мария||2|06.05.2014|0"));
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew inside the loop, so each case gets its own databases, and the previous case's
        // current folder and settings are put back before the next begins.
        SyncSetup s;
        c.prepare(s);
        QStringList log;
        for (int run = 1; run <= c.runs; ++run) {
            log = runOnce();
            // Skipped after the last run, so the check sees the databases as that run left them.
            if (c.between && run < c.runs)
                c.between(s, run);
        }
        c.check(s, log);
    }
}

// A row another user's program holds in the environment database: the log
// says that the run waits for another user, and past a user's wait the step
// fails whole and says why in words; a new run after the holder let go
// writes it all.
TEST(SyncRun, AHeldRowFailsItsStepWholeAndSaysWhy)
{
    // Shortens the lock wait to one second for this test. The destructor puts the default back
    // even when an ASSERT leaves the test early. The expected log lines below name this same 1
    // second.
    struct ShortLockTimeout
    {
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds); }
    } shortLockTimeout;
    SyncSetup s;
    s.addClass(1, 2, 5, QStringLiteral("А"), QStringLiteral("K5A"));
    s.addPupil(1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), "Сергеевич", 1, QDate(2014, 3, 12), QStringLiteral("K5A"));
    // Stores the pupil, so that there is a row in the environment database for the holder to lock.
    runOnce();
    // Иванов has left, Смирнова has come; Иванов's row is held.
    s.school.exec(QStringLiteral("DELETE FROM FX_SYNC_PUPIL WHERE ID = 1"));
    s.addPupil(2, QStringLiteral("Смирнова"), QStringLiteral("Анна"), "Олеговна", 2, QDate(2014, 7, 1), QStringLiteral("K5A"));
    const QString before = pupils(s);
    fb::ConnectParams params;
    params.databaseName = s.envPath();
    // A connection of its own, so that to the run the holder is another user and not part of its
    // own work.
    fb::Database other(params);
    other.connect();
    fb::Transaction holder(other);
    holder.start();
    // Sets the column to its own value: the data stay the same, but Firebird keeps the row locked
    // for this transaction until it ends.
    holder.execute(QStringLiteral("UPDATE SCBOYDIC SET ISOLDSCBOY = ISOLDSCBOY WHERE FIRSTNAME = 'Иванов'"));

    QStringList log = runOnce();
    // Let go before the first ASSERT and before the next run; the log to be checked is already
    // taken.
    holder.rollback();
    const qsizetype at = log.indexOf(QStringLiteral("Синхронизация учащихся ... "));
    ASSERT_GE(at, 0) << log.join('|').toStdString();
    // The three lines after the heading: the notice of waiting, the reason once the wait has run
    // out, and the verdict.
    EXPECT_EQ(log.mid(at + 1, 3),
              (QStringList{QStringLiteral("Запись занята другим пользователем. Жду, пока он её освободит (до 1 с)..."),
                           QStringLiteral("В базе данных \"Quillon\" эти данные изменяет другой пользователь дольше 1 с: "
                                          "учащиеся не записаны, изменения этого шага отменены. Запустите синхронизацию "
                                          "ещё раз, когда он закончит работу."),
                           kFailed}))
        << log.join('|').toStdString();
    // The new pupil's row was not locked, yet it is absent as well: the whole step was undone, not
    // just the blocked change.
    EXPECT_EQ(pupils(s), before);

    runOnce();
    // The same changes go through now: the pupil who left is marked and the new one is added.
    EXPECT_EQ(pupils(s), QStringLiteral("5А|Иванов|Пётр|Сергеевич|1|12.03.2014|1\n"
                                        "5А|Смирнова|Анна|Олеговна|2|01.07.2014|0"));
}
