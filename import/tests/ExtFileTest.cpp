/*
 * Checks that course files of versions 3 to 23 load with the right fields and defaults, and that
 * damaged ones fail with EReadError. Most tests fill an ExtBuilder, set its version, load the
 * built bytes and then compare fields or a second save. Saving writes the newest layout whatever
 * version was loaded, so a file of an old version can be compared byte for byte with a description
 * that keptByVersion has reduced to that version's fields. One test writes its bytes with the
 * plain write functions instead, so that an error shared by builder and reader cannot hide there.
 */
#include "import/ExtBuilder.h"
#include "import/ExtFile.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Encodes a text the way the builder encodes the names it is given, so that loaded bytes can be
// compared with a literal.
QByteArray cp(const QString& text)
{
    return ExtBuilder::text(text);
}

// A course with every record kind and no field left at its default, so that
// each version's missing fields show.
ExtBuilder fullCourse()
{
    const QString course = "Алгебра";
    // Tests that need an older layout change b.version afterwards; the description itself stays
    // that of version 23.
    ExtBuilder b(23);
    b.data.signaturePad = "pad!";

    TExtZun& z1 = b.addZun(1, course, "Числа", "Натуральные числа", "1", "2");
    z1.theory = ExtBuilder::richText("Числа 1, 2, 3 ...\nи так далее");
    // Parents are named by id, and element 2 is added only further down, so this is a forward
    // reference.
    z1.parents = {2};
    z1.isSum = 1;
    // A fragment held inside the element itself, unlike the one added with addFragment below. A
    // version 18 file brings it back, while saving in the newest layout drops it.
    TTheoryFragment inner;
    inner.name = cp("Вложенный фрагмент");
    inner.zunOrder = 3;
    inner.type = 1;
    inner.content = "inner";
    inner.thumbnail = "thumb";
    z1.fragments.Add(inner);
    b.addZun(2, course, "Числа", "Целые числа", "1", "1");

    b.addHeader(5, course, "Текст к заданиям", "Прочитайте текст.");

    TExtQuestion& a = b.addQuestion(10, "A", 1, "Сумма", "Сколько будет 2 + 2?");
    a.answer = "4";
    a.answerHint = cp("число");
    a.ignoreSpaces = 1;
    a.caseSensitive = 1;
    a.level = 2;
    a.year = 2008;
    a.form = 1;
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // after "BM".
    a.picture = QByteArray("BM\0\1", 4);
    a.hint = ExtBuilder::richText("Сложите");
    a.solution = ExtBuilder::richText("2 + 2 = 4");
    a.headerId = 5;
    ExtBuilder::addVariant(a, false, "3", "к тройке");
    ExtBuilder::addVariant(a, true, "4");
    // Differs from -1, the value that versions before 7 get, so a lost order is noticed.
    a.order = 4;
    a.contentLineName = cp("Линия");
    a.knowledgeName = cp("Знание");
    a.sound = "RIFF";
    a.variantArrange = 1;
    a.onlyForControl = 1;
    a.enoughVarCount = 2;
    a.loyalMark = 1;
    // The same key 7 is passed to addPage below.
    a.pageKey = 7;

    TExtQuestion& t = b.addQuestion(11, "B", 1, "Словами", "Запишите словами: 4");
    t.answer = cp("четыре");
    t.synonyms = {cp("Четыре"), "IV"};
    t.order = 1;

    TExtQuestion& c = b.addQuestion(12, "C", 2, "Составное", "Ответьте на вопросы");
    // Variants on a kind that has them in version 10 files only; in other versions they must
    // neither be read nor disturb the question that follows.
    ExtBuilder::addVariant(c, true, "только в версии 10");

    TExtQuestion& f = b.addQuestion(13, "F", 2, "Формула", "Запишите формулу");
    f.answer = "x^2";
    // Refers to the composite question 12 above by its id.
    f.parentId = 12;
    f.obligSubQuest = 1;

    TExtQuestion& m = b.addQuestion(14, "M", 2, "Порядок", "Расположите по возрастанию");
    ExtBuilder::addVariant(m, true, "1");
    ExtBuilder::addVariant(m, true, "2");

    TExtQuestion& s = b.addQuestion(15, "S", 2, "Соответствие", "Сопоставьте");
    ExtBuilder::addVariant(s, true, "2", "два");
    ExtBuilder::addVariant(s, true, "3", "три");
    s.forkParentId = 10;
    s.forkAnswerNo = 2;

    TExtTest& plain = b.addTest(20, course, "Контрольная", 0);
    plain.year = 2009;
    // A fraction of a day: 0.25 is six hours. It is exact in binary, so the tests may compare it
    // with EXPECT_EQ.
    plain.maxTime = 0.25;
    plain.maxCount = 3;
    // The three flags set to 0 here default to 1 in versions before 9, so a default and a value
    // read from the file cannot be mistaken for each other.
    plain.fixedOrder = 0;
    plain.enabled = 0;
    plain.showCorrectness = 0;
    plain.calculator = 1;
    plain.training = 1;
    plain.testSetName = cp("Четверть");
    ExtBuilder::setScale(plain, "Пятибалльная", {{5, 90}, {4, 70}, {3, 50}});
    // Pairs of question id and order. The orders 3, 1, 2 differ from the positions 1, 2, 3 on
    // purpose: versions before 23 store no orders and must come back numbered by position.
    plain.questions = {{10, 3}, {11, 1}, {12, 2}};

    // A kind other than 0 makes the test hold groups instead of a plain question list.
    TExtTest& grouped = b.addTest(21, course, "По группам", 2);
    ExtBuilder::addGroup(grouped, "Простые", 1, {10, 11}).order = 2;
    TQuestionGroup& hard = ExtBuilder::addGroup(grouped, "Сложные", 2, {14, 15});
    // The second group gets order 1 and the first got 2, the reverse of their positions, for the
    // same reason as the question orders above.
    hard.order = 1;
    // Replaces the pairs addGroup made from {14, 15}, whose orders would equal the positions.
    hard.questions = {{14, 9}, {15, 4}};

    b.addTerm(course, "Сумма", "Результат сложения", {"Итог", "Total"});
    TExtPage& page = b.addPage(course, "Схемы", "Схема сложения", 7, "Схема");
    page.contentType = 2;
    TExtLesson& lesson = b.addLesson(course, "Урок 1", 3);
    ExtBuilder::addMaterial(lesson, TExtLessonMaterial::KindZun, "Элемент", "Натуральные числа");
    ExtBuilder::addMaterial(lesson, TExtLessonMaterial::KindPage, "Схема", "Схемы",
                            "Схема сложения");
    ExtBuilder::addMaterial(lesson, TExtLessonMaterial::KindTheoryFragment, "Фрагмент", "",
                            "Определение");
    ExtBuilder::addMaterial(lesson, TExtLessonMaterial::KindTerm, "Термин", "Сумма");

    TTheoryFragment& fragment = b.addFragment(course, "Определение", 1, "Сумма - это ...");
    fragment.thumbnail = "small";
    ExtBuilder::addFragmentLink(fragment, "Натуральные числа", 2);
    TExtExperiment& e = b.addExperiment(course, 40, "Опыт");
    e.type = 3;
    e.instruction = ExtBuilder::richText("Инструкция");
    e.safetyAid = ExtBuilder::richText("Осторожно");
    e.content = "<experiment/>";
    e.training = 1;
    b.addExperimentFile(course, 40, "scene.xml", "<scene/>");
    // Experiment id 0 matches no experiment added here; the file must survive without one.
    b.addExperimentFile(course, 0, "course.css", "body{}");
    return b;
}

// What a file of version v keeps of a description: the defaults stand in for
// every field that the version lacks.
ExtCourseFile keptByVersion(ExtCourseFile d, int v)
{
    // The parameter d is a copy, so the caller's description stays whole for the next version.
    // Nested fragments and the variants of kind C are not removed here, because saving leaves them
    // out in any case.
    for (TExtZun& z : d.zuns) {
        if (v < 6) {
            z.theory.clear();
            z.parents.clear();
        }
        if (v < 8)
            z.isSum = 0;
    }
    for (TExtQuestion& q : d.questions) {
        if (v < 4)
            q.picture.clear();
        if (v < 5) {
            q.hint.clear();
            q.solution.clear();
            for (TAnswerVariant& a : q.variants)
                a.relation.clear();
        }
        // -1 stands for a question without an order; 0 would be an order of its own.
        if (v < 7)
            q.order = -1;
        if (v < 11) {
            q.contentLineName.clear();
            q.knowledgeName.clear();
            q.sound.clear();
            q.variantArrange = 0;
            q.onlyForControl = 0;
        }
        if (v < 12)
            q.synonyms.clear();
        if (v < 15)
            q.enoughVarCount = q.loyalMark = q.parentId = q.obligSubQuest = q.forkParentId =
                q.forkAnswerNo = 0;
        if (v < 23)
            q.pageKey = 0;
    }
    for (TExtTest& t : d.tests) {
        // These defaults are not all zero: a test that says nothing about them is enabled, has a
        // fixed order and shows correctness.
        if (v < 9) {
            t.fixedOrder = t.enabled = t.showCorrectness = 1;
            t.calculator = 0;
        }
        if (v < 14)
            t.training = 0;
        if (v < 16)
            t.testSetName.clear();
        // The marks of the scale stay in the description. The comparison still holds because a
        // test with the default scale is saved without its marks.
        if (v < 21)
            t.defaultScale = 1;
        if (v < 23) {
            // Orders become positions counted from 1: {10,3}, {11,1}, {12,2} turns into {10,1},
            // {11,2}, {12,3}.
            for (int i = 0; i < t.questions.size(); ++i)
                t.questions[i].second = i + 1;
            for (int g = 0; g < t.groups.Count(); ++g) {
                TQuestionGroup& group = t.groups.Items(g);
                // The groups with orders 2 and 1 become 1 and 2.
                group.order = g + 1;
                for (int i = 0; i < group.questions.size(); ++i)
                    group.questions[i].second = i + 1;
            }
        }
    }
    if (v < 13)
        d.terms.Clear();
    if (v < 17)
        d.pages.Clear();
    // Reached with pages left only from version 17 on; versions 17 to 22 have pages without a
    // content type and key.
    for (TExtPage& p : d.pages)
        if (v < 23)
            p.contentType = p.pageKey = 0;
    if (v < 19)
        d.lessons.Clear();
    if (v < 20)
        d.fragments.Clear();
    if (v < 22) {
        d.experiments.Clear();
        d.experimentFiles.Clear();
    }
    // A loaded file remembers whether it had an extra block, and saving depends on it, so the
    // expected description must carry the same answer. Versions below 20 have none.
    d.extraBlock = v >= 20;
    return d;
}

// Compares two files and names the first differing byte.
::testing::AssertionResult sameBytes(const QByteArray& actual, const QByteArray& expected)
{
    // The common part is compared first, so a file that is merely cut short is reported by its
    // size and not by a byte.
    const qsizetype n = qMin(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i)
        if (actual[i] != expected[i])
            return ::testing::AssertionFailure()
                   << "first difference at byte " << i << " of " << expected.size();
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << actual.size() << " against " << expected.size();
    return ::testing::AssertionSuccess();
}

// Goes through the bytes of b's own version, unlike b.data.save(), which writes the newest layout.
ExtCourseFile loadBuilt(const ExtBuilder& b)
{
    return ExtCourseFile::load(b.build());
}

} // namespace

TEST(ExtCourseFile, EveryVersionKeepsItsFieldsAndDefaultsTheRest)
{
    for (int v : {3, 4, 5, 6, 8, 10, 11, 12, 15, 17, 18, 19, 20, 21, 22, 23}) {
        SCOPED_TRACE(v);
        // Built anew for each version, so nothing set for one version reaches the next.
        ExtBuilder b = fullCourse();
        b.version = v;
        const ExtCourseFile loaded = loadBuilt(b);
        EXPECT_EQ(loaded.version, v);
        EXPECT_EQ(loaded.questions.Count(), 6);
        EXPECT_EQ(loaded.tests.Count(), 2);
        // Each record keeps the version it was read with, not the newest one.
        EXPECT_EQ(loaded.zuns.Items(0).Version, v);
        // Both sides are saved in the newest layout. For version 6, for example, the theory and
        // parents must match the description, while isSum must be 0 and every question order -1.
        EXPECT_TRUE(sameBytes(loaded.save(), keptByVersion(b.data, v).save()));
    }
}

TEST(ExtCourseFile, Version23FileSurvivesLoadAndSaveByteForByte)
{
    // Version 23 lacks no field, so here the bytes of the input itself are the expected result and
    // no reduced description is needed.
    const QByteArray bytes = fullCourse().build();
    const ExtCourseFile loaded = ExtCourseFile::load(bytes);
    EXPECT_EQ(loaded.signaturePad, "pad!");
    EXPECT_EQ(loaded.experimentFiles.Count(), 2);
    EXPECT_TRUE(sameBytes(loaded.save(), bytes));
}

// An independent check of the oldest layout, assembled field by field.
TEST(ExtCourseFile, HandAssembledVersion3File)
{
    ExtWriter w;
    // The signature field takes 21 bytes: a length byte of 16, the 16 characters and four padding
    // bytes.
    w.writeBytes(QByteArray("\x10") + ExtSignature + QByteArray(4, '\0'));
    // The version, then eight counts: one element, one header, two questions, one test. The four
    // nines stand where later versions keep terms, pages, lessons and the extra offset; version 3
    // must ignore them, or it would look for records that are not there.
    for (qint32 v : {3, /*counts*/ 1, 1, 2, 1, 9, 9, 9, 9})
        WriteInt(w, v);
    // learning element: id, name, topic, course, topic order, element order
    WriteInt(w, 7);
    for (const char* s : {"Z", "T", "C", "1", ""})
        WriteStr(w, s);
    // header: id, name, course, content
    WriteInt(w, 8);
    WriteStr(w, "H");
    WriteStr(w, "C");
    WriteBlob(w, "hdr");
    // question of kind A: up to the content, then the header and the variants
    WriteInt(w, 30);
    for (const char* s : {"Q", "A"})
        WriteStr(w, s);
    WriteInt(w, 7);
    for (const char* s : {"ans", "hint"})
        WriteStr(w, s);
    // The last three are the level -2, the year -1 and the form 3. Negative values must pass
    // through as they are.
    for (qint32 v : {1, 0, -2, -1, 3})
        WriteInt(w, v);
    WriteBlob(w, "body");
    // Header id 8, then one variant: count 1, number 1, flag 1 and its content. There is no
    // relation blob, which begins with version 5.
    WriteInt(w, 8);
    WriteInt(w, 1);
    WriteInt(w, 1);
    WriteInt(w, 1);
    WriteBlob(w, "v1");
    // question of kind F: no variants
    WriteInt(w, 31);
    for (const char* s : {"Q2", "F"})
        WriteStr(w, s);
    WriteInt(w, 7);
    for (const char* s : {"", ""})
        WriteStr(w, s);
    for (qint32 v : {0, 0, 1, 2001, 0})
        WriteInt(w, v);
    WriteBlob(w, "");
    // The header id 0 ends this question. A kind without variants has no variant count either, so
    // the test record follows at once.
    WriteInt(w, 0);
    // plain test with two questions
    WriteInt(w, 50);
    WriteStr(w, "Test");
    WriteStr(w, "C");
    // Kind 0, a plain test: a list of ids follows the year, time and maximum count.
    WriteInt(w, 0);
    WriteInt(w, 2001);
    WriteTime(w, 0.5);
    WriteInt(w, 2);
    // Ids without orders; the reader has to supply the positions, giving {31,1} and {30,2}.
    WriteIntList(w, {31, 30});

    const ExtCourseFile f = ExtCourseFile::load(w.data());
    ASSERT_EQ(f.zuns.Count(), 1);
    EXPECT_EQ(f.zuns.Items(0).courseName, "C");
    EXPECT_EQ(f.zuns.Items(0).topicOrder, "1");
    EXPECT_EQ(f.headers.Items(0).content, "hdr");
    ASSERT_EQ(f.questions.Count(), 2);
    const TExtQuestion& q = f.questions.Items(0);
    EXPECT_EQ(q.answerHint, "hint");
    EXPECT_EQ(q.level, -2);
    EXPECT_EQ(q.form, 3);
    EXPECT_EQ(q.headerId, 8);
    ASSERT_EQ(q.variants.Count(), 1);
    EXPECT_EQ(q.variants.Items(0).content, "v1");
    EXPECT_EQ(q.order, -1);
    EXPECT_EQ(f.questions.Items(1).year, 2001);
    ASSERT_EQ(f.tests.Count(), 1);
    EXPECT_EQ(f.tests.Items(0).maxTime, 0.5);
    // The file's sequence is kept, not sorted by id.
    EXPECT_EQ(f.tests.Items(0).questions, TIntPairList({{31, 1}, {30, 2}}));
    EXPECT_TRUE(f.terms.isEmpty());
}

TEST(ExtCourseFile, CompositeVariantsOnlyInVersion10)
{
    struct Case
    {
        const char* kind;
        int version;
        int variants;
    };
    // Kinds C and F have variants in version 10, B has none even there, C loses them again in
    // version 11, and A has them in every case.
    for (const Case& c : {Case{"C", 10, 1}, Case{"F", 10, 1}, Case{"B", 10, 0}, Case{"C", 11, 0},
                          Case{"A", 11, 1}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.version));
        ExtBuilder b(c.version);
        b.addZun(1, "К", "Т", "Э");
        ExtBuilder::addVariant(b.addQuestion(10, c.kind, 1, "Первый", "?"), true, "вариант");
        // A marker behind the question under test: if too many or too few bytes were taken for the
        // variants, its name and order would come out wrong.
        b.addQuestion(11, "A", 1, "Второй", "?").order = 6;
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_EQ(f.questions.Items(0).variants.Count(), c.variants);
        EXPECT_EQ(f.questions.Items(1).name, cp("Второй"));
        EXPECT_EQ(f.questions.Items(1).order, 6);

        // Saving keeps the variants of the variant kinds only.
        const ExtCourseFile again = ExtCourseFile::load(f.save());
        // Comparing with a QByteArray compares the text; comparing two const char pointers would
        // compare addresses.
        EXPECT_EQ(again.questions.Items(0).variants.Count(), c.kind == QByteArray("A") ? 1 : 0);
        EXPECT_EQ(again.questions.Items(1).order, 6);
    }
}

TEST(ExtCourseFile, TextAnswerSynonymsFromVersion12)
{
    for (int v : {11, 12}) {
        // The filled list shows whether version 11 drops the synonyms, the empty one whether
        // version 12 still reads the count of an empty list.
        for (const TStrList& synonyms : {TStrList{}, TStrList{"four", "IV"}}) {
            SCOPED_TRACE(v);
            ExtBuilder b(v);
            b.addZun(1, "К", "Т", "Э");
            b.addQuestion(10, "B", 1, "Текст", "?").synonyms = synonyms;
            // This question follows the one with synonyms, so its line name is right only if the
            // reader took exactly the bytes of the list.
            b.addQuestion(11, "F", 1, "Формула", "?").contentLineName = "line";
            const ExtCourseFile f = loadBuilt(b);
            EXPECT_EQ(f.questions.Items(0).synonyms, v >= 12 ? synonyms : TStrList{});
            EXPECT_EQ(f.questions.Items(1).contentLineName, "line");
        }
    }
}

TEST(ExtCourseFile, Version8TestTakesTheDefaults)
{
    ExtBuilder b = fullCourse();
    b.version = 8;
    // Reads the test whose flags were all set against their defaults in fullCourse.
    const ExtCourseFile f = loadBuilt(b);
    const TExtTest& t = f.tests.Items(0);
    EXPECT_EQ(t.year, 2009);
    EXPECT_EQ(t.maxTime, 0.25);
    EXPECT_EQ(t.maxCount, 3);
    // From here on the values are defaults: the file held none of these fields, although the
    // description set each of them differently.
    EXPECT_EQ(t.fixedOrder, 1);
    EXPECT_EQ(t.enabled, 1);
    EXPECT_EQ(t.showCorrectness, 1);
    EXPECT_EQ(t.calculator, 0);
    EXPECT_EQ(t.training, 0);
    EXPECT_TRUE(t.testSetName.isEmpty());
    EXPECT_EQ(t.defaultScale, 1);
    EXPECT_TRUE(t.scale.marks.isEmpty());
    // The description gave the orders 3, 1, 2; the positions replace them.
    EXPECT_EQ(t.questions, TIntPairList({{10, 1}, {11, 2}, {12, 3}}));
}

TEST(ExtCourseFile, GroupsOfAnyNonZeroKindAndTheirOrders)
{
    // -1 is included because the rule is "not 0", not "greater than 0".
    for (qint32 kind : {1, 2, -1}) {
        for (int v : {22, 23}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(v));
            ExtBuilder b(v);
            TExtTest& t = b.addTest(1, "К", "Т", kind);
            // The order 7 matches no position, so version 22, which must give 1, is clearly told
            // from version 23.
            ExtBuilder::addGroup(t, "Первая", 1, {10, 11}).order = 7;
            ExtBuilder::addGroup(t, "Вторая", 2, {12}).questions = {{12, 5}};
            const ExtCourseFile f = loadBuilt(b);
            const TExtTest& read = f.tests.Items(0);
            EXPECT_TRUE(read.questions.isEmpty());
            ASSERT_EQ(read.groups.Count(), 2);
            const TQuestionGroup& g1 = read.groups.Items(0);
            const TQuestionGroup& g2 = read.groups.Items(1);
            // Tells an order that was read from one that was made up from the position, since the
            // numbers alone may agree.
            EXPECT_EQ(g1.orderFromFile, v >= 23);
            EXPECT_EQ(g1.order, v >= 23 ? 7 : 1);
            EXPECT_EQ(g2.order, 2);
            // The same in both versions, because addGroup numbers the ids by position too.
            EXPECT_EQ(g1.questions, TIntPairList({{10, 1}, {11, 2}}));
            EXPECT_EQ(g2.questions, TIntPairList({{12, v >= 23 ? 5 : 1}}));
            // The number passed to addGroup is a stored value of its own; it stays 2 although the
            // group lists a single question.
            EXPECT_EQ(g2.questionCount, 2);
        }
    }
}

TEST(ExtCourseFile, Version18FragmentsInsideLearningElements)
{
    ExtBuilder b = fullCourse();
    b.version = 18;
    const ExtCourseFile f = loadBuilt(b);
    ASSERT_EQ(f.zuns.Items(0).fragments.Count(), 1);
    const TTheoryFragment& fr = f.zuns.Items(0).fragments.Items(0);
    EXPECT_EQ(fr.name, cp("Вложенный фрагмент"));
    EXPECT_EQ(fr.zunOrder, 3);
    EXPECT_EQ(fr.type, 1);
    EXPECT_EQ(fr.content, "inner");
    EXPECT_EQ(fr.thumbnail, "thumb");
    // The nested form carries neither a course name nor links; both must be left empty.
    EXPECT_TRUE(fr.courseName.isEmpty());
    EXPECT_TRUE(fr.links.isEmpty());
    // The next element is read correctly only if the nested list was consumed to its last byte.
    EXPECT_EQ(f.zuns.Items(1).name, cp("Целые числа"));
    EXPECT_TRUE(f.fragments.isEmpty());
    // Saved in the newest layout they are gone.
    EXPECT_TRUE(ExtCourseFile::load(f.save()).zuns.Items(0).fragments.isEmpty());
}

TEST(ExtCourseFile, OddLayouts)
{
    {
        SCOPED_TRACE("header count without learning elements");
        ExtBuilder b(23);
        // Two headers but no learning element. A reader must then take the headers as absent,
        // whatever their count says, and go straight on to the questions.
        b.addHeader(5, "К", "Заголовок", "текст");
        b.addHeader(6, "К", "Заголовок 2", "текст");
        b.addQuestion(10, "F", 0, "Первый", "?");
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_TRUE(f.headers.isEmpty());
        EXPECT_EQ(f.questions.Items(0).name, cp("Первый"));
    }
    {
        SCOPED_TRACE("version 12 with term, page and lesson counts");
        ExtBuilder b = fullCourse();
        b.version = 12;
        // Index 7 is the extra offset, which version 12 must not follow. Terms begin with version
        // 13, pages with 17 and lessons with 19, so their counts are ignored as well.
        b.setCount(7, 1);
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_TRUE(f.terms.isEmpty() && f.pages.isEmpty() && f.lessons.isEmpty());
        EXPECT_EQ(f.tests.Count(), 2);
    }
    {
        SCOPED_TRACE("version 19 with an extra offset");
        ExtBuilder b = fullCourse();
        b.version = 19;
        // The offset points at a place that can be read, so only the version rule keeps a version
        // 19 reader from taking the sections for an extra header.
        b.setCount(7, ExtSectionsOffset);
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_EQ(f.lessons.Count(), 1);
        EXPECT_TRUE(f.fragments.isEmpty());
        EXPECT_FALSE(f.extraBlock);
    }
    // 8 bytes hold the size and the fragment count; 20 bytes are 4 more than the known fields,
    // which the reader must skip to reach the first fragment.
    for (int h : {8, 20}) {
        SCOPED_TRACE("extra header of " + std::to_string(h) + " bytes after a gap");
        ExtBuilder b = fullCourse();
        b.extraHeaderSize = h;
        // Eleven bytes lie between the last section and the extra block, so it is found only
        // through its offset.
        b.extraGap = 11;
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_EQ(f.fragments.Count(), 1);
        EXPECT_EQ(f.fragments.Items(0).links.Items(0).order, 2);
        // The counts missing from the short header are taken as 0, and the experiments are not
        // read.
        EXPECT_EQ(f.experiments.Count(), h >= 16 ? 1 : 0);
        EXPECT_EQ(f.experimentFiles.Count(), h >= 16 ? 2 : 0);
    }
    {
        SCOPED_TRACE("version 21 counts experiments it does not have");
        ExtBuilder b = fullCourse();
        // Experiments begin with version 22; the fragments of the same extra block must still be
        // read.
        b.version = 21;
        const ExtCourseFile f = loadBuilt(b);
        EXPECT_EQ(f.fragments.Count(), 1);
        EXPECT_TRUE(f.experiments.isEmpty());
        EXPECT_TRUE(f.experimentFiles.isEmpty());
    }
    {
        SCOPED_TRACE("version 23 without an extra block");
        ExtBuilder b(23);
        // The absence of the block has to survive loading, or saving would add one and change the
        // bytes.
        b.extraBlock = false;
        b.addTest(1, "К", "Т");
        const QByteArray bytes = b.build();
        EXPECT_TRUE(sameBytes(ExtCourseFile::load(bytes).save(), bytes));
    }
}

TEST(ExtCourseFile, EveryTruncationFails)
{
    ExtBuilder b = fullCourse();
    const QByteArray bytes = b.build();
    // Stops one byte short of the whole file, which would load. No prefix may pass as a smaller
    // file, not even one that ends exactly between two records.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(ExtCourseFile::load(bytes.left(n)), EReadError) << n << " bytes";
}

TEST(ExtCourseFile, LyingSizesAndCounts)
{
    ExtBuilder b(23);
    b.addZun(1, "К", "Т", "Э");
    b.addQuestion(10, "A", 1, "Вопрос", "?");
    const QByteArray good = b.build();
    // Returns a copy of the good file with four bytes overwritten in little-endian order. Calling
    // data() detaches the copy, so the good bytes stay unchanged for the next case.
    auto patched = [&](qsizetype at, qint32 value) {
        QByteArray bytes = good;
        const qint32 le = qToLittleEndian(value);
        std::memcpy(bytes.data() + at, &le, 4);
        return bytes;
    };
    // The first element starts here with its 4-byte id, so its name length lies at zunAt + 4. The
    // length good.size() is a modest number, yet still more than what is left behind it.
    const qsizetype zunAt = ExtSectionsOffset;
    for (const QByteArray& bytes : {
             // The counts start at 25, after 21 signature bytes and the 4-byte version; the
             // question count is the third of them.
             patched(25 + 8, 0x7FFFFFFF),    // question count
             patched(25 + 28, 0x7FFFFFF0),   // extra offset
             patched(zunAt + 4, 0x7FFFFFFF), // name length
             patched(zunAt + 4, good.size()),
         })
        EXPECT_THROW(ExtCourseFile::load(bytes), EReadError);

    // Negative counts and lengths mean nothing follows.
    ExtBuilder empty(23);
    // Indexes 0, 2 and 3 are the elements, questions and tests. The lowest int is written as a
    // difference because 2147483648 does not fit an int before the minus is applied.
    empty.setCount(0, -1);
    empty.setCount(2, -100);
    empty.setCount(3, -2147483647 - 1);
    const ExtCourseFile f = loadBuilt(empty);
    EXPECT_TRUE(f.zuns.isEmpty() && f.questions.isEmpty() && f.tests.isEmpty());
}

// Files are read through a window that is refilled, jumped over by large
// blobs and left for the extra block; every window size must read the same.
TEST(ExtCourseFile, ReadingThroughAWindowMatchesMemory)
{
    ExtBuilder b = fullCourse();
    b.extraGap = 5;
    // Larger than the three small windows, so this blob cannot be taken from a single filling of
    // them.
    b.data.questions.Items(0).content = QByteArray(300, 'r');
    const QByteArray bytes = b.build();
    const QByteArray expected = ExtCourseFile::load(bytes).save();
    // The small windows have to be refilled many times; the last one holds the whole file at once.
    for (qint64 window : {16, 23, 64, 1 << 20}) {
        SCOPED_TRACE(window);
        QBuffer device;
        device.setData(bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        ExtReader stream(device, window);
        EXPECT_TRUE(sameBytes(ExtCourseFile::read(stream).save(), expected));

        // Cuts off the last byte, half of the file, and everything beyond the third byte after the
        // counts block, which ends at 57.
        for (qsizetype cut : {bytes.size() - 1, bytes.size() / 2, qsizetype(60)}) {
            QBuffer shortDevice;
            shortDevice.setData(bytes.left(cut));
            ASSERT_TRUE(shortDevice.open(QIODevice::ReadOnly));
            ExtReader shortStream(shortDevice, window);
            EXPECT_THROW(ExtCourseFile::read(shortStream), EReadError) << cut;
        }
    }

    QTemporaryDir dir;
    b.writeFile(dir.filePath("course.ext"));
    EXPECT_TRUE(sameBytes(ExtCourseFile::loadFile(dir.filePath("course.ext")).save(), expected));
    // A file that cannot be opened fails with the same type as a damaged one.
    EXPECT_THROW(ExtCourseFile::loadFile(dir.filePath("missing.ext")), EReadError);
}

TEST(ExtBuilder, RichTextIsWindows1251Rtf)
{
    const QByteArray rtf = ExtBuilder::richText("Да {x}\\\nнет");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    // The Cyrillic letters become hex escapes of their Windows-1251 bytes (Д is c4, а is e0), the
    // braces and the backslash get a backslash in front, and the line break becomes \par.
    EXPECT_TRUE(rtf.contains("\\'c4\\'e0 \\{x\\}\\\\\\par\r\n\\'ed\\'e5\\'f2\\par"));
    // A header without any learning element cannot be expressed, since readers ignore the header
    // count then; save refuses it instead of losing the header.
    EXPECT_THROW(
        {
            ExtBuilder b;
            b.addHeader(1, "К", "Заголовок", "без элементов");
            b.data.save();
        },
        std::invalid_argument);
}
