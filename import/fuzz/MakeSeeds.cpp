// Writes a starting corpus for the course data file fuzzer: small files of
// every version with records of every kind.
#include "import/ExtBuilder.h"

#include <QDir>

#include <cstdio>

// Builds one description and writes it once per version; a missing or extra argument ends with
// exit code 2 before anything is written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);

    ExtBuilder b;
    const QString course = "Курс";
    TExtZun& z = b.addZun(1, course, "Тема", "Элемент", "1", "1");
    z.parents = {2};
    TTheoryFragment inner;
    inner.name = "f";
    z.fragments.Add(inner);
    b.addZun(2, course, "Тема", "Второй");
    b.addHeader(3, course, "Заголовок", "текст");
    for (const char* kind : {"A", "B", "C", "F", "M", "S"}) {
        // Count() is read before the question is added, so the ids run A=10, B=11, C=12, F=13,
        // M=14, S=15; the tests below refer to 10 to 13.
        TExtQuestion& q = b.addQuestion(10 + int(b.data.questions.Count()), kind, 1, kind, "?");
        ExtBuilder::addVariant(q, true, "да", "к");
        q.synonyms = {"x"};
        q.pageKey = 1;
    }
    TExtTest& plain = b.addTest(20, course, "Тест");
    ExtBuilder::setQuestions(plain, {10, 11});
    ExtBuilder::setScale(plain, "Шкала", {{5, 90}});
    ExtBuilder::addGroup(b.addTest(21, course, "Группы", 2), "Г", 1, {12, 13});
    b.addTerm(course, "Термин", "определение", {"синоним"});
    b.addPage(course, "Схемы", "Схема", 1, "схема");
    ExtBuilder::addMaterial(b.addLesson(course, "Урок", 1), 2, "М", "", "Фрагмент");
    ExtBuilder::addFragmentLink(b.addFragment(course, "Фрагмент", 1, "т"), "Элемент", 1);
    b.addExperiment(course, 5, "Опыт").content = "x";
    b.addExperimentFile(course, 5, "a.txt", "a");

    for (int v = ExtMinVersion; v <= ExtMaxVersion; ++v) {
        // Only the version changes from file to file; the records in b.data stay the same ones.
        b.version = v;
        b.writeFile(QStringLiteral("%1/v%2.ext").arg(dir).arg(v));
    }
    b.version = 23;
    // An extra header of 8 bytes has room for its own size and the fragment count, but not for the
    // two experiment counts.
    b.extraHeaderSize = 8;
    b.writeFile(dir + "/v23-short-extra.ext");
    return 0;
}
