// Questions rendered from the course template: the pupil's view (answers
// hidden, variants shuffled) and the export view (right answers, the text
// answer with its synonyms, the formula's picture, sub-questions, hint and
// solution), the spare rows of matching, pictures, and the document written
// as an office file.

#include "testing/client/tests/RenderFixture.h"
#include "testing/client/tests/ScriptedRandom.h"

#include "platform/os/Exceptions.h"
#include "platform/richtext/DocumentPictures.h"
#include "testing/db/OfficeExport.h"
#include "testsupport/ScriptedPrompts.h"

#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QtMath>

#include <gtest/gtest.h>


using namespace rendertest;
using namespace smallcourse;

namespace {

// The viewer has a fixed size, so the layouts measured below do not depend on the widget's default
// size. The batch test compares the document's width with this viewer's viewport.
class Render : public CourseTest
{
protected:
    Render() { viewer.resize(640, 480); }

    // The show flags keep their defaults here, and each test switches on what it needs. The
    // request holds plain pointers to the fixture's viewer and question data, so it must not
    // outlive the test.
    TRenderRequest pupilView(int QID)
    {
        openQuestion(QID);
        TRenderRequest r;
        r.Viewer = &viewer;
        r.QuestionData = question.get();
        return r;
    }
    // ShowHintBlob and ShowSolution are left alone; the test of those two sections sets them
    // itself.
    TRenderRequest exportView(int QID)
    {
        TRenderRequest r = pupilView(QID);
        r.SubQuestionData = sub.get();
        r.ShowSubQuestions = r.ShowCorrect = r.ShowAnswerHint = r.ShowHintWithAnswer = true;
        return r;
    }
    QTextDocument* doc() { return viewer.document(); }
    QString text() { return doc()->toPlainText(); }

    TRTFViewer viewer;
};

} // namespace

TEST_F(Render, PupilViewHidesTheAnswers)
{
    const struct
    {
        int qid;
        QList<int> rows; // rows of each answer list
        int pictures;
        const char* stem;
    } cases[] = {
        {kQuestA, {4}, 1, "Задание Выбор."},
        {kQuestB, {}, 0, "Задание Ответ словом."},
        {kQuestF, {}, 0, "Задание Формула."},
        {kQuestM, {3}, 0, "Задание Порядок."},
        {kQuestS, {3, 4}, 0, "Задание Соответствие."}, // the spare relation has no variant
        {kQuestC, {}, 0, "Задание Составное."},
    };
    for (const auto& c : cases) {
        // Rendering adds to what the document already holds, so without clearing it the lists and
        // pictures of earlier cases would be counted again.
        viewer.clearDocument();
        TRenderRequest r = pupilView(c.qid);
        RenderQuestion(r);
        SCOPED_TRACE(c.stem);
        EXPECT_TRUE(text().contains(QString::fromUtf8(c.stem)));
        EXPECT_FALSE(text().contains(QStringLiteral("Ответ:"))) << "no answer line";
        EXPECT_FALSE(text().contains(QStringLiteral("Развилка"))) << "no sub-question";
        QList<int> rows;
        for (const AnswerList& l : answerLists(doc())) {
            rows << int(l.texts.size());
            EXPECT_TRUE(l.green.isEmpty());
        }
        // Comparing the whole list checks the number of answer lists as well as their lengths: {3,
        // 4} is two lists, and {} means the question has no answer list.
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(pictures(doc()).size(), c.pictures);
    }
}

TEST_F(Render, ShuffledVariantsFollowTheReportedOrder)
{
    // Variants: rows 3, 1, 4, 2; the relations of kind A (all empty) are drawn too.
    ScriptedRandom random({}, {2, 0, 3, 1, 0, 1, 2, 3});
    TRenderRequest r = pupilView(kQuestA);
    r.Shuffle = true;
    RenderQuestion(r);
    // The reported orders are the scripted draws plus one: 2, 0, 3, 1 gives rows 3, 1, 4, 2, and
    // the remaining draws 0, 1, 2, 3 leave the relations in their stored order.
    EXPECT_EQ(r.VariantOrder.ToList(4), (QList<int>{3, 1, 4, 2}));
    EXPECT_EQ(r.RelationOrder.ToList(4), (QList<int>{1, 2, 3, 4}));
    ASSERT_EQ(answerLists(doc()).size(), 1);
    const AnswerList l = answerLists(doc()).first();
    // The numbers follow the place on the page and not the stored row, so VariantOrder is what
    // leads from a chosen number back to its variant: number 1) stands for row 3 here.
    EXPECT_EQ(l.numbers, (QStringList{"1)", "2)", "3)", "4)"}));
    EXPECT_EQ(l.texts, (QStringList{"36 км/ч", "10 м/с", "1 м/с", "100 м/с"}));
}

TEST_F(Render, ExportViewMarksTheRightVariants)
{
    const struct
    {
        int qid;
        // Rows count from 1 in the unshuffled order, so {1, 3} means the first and third variants
        // are green.
        QList<QList<int>> green; // per answer list
    } cases[] = {
        {kQuestA, {{1, 3}}},
        {kQuestM, {{1, 2, 3}}},
        // Matching marks the variants that have a relation; the relations are not marked.
        {kQuestS, {{1, 2, 3}, {1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        viewer.clearDocument();
        TRenderRequest r = exportView(c.qid);
        RenderQuestion(r);
        QList<QList<int>> green;
        for (const AnswerList& l : answerLists(doc()))
            green << l.green;
        EXPECT_EQ(green, c.green) << c.qid;
    }
    // These two checks read what the last case left in the viewer, so matching must stay at the
    // end of the table. List 1 is the column of relations, and its fourth entry is the spare one.
    EXPECT_TRUE(paragraphs(doc()).contains(QStringLiteral("Соответствие:")));
    EXPECT_EQ(answerLists(doc()).at(1).texts, (QStringList{"м/с", "м", "с", "кг"}));
}

TEST_F(Render, TextAnswerLines)
{
    const struct
    {
        bool showCorrect, showAnswerHint, hintWithAnswer;
        QStringList lines;
    } cases[] = {
        {true, true, true, {"Ответ: скорость (одно слово)", "Синоним: быстрота"}},
        // The answer hint goes with the answer whenever the answer is shown.
        {true, false, false, {"Ответ: скорость (одно слово)", "Синоним: быстрота"}},
        {false, true, false, {"(одно слово)"}},
        {false, false, true, {}},
    };
    for (const auto& c : cases) {
        viewer.clearDocument();
        // A fresh request for each case keeps flags from leaking from one row of the table into
        // the next.
        TRenderRequest r = pupilView(kQuestB);
        r.ShowCorrect = c.showCorrect;
        r.ShowAnswerHint = c.showAnswerHint;
        r.ShowHintWithAnswer = c.hintWithAnswer;
        RenderQuestion(r);
        // The first paragraph is the stem, so mid(1) leaves the answer lines. An empty expectation
        // means nothing at all follows the stem, as when ShowHintWithAnswer is set alone.
        EXPECT_EQ(paragraphs(doc()).mid(1), c.lines);
    }
}

TEST_F(Render, FormulaAnswerIsAFilledPicture)
{
    // ShowAnswerHint is on in both calls, so the formula is drawn either way and ShowCorrect alone
    // accounts for a difference between the two images.
    auto render = [&](bool ShowCorrect) {
        viewer.clearDocument();
        TRenderRequest r = pupilView(kQuestF);
        r.ShowAnswerHint = true;
        r.ShowCorrect = ShowCorrect;
        RenderQuestion(r);
        EXPECT_TRUE(paragraphs(doc()).contains(QStringLiteral("Ответ: ")));
        const QStringList names = pictures(doc());
        EXPECT_EQ(names.size(), 1);
        // The size check above does not stop the lambda, and ASSERT macros cannot be used where a
        // value is returned. Leaving with a null image avoids calling first() on an empty list.
        if (names.isEmpty())
            return QImage();
        EXPECT_EQ(richtext::documentPictureSource(doc(), names.first()).format, richtext::PictureFormat::Wmf);
        return richtext::documentPictureImage(doc(), names.first());
    };
    const QImage empty = render(false);
    const QImage filled = render(true);
    EXPECT_EQ(filled.width(), 600);
    // Filling in the answer must not change the picture's size. It also means the inequality below
    // comes from the pixels and not from different dimensions.
    EXPECT_EQ(filled.size(), empty.size());
    // The part to fill in shows its answer only in the export view, in green
    // also inside the fraction.
    EXPECT_NE(filled, empty);
    // Counts pixels whose green exceeds the stronger of red and blue by more than 60. Pure (0,
    // 128, 0) counts with a difference of 128, while black, white and grey give 0 and a pale (200,
    // 228, 200) gives 28, so neither is counted.
    const auto greenPixels = [](const QImage& Image) {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) {
                const QColor c(Image.pixel(x, y));
                n += c.green() - qMax(c.red(), c.blue()) > 60;
            }
        return n;
    };
    EXPECT_GT(greenPixels(filled), 0);
    EXPECT_EQ(greenPixels(empty), 0);

    // Without the answer hint or the answer, no editor at all.
    viewer.clearDocument();
    TRenderRequest r = pupilView(kQuestF);
    RenderQuestion(r);
    EXPECT_TRUE(pictures(doc()).isEmpty());
}

TEST_F(Render, CompositeWritesItsSubQuestions)
{
    // A composite among the sub-questions writes only its stem.
    addQuestion(-201, QStringLiteral("C"), QStringLiteral("Nested stem"), kQuestC);
    // This question hangs under the nested composite, two levels below the one rendered, and so
    // must not appear.
    addQuestion(-202, QStringLiteral("B"), QStringLiteral("Too deep"), -201, QStringLiteral("x"));
    TRenderRequest r = exportView(kQuestC);
    RenderQuestion(r);
    const QString t = text();
    for (const char* stem : {"Задание Составное.", "Задание Развилка.", "Задание Подвопрос.", "Задание Первая ветвь.",
                             "Задание Вторая ветвь.", "Nested stem"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(stem))) << stem;
    EXPECT_FALSE(t.contains(QStringLiteral("Too deep")));
    EXPECT_TRUE(paragraphs(doc()).contains(QStringLiteral("Ответ: да")));
    ASSERT_EQ(answerLists(doc()).size(), 1); // the variants of the fork's parent
    EXPECT_EQ(answerLists(doc()).first().green, QList<int>{2});
    // The sub-question data is handed in by the caller, and the renderer is expected to leave it
    // closed when it is done.
    EXPECT_FALSE(sub->isOpen());
}

TEST_F(Render, HintAndSolutionSections)
{
    // Starting from the pupil's view shows that the two sections depend on their own flags and not
    // on the answers being shown.
    TRenderRequest r = pupilView(kQuestA);
    r.ShowHintBlob = r.ShowSolution = true;
    RenderQuestion(r);
    const QStringList lines = paragraphs(doc());
    const qsizetype hint = lines.indexOf(QStringLiteral("Указание:"));
    const qsizetype solution = lines.indexOf(QStringLiteral("Полный ответ (решение):"));
    // indexOf gives -1 for a missing heading, so these two assertions cover absence as well as
    // order. They must stop the test, because the lines next to both positions are read below.
    ASSERT_GT(hint, 0);
    ASSERT_GT(solution, hint);
    EXPECT_EQ(lines.at(hint - 1), QString());
    EXPECT_EQ(lines.at(hint + 1), QStringLiteral("Вспомните определение скорости."));
    EXPECT_EQ(lines.at(solution + 1), QStringLiteral("Скорость равна пути, делённому на время."));

    // No section for a question without them.
    viewer.clearDocument();
    // The same flags are set for a question that has no hint, so the flag alone must not write a
    // heading.
    TRenderRequest m = pupilView(kQuestM);
    m.ShowHintBlob = m.ShowSolution = true;
    RenderQuestion(m);
    EXPECT_FALSE(text().contains(QStringLiteral("Указание:")));
}

TEST_F(Render, MatchingWithAnEmptyLastRelationShowsThreeRelations)
{
    addQuestion(-210, QStringLiteral("S"), QStringLiteral("Pairs"));
    addVariant(-2101, -210, 1, QStringLiteral("one"), QStringLiteral("I"), true);
    addVariant(-2102, -210, 2, QStringLiteral("two"), QStringLiteral("II"), true);
    addVariant(-2103, -210, 3, QStringLiteral("three"), QStringLiteral("III"), true);
    // The fourth variant has an empty relation and is not marked as right. It still takes a place
    // in both orders, but the second list leaves it out.
    addVariant(-2104, -210, 4, QStringLiteral("four"), QString(), false);
    TRenderRequest r = exportView(-210);
    RenderQuestion(r);
    // The order reports four relations although three are shown, so its length cannot be taken for
    // the number of visible rows.
    EXPECT_EQ(r.RelationOrder.ToList(4), (QList<int>{1, 2, 3, 4}));
    const QList<AnswerList> lists = answerLists(doc());
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists.at(0).texts, (QStringList{"one", "two", "three", "four"}));
    EXPECT_EQ(lists.at(0).green, (QList<int>{1, 2, 3}));
    EXPECT_EQ(lists.at(1).texts, (QStringList{"I", "II", "III"}));
}

TEST_F(Render, PictureOfNoKnownKindIsLeftOut)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // This replaces the picture that the first test finds in this question. It has to run before
    // pupilView, which opens the question's data.
    exec(QStringLiteral("UPDATE jx_Question SET Picture = :P WHERE QID = :QID"),
         {{QStringLiteral("P"), png}, {QStringLiteral("QID"), kQuestA}});
    TRenderRequest r = pupilView(kQuestA);
    RenderQuestion(r);
    EXPECT_TRUE(pictures(doc()).isEmpty());
    // Leaving out the picture must not cost the rest of the question: the stem is still written.
    EXPECT_TRUE(text().contains(QStringLiteral("Задание Выбор.")));
}

TEST_F(Render, UnknownKindShowsItsErrorAndAborts)
{
    addQuestion(-220, QStringLiteral("Z"), QStringLiteral("Odd"));
    // The answer is queued before rendering, because the message comes up inside RenderQuestion
    // and the test gets no chance to respond while it is open.
    prompts->answerMessage(os::ModalResult::OK, QStringLiteral("Z"));
    TRenderRequest r = pupilView(-220);
    EXPECT_THROW(RenderQuestion(r), os::EAbort);
}

TEST_F(Render, OfficeDocumentKeepsTheFormulaPicture)
{
    TRenderRequest r = exportView(kQuestF);
    RenderQuestion(r);
    const QString file = registry.file(QStringLiteral("export.odt"));
    // A failed export ends the test here, since there would be no archive for zipEntry to read.
    ASSERT_TRUE(TOpenDocumentExport::WriteDocument(*doc(), file));
    // An OpenDocument file is a zip archive with its body in content.xml, where a picture appears
    // as a draw:image element. The check is for that element, not for the picture's own data.
    const QByteArray content = zipEntry(file, "content.xml");
    ASSERT_FALSE(content.isEmpty());
    EXPECT_TRUE(content.contains("<draw:image")) << content.constData();
}

TEST_F(Render, HeaderTextIsTrimmed)
{
    fb::DataSet header(*read);
    header.setSelectSql(QStringLiteral("SELECT Header FROM jx_Header WHERE HeaderID = ?HeaderID"));
    header.setParam(QStringLiteral("HeaderID"), kHeader);
    LoadHeaderText(header, doc());
    // The whole text is compared, so a blank or an empty paragraph left at either end would fail
    // the test.
    EXPECT_EQ(text(), QStringLiteral("Автомобиль проехал 100 м за 10 с, разгоняясь равномерно."));
    // LoadHeaderText is given a closed data set with its query and parameter set, and must hand it
    // back closed.
    EXPECT_FALSE(header.isOpen());
}

TEST_F(Render, AnswerRowsHangTheirNumbersLikeATable)
{
    // So narrow that the longer variants wrap: each row's text starts at one
    // indent on its first line and on the lines that follow, the number
    // stands before it at the left edge.
    TRenderRequest r = exportView(kQuestA);
    RenderQuestion(r);
    doc()->setTextWidth(100);
    int rows = 0, wrapped = 0;
    for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next()) {
        // intProperty gives 0 for a block without the property, so the stem and other ordinary
        // paragraphs are skipped.
        if (b.blockFormat().intProperty(kAnswerPlaceProperty) == 0)
            continue;
        ++rows;
        QTextLayout* layout = b.layout();
        const int tab = int(b.text().indexOf(u'\t'));
        // A tab parts the number from the text. The position must be above 0: -1 would mean no
        // tab, and 0 would mean no number before it.
        ASSERT_GT(tab, 0);
        // The character after the tab is where the row's text begins. Its x on the first line is
        // the indent that the wrapped lines must share.
        const qreal textX = layout->lineAt(0).cursorToX(tab + 1);
        EXPECT_EQ(layout->lineAt(0).x(), 0);
        EXPECT_DOUBLE_EQ(textX, 20) << b.text().toStdString();
        for (int line = 1; line < layout->lineCount(); ++line, ++wrapped)
            EXPECT_DOUBLE_EQ(layout->lineAt(line).x(), textX) << b.text().toStdString();
    }
    EXPECT_EQ(rows, 4);
    // Without a wrapped line the inner loop would have compared nothing, so this proves that the
    // width of 100 was narrow enough to test the hanging indent.
    EXPECT_GT(wrapped, 0);
}

TEST_F(Render, ABatchOfRendersComesOutAsRendersOneByOne)
{
    // Every kind in one document, once one by one and once as a batch: the
    // same text, the same answer rows, and a document laid out to the same
    // height when the batch ends.
    const int kinds[] = {kQuestA, kQuestB, kQuestF, kQuestM, kQuestS, kQuestC};
    // All six questions go into the same document without clearing in between, so the spacing
    // between questions is part of the comparison.
    const auto renderAll = [&] {
        for (const int qid : kinds) {
            TRenderRequest r = exportView(qid);
            RenderQuestion(r);
        }
    };
    renderAll();
    const QString oneByOne = text();
    const int lists = int(answerLists(doc()).size());
    // This is measured before the document is cleared, as the reference for the height after the
    // batch.
    const qreal height = doc()->documentLayout()->documentSize().height();

    viewer.clearDocument();
    {
        // The inner scope matters: the batch ends when this object is destroyed, and the checks
        // below describe the document after that point.
        const TRenderBatch batch(&viewer);
        renderAll();
    }
    EXPECT_EQ(text(), oneByOne);
    EXPECT_EQ(answerLists(doc()).size(), lists);
    EXPECT_EQ(doc()->textWidth(), viewer.viewport()->width());
    // The viewer reports its height in whole pixels, so the fractional layout height is rounded up
    // before comparing.
    EXPECT_EQ(viewer.documentHeight(), qCeil(height));
}
