/*
 * Puts the demo course together in memory. Build() creates one ExtBuilder and passes it by
 * reference through addUnits, addQuestions, addTests and addTerms, which share no other state.
 * Records point at each other by the plain numbers of the two enums, so an id used as a parent, in
 * a question or in a test has to belong to a record that is added as well. Formatted text is made
 * of RTF body fragments joined with +, and richDocument wraps the finished body once. Both
 * pictures are painted in code, so the course needs no image files.
 */
#include "DemoCourse.h"

#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace democourse {
namespace {

// File ids of the learning elements.
enum Zun : qint32 { Water = 1, Air = 2, PathAndTime = 3, Speed = 4, Summary = 5 };
// File ids of the questions; sub-questions follow their composite.
enum Question : qint32 {
    Gases = 10,
    StatesPicture = 11,
    Boiling = 12,
    Heating = 13,
    SpeedFormulaQ = 14,
    Substances = 15,
    Drop = 16,
    // The next two questions are the branches of this fork; DropSolid belongs to the same
    // composite but to neither branch.
    DropFork = 17,
    DropSteam = 18,
    DropIce = 19,
    DropSolid = 20,
    SpeedUnit = 21,
    Measured = 22,
};
// Boiling and Heating both name this header, so one table of temperatures serves two questions.
// Water and the control test also have the id 1, each in its own kind of record.
constexpr qint32 SharedHeader = 1;

// Pieces of rich text, written as RTF body.
QByteArray t(const QString& text)
{
    // The result is a fragment, not a document: it may be joined with other fragments, but must
    // pass through richDocument before it is stored as content.
    return ExtBuilder::rtfText(text);
}
QByteArray bold(const QString& text)
{
    // The braces keep the bold inside the group, so text appended later is plain again. The space
    // ends the control word and is not shown.
    return "{\\b " + t(text) + "}";
}
QByteArray sub(const QString& text)
{
    // Used for chemical formulas: t("H") + sub("2") + t("O") reads as water's formula with a
    // lowered 2.
    return "{\\sub " + t(text) + "}";
}
QByteArray super(const QString& text)
{
    return "{\\super " + t(text) + "}";
}
// The line break ends the control word. Without it a following Latin letter would be read as part
// of the word's name.
const QByteArray par = "\\par\r\n";

// A bordered table; the first row is bold.
QByteArray table(const QList<QStringList>& rows)
{
    // Closes the paragraph of the text before the table, so that the first row starts on its own.
    QByteArray out = "\\pard\\par\r\n";
    bool first = true;
    for (const QStringList& row : rows) {
        // Each row starts its definition anew, so borders and edges are written again for every
        // row.
        out += "\\trowd\\trgaph108";
        // RTF wants the right edge of each cell, not its width, so the widths are summed up. The
        // five columns of the temperature table end at 2600, 3600, 4600, 5600 and 6600 twips.
        int right = 0;
        for (qsizetype i = 0; i < row.size(); ++i) {
            right += i == 0 ? 2600 : 1000;
            // Border words apply to the cell whose edge follows, so they must stand before its
            // \cellx.
            out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                   "\\clbrdrr\\brdrs\\brdrw10\\cellx" + QByteArray::number(right);
        }
        out += "\r\n";
        // Runs over the same row as the loop above, which keeps the number of cell texts equal to
        // the number of cell edges.
        for (const QString& cell : row)
            out += "\\pard\\intbl " + (first ? bold(cell) : t(cell)) + "\\cell ";
        out += "\\row\r\n";
        first = false;
    }
    // Leaves the table: without the reset the text after it would still count as table content.
    // The space keeps that text apart from the control word.
    return out + "\\pard ";
}

QByteArray encoded(const QImage& image, const char* format)
{
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The picture inside the formula question's text: a car on a road with the
// distance it covers.
QByteArray roadPng()
{
    // The size in pixels is repeated as the display size where the formula question embeds the
    // picture; change both together to keep the proportions.
    QImage image(240, 70, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill has to come before any drawing.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 48, 240, 10, QColor(120, 120, 120));
    p.setBrush(QColor(200, 40, 40));
    // Without a pen the body, cabin and wheels get no outline.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(20, 26, 44, 16, 4, 4);
    p.drawRect(30, 16, 22, 12);
    p.setBrush(Qt::black);
    // Centred at y 44 with radius 5, the wheels reach y 49 and so touch the road, whose top is at
    // y 48.
    p.drawEllipse(QPoint(30, 44), 5, 5);
    p.drawEllipse(QPoint(54, 44), 5, 5);
    // Lines need a pen again after NoPen. The arrow starts at x 42, the middle of the car body (20
    // plus half of 44), and two short strokes form its head.
    p.setPen(QPen(QColor(20, 90, 180), 3));
    p.drawLine(42, 10, 220, 10);
    p.drawLine(220, 10, 210, 4);
    p.drawLine(220, 10, 210, 16);
    // Ends painting before the image is read for encoding.
    p.end();
    return encoded(image, "PNG");
}

// The question picture: ice, a drop of water and steam.
QByteArray statesBmp()
{
    QImage image(240, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 110, 160), 2));
    p.setBrush(QColor(200, 235, 250));
    p.drawRect(20, 25, 45, 45);
    // The outline starts at the tip (120, 15), runs down the right side to (120, 72) and comes
    // back up the left side to the tip, which closes the shape.
    QPainterPath drop;
    drop.moveTo(120, 15);
    drop.cubicTo(135, 40, 145, 55, 120, 72);
    drop.cubicTo(95, 55, 105, 40, 120, 15);
    p.setBrush(QColor(40, 110, 220));
    p.drawPath(drop);
    p.setPen(QPen(QColor(150, 150, 150), 2));
    p.setBrush(QColor(225, 225, 225));
    // Three overlapping ovals make the cloud. Ice, drop and cloud stand from left to right in the
    // order of the question's variants, so moving one changes the correct answer.
    p.drawEllipse(170, 40, 30, 24);
    p.drawEllipse(188, 28, 34, 28);
    p.drawEllipse(196, 46, 30, 22);
    p.end();
    return encoded(image, "BMP");
}

// Adds a question with an empty text and then sets its content from the RTF body. Callers fill in
// the remaining fields through the returned reference, and finish with it before they add the next
// question, so nothing here relies on a reference outliving another addQuestion.
TExtQuestion& question(ExtBuilder& b, qint32 id, const char* kind, qint32 zun, qint32 level, const QString& name,
                       const QByteArray& body)
{
    TExtQuestion& q = b.addQuestion(id, QString::fromLatin1(kind), zun, name, QString());
    q.content = ExtBuilder::richDocument(body);
    q.level = level;
    return q;
}

// Adds one answer variant to the question. Answers refer to variants by their place, counted from
// 1, so the order of the calls matters. The relation is the other half of a matching pair and is
// passed only by the matching question.
TAnswerVariant& variant(TExtQuestion& q, bool correct, const QByteArray& body, const QByteArray& relation = {})
{
    TAnswerVariant& v = ExtBuilder::addVariant(q, correct, QString());
    // An empty body stays truly empty instead of becoming a document without text; the spare
    // formula of the matching question needs this.
    v.content = body.isEmpty() ? QByteArray() : ExtBuilder::richDocument(body);
    if (!relation.isEmpty())
        v.relation = ExtBuilder::richDocument(relation);
    return v;
}

void addUnits(ExtBuilder& b)
{
    const QString substances = QStringLiteral("Вещества");
    const QString motion = QStringLiteral("Движение");
    // The last two strings number the unit: "1" for the first topic and "2" for the second, then
    // the place inside the topic.
    b.addZun(Water, CourseName, substances, QStringLiteral("Вода и её состояния"), "1", "1").theory =
        ExtBuilder::richDocument(bold(QStringLiteral("Вода")) + t(QStringLiteral(" (H")) + sub("2")
                                 + t(QStringLiteral("O) бывает твёрдой (лёд), жидкой и газообразной (пар).")) + par
                                 + t(QStringLiteral("Лёд тает при 0 °C, вода кипит при 100 °C.")));
    b.addZun(Air, CourseName, substances, QStringLiteral("Воздух"), "1", "2").theory =
        ExtBuilder::richDocument(bold(QStringLiteral("Воздух")) + t(QStringLiteral(" — смесь газов: азота N")) + sub("2")
                                 + t(QStringLiteral(", кислорода O")) + sub("2") + t(QStringLiteral(", углекислого газа CO"))
                                 + sub("2") + t(QStringLiteral(" и других.")));
    b.addZun(PathAndTime, CourseName, motion, QStringLiteral("Путь и время"), "2", "1").theory =
        ExtBuilder::richDocument(bold(QStringLiteral("Путь")) + t(QStringLiteral(" s измеряют в метрах, ")) +
                                 bold(QStringLiteral("время")) + t(QStringLiteral(" t — в секундах.")) + par +
                                 t(QStringLiteral("1 км = 10")) + super("3") + t(QStringLiteral(" м, 1 ч = 3600 с.")));
    auto& speed = b.addZun(Speed, CourseName, motion, QStringLiteral("Скорость"), "2", "2");
    speed.theory = ExtBuilder::richDocument(bold(QStringLiteral("Скорость")) +
                                            t(QStringLiteral(" — путь за единицу времени: v = s / t. "
                                                             "Её измеряют в метрах в секунду (м/с).")));
    // Refers to the unit by id, so the id must stay that of an added unit.
    speed.parents = {PathAndTime};
    auto& summary = b.addZun(Summary, CourseName, motion, QStringLiteral("Итоговое повторение"), "2", "3");
    summary.isSum = 1;
    // PathAndTime is not listed here, but is reached through Speed, whose parent it is.
    summary.parents = {Water, Air, Speed};
    summary.theory = ExtBuilder::richText(QStringLiteral("Повторите состояния воды, состав воздуха и скорость."));
}

void addQuestions(ExtBuilder& b)
{
    // Two questions rest on this table: Boiling on the 100 °C of minute 6, and Heating on the row
    // of temperatures. Change them together.
    b.addHeader(SharedHeader, CourseName, QStringLiteral("Опыт с водой"), QString()).content =
        ExtBuilder::richDocument(
            t(QStringLiteral("Ученик нагревал ")) + bold(QStringLiteral("воду")) +
            t(QStringLiteral(" в кастрюле и каждые две минуты записывал её температуру:")) +
            table({{QStringLiteral("Время, мин"), "0", "2", "4", "6"},
                   {QStringLiteral("Температура, °C"), "20", "50", "80", "100"}}) +
            t(QStringLiteral("На шестой минуте по всей воде пошли пузыри.")));

    // Oxygen is variant 1 and carbon dioxide variant 3, which gives the "1,3" of GasesAnswer.
    // Reordering the variants means changing that constant.
    auto& gases = question(b, Gases, "A", Air, 2, QStringLiteral("Газы"),
                           t(QStringLiteral("Отметьте все ")) + bold(QStringLiteral("газы")) + t(QStringLiteral(":")));
    variant(gases, true, t(QStringLiteral("кислород O")) + sub("2"));
    variant(gases, false, t(QStringLiteral("вода H")) + sub("2") + t(QStringLiteral("O при 20 °C")));
    variant(gases, true, t(QStringLiteral("углекислый газ CO")) + sub("2"));
    variant(gases, false, t(QStringLiteral("железо")));
    gases.hint = ExtBuilder::richText(QStringLiteral("Газ заполняет весь сосуд, в котором находится."));
    gases.solution = ExtBuilder::richText(
        QStringLiteral("Кислород и углекислый газ — газы. Вода при 20 °C — жидкость, железо — твёрдое тело."));

    auto& states = question(b, StatesPicture, "A", Water, 1, QStringLiteral("Рисунок"),
                            t(QStringLiteral("На рисунке вода в трёх состояниях. Где вода — ")) +
                                bold(QStringLiteral("газ")) + t(QStringLiteral("?")));
    // Stored in the question's own picture field as BMP bytes, while the road picture is embedded
    // in the RTF text.
    states.picture = statesBmp();
    variant(states, false, t(QStringLiteral("слева, кубик")));
    variant(states, false, t(QStringLiteral("в середине, капля")));
    variant(states, true, t(QStringLiteral("справа, облачко пара")));

    auto& boiling = question(b, Boiling, "B", Water, 1, QStringLiteral("Кипение"),
                             t(QStringLiteral("Как называется то, что началось на шестой минуте? Ответьте одним словом.")));
    boiling.headerId = SharedHeader;
    // Taken from the shared constant, so that the course and the users of the constant cannot
    // drift apart.
    boiling.answer = ExtBuilder::text(BoilingAnswer);
    boiling.answerHint = ExtBuilder::text(QStringLiteral("одно слово"));
    boiling.synonyms = {ExtBuilder::text(QStringLiteral("закипание"))};
    boiling.hint = ExtBuilder::richText(QStringLiteral("Посмотрите на температуру в последней колонке."));
    boiling.solution = ExtBuilder::richText(QStringLiteral("При 100 °C вода кипит: пар образуется по всему объёму."));

    auto& heating = question(b, Heating, "M", Water, 2, QStringLiteral("По порядку"),
                             t(QStringLiteral("Расположите показания термометра в том порядке, в каком их записал ученик.")));
    heating.headerId = SharedHeader;
    // All variants are correct, and the order in which they are added is the right order, the one
    // of the table.
    for (const char* degrees : {"20", "50", "80", "100"})
        variant(heating, true, t(QString::fromLatin1(degrees) + QStringLiteral(" °C")));

    auto& formula = question(b, SpeedFormulaQ, "F", Speed, 3, QStringLiteral("Формула скорости"),
                             t(QStringLiteral("Автомобиль проехал путь ")) + bold("s") + t(QStringLiteral(" за время ")) +
                                 bold("t") + t(QStringLiteral(".")) + par +
                                 richtext::pictureToRtf(roadPng(), QSizeF(240, 70)) + par +
                                 t(QStringLiteral("Впишите в числитель дроби то, что нужно, чтобы получилась "
                                                  "его скорость v.")));
    // The constant carries the control characters that mark up the fraction, so it must be passed
    // on unchanged.
    formula.answer = ExtBuilder::text(SpeedFormula);
    formula.hint = ExtBuilder::richText(QStringLiteral("Скорость — путь за единицу времени."));
    formula.solution = ExtBuilder::richText(QStringLiteral("v = s / t: путь делят на время."));

    auto& substances = question(b, Substances, "S", Air, 2, QStringLiteral("Формулы веществ"),
                                t(QStringLiteral("Сопоставьте вещество и его ")) + bold(QStringLiteral("формулу")) +
                                    t(QStringLiteral(". Одна формула лишняя.")));
    // The content is the substance and the relation its formula. The three true pairs come first,
    // matching the "1,2,3" of MatchingAnswer.
    variant(substances, true, t(QStringLiteral("вода")), t("H") + sub("2") + t("O"));
    variant(substances, true, t(QStringLiteral("кислород")), t("O") + sub("2"));
    variant(substances, true, t(QStringLiteral("углекислый газ")), t("CO") + sub("2"));
    // The spare formula: it has a relation but no substance, and is marked as not correct.
    variant(substances, false, {}, t("NaCl"));

    // The composite itself has no answer or variants; its parts attach themselves through
    // parentId.
    question(b, Drop, "C", Water, 4, QStringLiteral("Капля"),
             t(QStringLiteral("Проследите, что случится с каплей воды. Отвечайте на вопросы по очереди.")));
    auto& fork = question(b, DropFork, "A", Water, 1, QStringLiteral("Куда упала капля"),
                          t(QStringLiteral("Капля упала на раскалённую сковороду. Что с ней станет?")));
    fork.parentId = Drop;
    variant(fork, true, t(QStringLiteral("испарится")));
    variant(fork, false, t(QStringLiteral("замёрзнет")));
    auto& steam = question(b, DropSteam, "B", Water, 1, QStringLiteral("Испарение"),
                           t(QStringLiteral("Как называется переход воды в пар? Одно слово.")));
    steam.parentId = Drop;
    steam.forkParentId = DropFork;
    // Counts the fork's variants from 1: this question belongs to "испарится", and the one with
    // number 2 to "замёрзнет".
    steam.forkAnswerNo = 1;
    steam.answer = ExtBuilder::text(QStringLiteral("испарение"));
    steam.synonyms = {ExtBuilder::text(QStringLiteral("парообразование"))};
    auto& ice = question(b, DropIce, "B", Water, 1, QStringLiteral("Замерзание"),
                         t(QStringLiteral("При какой температуре замерзает вода? Число градусов Цельсия.")));
    ice.parentId = Drop;
    ice.forkParentId = DropFork;
    ice.forkAnswerNo = 2;
    ice.answer = ExtBuilder::text(QStringLiteral("0"));
    auto& solid = question(b, DropSolid, "B", Water, 2, QStringLiteral("Лёд"),
                           t(QStringLiteral("Как называют воду в твёрдом состоянии?")));
    // Only the composite is named here, with no fork parent, so this question does not hang on the
    // branch taken.
    solid.parentId = Drop;
    solid.answer = ExtBuilder::text(QStringLiteral("лёд"));
    // Lists the common spelling without ё as well.
    solid.synonyms = {ExtBuilder::text(QStringLiteral("лед"))};

    auto& unit = question(b, SpeedUnit, "B", Speed, 1, QStringLiteral("Единица скорости"),
                          t(QStringLiteral("Запишите сокращённо единицу скорости в СИ.")));
    unit.answer = ExtBuilder::text(QStringLiteral("м/с"));
    unit.ignoreSpaces = 1;
    unit.hint = ExtBuilder::richText(QStringLiteral("Путь — в метрах, время — в секундах."));

    // The only question of the summary unit.
    auto& measured = question(b, Measured, "A", Summary, 1, QStringLiteral("Что измеряют в метрах"),
                              t(QStringLiteral("Что из этого измеряют в ")) + bold(QStringLiteral("метрах")) +
                                  t(QStringLiteral("?")));
    variant(measured, true, t(QStringLiteral("путь")));
    variant(measured, false, t(QStringLiteral("время")));
    variant(measured, true, t(QStringLiteral("длину комнаты")));
    variant(measured, false, t(QStringLiteral("температуру")));
    measured.solution = ExtBuilder::richText(QStringLiteral("В метрах измеряют длины: путь и длину комнаты."));
}

void addTests(ExtBuilder& b)
{
    // Pairs of a mark and the percentage it starts at: 60 percent lies between 50 and 70 and gives
    // a 3. The first pair starts at 0, so low results have a mark too.
    const QList<std::pair<qint32, qint32>> marks = {{2, 0}, {3, 50}, {4, 70}, {5, 90}};

    auto& control = b.addTest(1, CourseName, ControlTestName);
    // Lists the composite but not its sub-questions, which are found through their parentId. The
    // order is the one the header describes.
    ExtBuilder::setQuestions(control, {Gases, StatesPicture, Boiling, Heating, SpeedFormulaQ, Substances, Drop});
    ExtBuilder::setScale(control, ScaleName, marks);
    control.year = 5;
    // The time is a fraction of a day: 20 minutes of 1440 is about 0.0139. The 20.0 matters, since
    // integer division would give 0.
    control.maxTime = 20.0 / (24 * 60);
    control.fixedOrder = 1;
    control.training = 0;

    auto& training = b.addTest(2, CourseName, TrainingTestName, 1);
    // Tests hold question ids, so a question can be in both tests, as these three are. SpeedUnit
    // and Measured are used in this test only.
    ExtBuilder::addGroup(training, QStringLiteral("Вещества"), 2, {Gases, StatesPicture, Substances});
    ExtBuilder::addGroup(training, QStringLiteral("Движение"), 2, {SpeedFormulaQ, SpeedUnit, Measured});
    ExtBuilder::setScale(training, ScaleName, marks);
    training.year = 5;
    training.fixedOrder = 0;
    training.training = 1;
    training.testSetName = ExtBuilder::text(TrainingTestSet);
}

void addTerms(ExtBuilder& b)
{
    // The list of synonyms is optional, and the two terms below do without it.
    b.addTerm(CourseName, QStringLiteral("Испарение"), QStringLiteral("Переход вещества из жидкого состояния в газ."),
              {QStringLiteral("парообразование")});
    b.addTerm(CourseName, QStringLiteral("Кипение"), QStringLiteral("Испарение по всему объёму жидкости."));
    b.addTerm(CourseName, QStringLiteral("Скорость"), QStringLiteral("Путь, который тело проходит за единицу времени."));
}

} // namespace

ExtBuilder Build()
{
    // The builder gets the file version at the start, before any record is added.
    ExtBuilder b(23);
    // Records are added in the order in which they refer to each other: questions name units, and
    // tests name questions. The result is still a builder; the file's bytes come from calling
    // build() on it.
    addUnits(b);
    addQuestions(b);
    addTests(b);
    addTerms(b);
    return b;
}

} // namespace democourse
