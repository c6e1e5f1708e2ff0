/*
 * Holds the wording for school classes or trade-school groups and fills it from one table.
 * InitClassTerms settles IsTradeSchool first, then copies the matching column into the global
 * strings, which are empty until then. Calling it again rewrites the texts, but an IsTradeSchool
 * that is already true stays true.
 */
#include "ClassRes.h"

#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"

#include <QDir>

bool IsTradeSchool = false;

QString ctClassCap;
QString ctClass;
QString ctClassOrYear;
QString ctClassOrYearCap;
QString ctParallelCap;
QString ctDeleteQuestion;
QString ctDeleteWarning;
QString ctNoResults;
QString ctByClassCap;
QString ctToClasses;
QString ctChooseClassCap;
QString ctInClass;
QString ctInClassCap;
QString ctClassExists;
QString ctInClasses;
QString ctDeleteQuestion2;
QString ctOfClass;
QString ctOfClasses;
QString ctOfClassesCap;
QString ctClassesCap;
QString ctClassesWithPupils;
QString ctClassUndefined;
QString ctWithClasses;
QString ctClassSetsCap;
QString ctClassSetCap;
QString ctPupilSetCap;
QString ctWithClass;

namespace {

struct Term
{
    QString* text;
    const char16_t* school;
    const char16_t* tradeSchool;
};

// One row for each global text; a text without a row here would stay empty. The two year-related
// terms differ from the plain ones in the trade-school column: ctClass becomes "группа", but
// ctClassOrYear becomes "курс".
const Term Terms[] = {
    {&ctClassCap, u"Класс", u"Группа"},
    {&ctClass, u"класс", u"группа"},
    {&ctClassOrYear, u"класс", u"курс"},
    {&ctClassOrYearCap, u"Класс", u"Курс"},
    {&ctParallelCap, u"Параллель", u"Курс"},
    {&ctDeleteQuestion, u"Удалить класс?", u"Удалить группу?"},
    {&ctDeleteWarning, u"Все учащиеся класса будут удалены.\rВы хотите удалить класс?",
     u"Все учащиеся группы будут удалены.\rВы хотите удалить группу?"},
    {&ctNoResults, u"Нет результатов выполнения теста\rучащимися выбранного класса.",
     u"Нет результатов выполнения теста\rучащимися выбранной группы."},
    {&ctByClassCap, u"По классу", u"По группе"},
    {&ctToClasses, u"классам", u"группам"},
    {&ctChooseClassCap, u"Выбор класса", u"Выбор группы"},
    {&ctInClass, u"в классе", u"в группе"},
    {&ctInClassCap, u"В классе", u"В группе"},
    {&ctClassExists, u"Такой класс уже существует.", u"Такая группа уже существует."},
    {&ctInClasses, u"классах", u"группах"},
    {&ctDeleteQuestion2, u"Удалить класс?", u"Удалить группу?"},
    {&ctOfClass, u"класса", u"группы"},
    {&ctOfClasses, u"классов", u"групп"},
    {&ctOfClassesCap, u"Классов", u"Групп"},
    {&ctClassesCap, u"Классы", u"Группы"},
    {&ctClassesWithPupils, u"Классов с Учениками", u"Групп с Учениками"},
    {&ctClassUndefined, u"Класс не определен.", u"Группа не определена."},
    {&ctWithClasses, u"классами", u"группами"},
    {&ctClassSetsCap, u"Группы классов", u"Наборы групп"},
    {&ctClassSetCap, u"Группа классов", u"Набор групп"},
    {&ctPupilSetCap, u"Группа Учеников", u"Набор Учеников"},
    {&ctWithClass, u"классом", u"группой"},
};

} // namespace

void InitClassTerms(const QString& IniName, const QString& programDir)
{
    // The settings file can only switch the trade-school wording on. A flag the caller has already
    // set wins, and the file is then not read. A missing entry means school.
    if (!IsTradeSchool) {
        const QString folder = programDir.isEmpty() ? os::Paths::programDir() : programDir;
        const os::IniFile ini(QDir(folder).filePath(IniName));
        IsTradeSchool = ini.readBool(QStringLiteral("Common"), QStringLiteral("TradeSchoolVer"), false);
    }
    // Runs in both cases, since even the school wording has to be copied into the globals.
    for (const Term& term : Terms)
        *term.text = QString::fromUtf16(IsTradeSchool ? term.tradeSchool : term.school);
}
