// The glossary windows: marking terms in a viewer's document, the popup,
// attaching and detaching, the editing menu and the add-term window.

#include "testing/client/glossary/TermAddForm.h"
#include "testing/client/glossary/TermList.h"
#include "testing/client/glossary/TermStuffForm.h"
#include "testing/client/render/Viewers.h"

#include "testing/client/tests/ModalScript.h"
#include "TermFactory.h"
#include "testsupport/TextFit.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"

#include "testsupport/ScriptedPrompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

const QChar kNbsp(0x00A0);

QTextCharFormat markable()
{
    // Meets each condition of IsMarkableFormat: the marking family and size, no style and no
    // colour set. The values are written out instead of taken from kTermMarkFontName and
    // kTermMarkFontSize, so changing those constants makes the marking tests fail until this is
    // changed too.
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Times New Roman")});
    f.setFontPointSize(14);
    return f;
}

void put(TRTFViewer& Viewer, const QString& Text, const QTextCharFormat& Format = markable())
{
    // Text goes to the end of the document, so in a new viewer the first call's text starts at
    // position 0. The positions used with select and setPosition below count on that.
    QTextCursor c(Viewer.document());
    c.movePosition(QTextCursor::End);
    c.insertText(Text, Format);
}

// "text=href" for every link of the document, in order.
QStringList links(const QTextDocument* Doc)
{
    QStringList out;
    // Walking from block to block also enters table cells, which the table test relies on. A
    // fragment is a run of one format, so a link counts once however long it is, and two touching
    // links of equal format would count as one.
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out << it.fragment().text() + '=' + it.fragment().charFormat().anchorHref();
    return out;
}

void select(TRTFViewer& Viewer, int From, int To)
{
    // From becomes the anchor and To the cursor, and the character at To is left out: 0 and 4
    // select the first four characters.
    QTextCursor c(Viewer.document());
    c.setPosition(From);
    c.setPosition(To, QTextCursor::KeepAnchor);
    Viewer.setTextCursor(c);
}

class Viewer : public TRTFViewer
{
public:
    // Sets the viewer up through SetupRTFViewer and gives it a fixed size, so layout does not
    // depend on a default size.
    Viewer()
    {
        SetupRTFViewer(this);
        resize(400, 200);
    }
};

// The term is stored in lower case, yet the capitalised word at the start is matched too, and its
// link keeps the spelling of the text. With three occurrences the first pass links three or one,
// depending on the flag.
TEST(GlossaryMarking, FirstOccurrenceOnlyOrAll)
{
    for (const bool all : {false, true}) {
        Viewer v;
        put(v, QStringLiteral("Угол, угол и ещё угол."));
        TTermList list;
        list.Add(term(7, QStringLiteral("угол")));
        EXPECT_TRUE(MarkTerms(&v, &list, all));
        const QStringList expected = all ? QStringList{QStringLiteral("Угол=term:7"), QStringLiteral("угол=term:7"),
                                                       QStringLiteral("угол=term:7")}
                                         : QStringList{QStringLiteral("Угол=term:7")};
        EXPECT_EQ(links(v.document()), expected) << "all occurrences: " << all;
        // Marking again passes over what is linked already; a first-only
        // pass then links the next plain occurrence.
        EXPECT_EQ(MarkTerms(&v, &list, all), !all);
    }
}

// The first word of the text belongs to the two-word term, so the one-word term gets its first
// link at the later, free occurrence. The blank inside the longer link becomes non-breaking in the
// document itself, which is why the expected text contains U+00A0.
TEST(GlossaryMarking, LongerTermIsOneLinkWithANonBreakingBlank)
{
    Viewer v;
    put(v, QStringLiteral("прямой угол и прямой путь"));
    TTermList list;
    list.Add(term(1, QStringLiteral("прямой")));
    list.Add(term(2, QStringLiteral("прямой угол")));
    list.Sort();
    MarkTerms(&v, &list, false);
    EXPECT_EQ(links(v.document()), (QStringList{QStringLiteral("прямой\u00A0угол=term:2"),
                                                QStringLiteral("прямой=term:1")}));
    QTextCursor first(v.document());
    // A cursor reports the format of the character before it, so position 1 reads the first letter
    // of the link. Position 0 would have no such character.
    first.setPosition(1);
    EXPECT_TRUE(first.charFormat().fontUnderline());
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(0x00, 0x80, 0x00));
}

TEST(GlossaryMarking, OnlyPlainTextInTheMarkingFontIsLinked)
{
    // Starts from the markable format and changes one property, so a failing case points to the
    // very property that was misjudged.
    const auto with = [](const std::function<void(QTextCharFormat&)>& change) {
        QTextCharFormat f = markable();
        change(f);
        return f;
    };
    const struct
    {
        const char* what;
        QTextCharFormat format;
        bool linked;
    } cases[] = {
        {"plain", markable(), true},
        {"explicit black", with([](QTextCharFormat& f) { f.setForeground(Qt::black); }), true},
        {"bold", with([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }), false},
        {"italic", with([](QTextCharFormat& f) { f.setFontItalic(true); }), false},
        {"underlined", with([](QTextCharFormat& f) { f.setFontUnderline(true); }), false},
        {"struck out", with([](QTextCharFormat& f) { f.setFontStrikeOut(true); }), false},
        {"another family", with([](QTextCharFormat& f) { f.setFontFamilies(QStringList{QStringLiteral("Arial")}); }),
         false},
        {"family in other case", with([](QTextCharFormat& f) {
             // The family name is compared without regard to case.
             f.setFontFamilies(QStringList{QStringLiteral("times new roman")});
         }),
         true},
        {"another size", with([](QTextCharFormat& f) { f.setFontPointSize(12); }), false},
        {"another colour", with([](QTextCharFormat& f) { f.setForeground(Qt::red); }), false},
    };
    for (const auto& c : cases) {
        Viewer v;
        put(v, QStringLiteral("угол"), c.format);
        TTermList list;
        list.Add(term(1, QStringLiteral("угол")));
        // The text is one whole term in a single format, so the result of MarkTerms alone tells
        // whether that format was accepted.
        EXPECT_EQ(MarkTerms(&v, &list, true), c.linked) << c.what;
    }
}

// The search has to go through the cells of a table as well as the text before it. The last of the
// four cells is used, so stopping after the first cell would be noticed.
TEST(GlossaryMarking, TermInsideATableCell)
{
    Viewer v;
    put(v, QStringLiteral("Текст"));
    QTextCursor c(v.document());
    c.movePosition(QTextCursor::End);
    QTextTable* table = c.insertTable(2, 2);
    QTextCursor cell = table->cellAt(1, 1).firstCursorPosition();
    cell.insertText(QStringLiteral("острый угол"), markable());
    TTermList list;
    list.Add(term(3, QStringLiteral("угол")));
    EXPECT_TRUE(MarkTerms(&v, &list, false));
    EXPECT_EQ(links(v.document()), QStringList{QStringLiteral("угол=term:3")});
    QTextCursor inCell(v.document());
    // In the cell's text the term starts at offset 7, after a six-letter word and a blank. Offset
    // 8 is just behind its first letter, whose format the cursor then reports.
    inCell.setPosition(table->cellAt(1, 1).firstPosition() + 8);
    EXPECT_TRUE(inCell.charFormat().isAnchor());
}

// Follows one document through adding a form, adding a term and deleting both, checking the links
// after each step. At first only the exact word of the term is linked: the plural at the start
// differs in its ending and counts once it is a form.
TEST(GlossaryMarking, RemarkAndUnmarkFollowFormsAndTerms)
{
    Viewer v;
    const QString text = QStringLiteral("углы и прямой угол, углы");
    put(v, text);
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    MarkTerms(&v, &list, false);
    EXPECT_EQ(links(v.document()), QStringList{QStringLiteral("угол=term:1")});

    // A form added: the links of the term go and its first occurrence comes back.
    TTerm* angle = list.Items(0);
    angle->AddSynonym(QStringLiteral("углы"));
    // The old link has to go first. Otherwise the first-only pass would pass over it and add a
    // second link for the same term.
    UnmarkTerm(&v, angle);
    EXPECT_TRUE(RemarkTerm(&v, angle, false));
    EXPECT_EQ(links(v.document()), QStringList{QStringLiteral("углы=term:1")});

    // A term added, all occurrences.
    list.Add(term(2, QStringLiteral("прямой угол")));
    // The longer term can claim its text because the first term's single link has moved to the
    // start of the document and no longer covers the word inside it.
    EXPECT_TRUE(RemarkTerm(&v, list.Items(1), true));
    EXPECT_EQ(links(v.document()), (QStringList{QStringLiteral("углы=term:1"), QStringLiteral("прямой\u00A0угол=term:2")}));

    // The form deleted again, then the terms: the text is as it was.
    UnmarkTerm(&v, angle);
    angle->DeleteSynonym(QStringLiteral("углы"));
    EXPECT_FALSE(RemarkTerm(&v, angle, false)); // 'угол' is inside the other term's link
    UnmarkTerm(&v, list.Items(1));
    EXPECT_TRUE(links(v.document()).isEmpty());
    EXPECT_EQ(v.toPlainText(), text);
    QTextCursor first(v.document());
    // Position 10 reads a letter of the two-word term, which runs from 7 to 17, so this text was a
    // link until just now. NoBrush means the colour is removed from the format, not replaced by an
    // explicit black, so the text follows the viewer's colour again.
    first.setPosition(10);
    EXPECT_FALSE(first.charFormat().fontUnderline());
    EXPECT_EQ(first.charFormat().foreground().style(), Qt::NoBrush);
}

// Plain arithmetic on rectangles, so no window is needed. By keyboard the popup starts at the
// link's left edge, x 100, and at y 221, 1 pixel below the edge at 220. A 200 wide popup at x 950
// would end at 1150 and moves left to 800. One that fits in neither direction ends at the screen's
// top-left corner, so its beginning stays readable.
TEST(GlossaryPopup, PositionAtTheMouseBelowTheLinkAndOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect link(100, 200, 60, 20); // bottom edge at 220
    const struct
    {
        const char* what;
        bool byMouse;
        QPoint mouse;
        QRect link;
        QSize popup;
        QPoint expected;
    } cases[] = {
        {"click", true, {300, 400}, link, {200, 100}, {300, 400}},
        {"keyboard", false, {300, 400}, link, {200, 100}, {100, 221}},
        {"past the right edge", true, {950, 100}, link, {200, 100}, {800, 100}},
        {"past the bottom", false, {}, QRect(100, 760, 60, 20), {200, 100}, {100, 700}},
        {"larger than the screen", true, {500, 500}, link, {1200, 900}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TermPopupPosition(c.byMouse, c.mouse, c.link, c.popup, screen), c.expected) << c.what;
    // A screen to the right of another starts at x 1000 and ends at 2000, so the popup moves to
    // 1800. Using the width alone as the limit would put it on the wrong screen.
    EXPECT_EQ(TermPopupPosition(true, {1900, 10}, {}, {200, 100}, QRect(1000, 0, 1000, 800)), QPoint(1800, 10));
}

// The definition is one short word, so the popup must shrink to its text: a width under 200 shows
// that it did not keep a fixed wide size.
TEST(GlossaryPopup, ShowsTheDefinitionNarrowedAndHidesOnAKey)
{
    Viewer v;
    put(v, QStringLiteral("острый угол"));
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    list.Items(0)->Definition = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 abc\\par}";
    ASSERT_TRUE(AttachGlossary(&v, &list, false, false));
    TTermStuffForm* form = TermStuffForm();
    ASSERT_NE(form, nullptr);
    // Activated without a mouse release over the link: below the link.
    emit v.anchorClicked(QUrl(TermHref(1)));
    EXPECT_TRUE(form->isVisible());
    EXPECT_LT(form->width(), 200);
    EXPECT_GT(form->height(), 10);
    EXPECT_FALSE(form->RichViewHint->toPlainText().isEmpty());
    // The key goes to the viewer inside the popup, not to the popup window, so hiding has to work
    // from the inner control as well.
    QTest::keyClick(form->RichViewHint, Qt::Key_A);
    EXPECT_FALSE(form->isVisible());
    // This was the last registration, so the window is destroyed here and the form pointer must
    // not be used afterwards.
    DetachGlossary(&v);
    EXPECT_EQ(TermStuffForm(), nullptr);
}

// Goes through the life of the shared window with two attached viewers and one that is not
// attached. The same pointer is expected until the second detach, so attaching another viewer must
// reuse the window.
TEST(GlossaryAttach, WindowLivesWhileAViewerIsAttached)
{
    Viewer a, b, never;
    put(a, QStringLiteral("угол"));
    put(b, QStringLiteral("луч"));
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    EXPECT_EQ(TermStuffForm(), nullptr);
    EXPECT_TRUE(AttachGlossary(&a, &list, false, false));
    TTermStuffForm* form = TermStuffForm();
    ASSERT_NE(form, nullptr);
    // The result reports whether a term was linked, not whether the viewer was registered. This
    // viewer has no term in its text and still counts as the second registration.
    EXPECT_FALSE(AttachGlossary(&b, &list, false, false)); // nothing to link
    EXPECT_EQ(form->RegistrationCount(), 2);
    // Detaching a viewer that is not registered must leave the other registrations alone, and with
    // them the window.
    DetachGlossary(&never);
    EXPECT_EQ(TermStuffForm(), form);
    EXPECT_EQ(form->RegistrationCount(), 2);
    DetachGlossary(&a);
    EXPECT_EQ(TermStuffForm(), form);
    DetachGlossary(&b);
    EXPECT_EQ(TermStuffForm(), nullptr);
    DetachGlossary(&b); // no window: nothing happens
}

TEST(GlossaryAttach, OtherLinksGoToTheViewersOwnHandler)
{
    Viewer v;
    put(v, QStringLiteral("угол"));
    QStringList seen;
    // Set before attaching, because attaching saves the handler found at that moment and puts its
    // own in place.
    v.setOnJump([&](TRTFViewer*, const QString& href) { seen << href; });
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    list.Items(0)->Definition = "{\\rtf1 x\\par}";
    AttachGlossary(&v, &list, false, false);
    emit v.anchorClicked(QUrl(QStringLiteral("zun:5")));
    emit v.anchorClicked(QUrl(TermHref(1)));
    EXPECT_EQ(seen, QStringList{QStringLiteral("zun:5")});
    // Detaching gives the viewer its own handler back. The same term link that opened the popup
    // before now reaches that handler, so the list of seen links grows to two.
    DetachGlossary(&v);
    emit v.anchorClicked(QUrl(TermHref(1)));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("zun:5"), QStringLiteral("term:1")}));
}

TEST(GlossaryAttach, ViewerDestroyedWhileAttachedReleasesTheWindow)
{
    // The list is declared outside the block so that it outlives the viewer: a registration holds
    // a plain pointer to it. Leaving the block destroys the viewer without a detach, and its
    // destruction alone must end the registration and release the window.
    TTermList list;
    {
        Viewer v;
        AttachGlossary(&v, &list, true, false);
        ASSERT_NE(TermStuffForm(), nullptr);
    }
    EXPECT_EQ(TermStuffForm(), nullptr);
}

TEST(GlossaryMenu, CaptionsFollowTheClickedText)
{
    Viewer v;
    put(v, QStringLiteral("Углы и луч, и   "));
    TTermList list;
    list.Add(term(1, QStringLiteral("угол"), {QStringLiteral("углы")}));
    AttachGlossary(&v, &list, true, false);
    TTermStuffForm* form = TermStuffForm();
    // The menu is prepared for position (0, 0) both times, yet the second call finds the later
    // word, so a selection takes precedence over the word under the mouse. The text is put in
    // lower case before it is compared and shown.
    select(v, 0, 4);
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    EXPECT_EQ(form->MenuText(), QStringLiteral("углы"));
    EXPECT_TRUE(form->MenuItemDelTerm->isVisible());
    // The number counts the name together with its forms: one name and one form give 2. The
    // clicked word is a form, so deleting the whole term and deleting just this form are both
    // offered.
    EXPECT_EQ(form->MenuItemDelTerm->text(), QStringLiteral("Удалить термин 'угол' и все его формы (2)"));
    EXPECT_TRUE(form->MenuItemDelSyn->isVisible());
    EXPECT_EQ(form->MenuItemDelSyn->text(), QStringLiteral("Удалить 'углы' - форму термина 'угол'"));
    EXPECT_FALSE(form->MenuItemAdd->isVisible());

    // Positions 7 to 10 hold a word the list does not know, so the menu switches from deleting to
    // adding.
    select(v, 7, 10);
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    EXPECT_EQ(form->MenuItemAdd->text(), QStringLiteral("Добавить термин \"луч\""));
    EXPECT_EQ(form->MenuItemAddBuffer->text(),
              QStringLiteral("Добавить термин \"луч\" и определение из буфера обмена"));
    EXPECT_FALSE(form->MenuItemDelTerm->isVisible());

    Viewer blank;
    put(blank, QStringLiteral("   "));
    AttachGlossary(&blank, &list, true, false);
    QTextCursor all(blank.document());
    all.select(QTextCursor::Document);
    blank.setTextCursor(all);
    // A selection of blanks gives no text to work with. The remembered text must be emptied as
    // well, or the word from the previous right click would still be there.
    EXPECT_FALSE(form->PrepareMenu(&blank, {}));
    EXPECT_TRUE(form->MenuText().isEmpty());
    // Both are detached by hand because the list is destroyed before the first viewer, and a
    // registration must not outlive the list it points to. The second detach destroys the window.
    DetachGlossary(&blank);
    DetachGlossary(&v);
}

// The checks run in order: the term first, then the definition. Blanks alone count as an empty
// term.
TEST(GlossaryAddForm, RefusesAnEmptyTermAndAnEmptyDefinition)
{
    testsupport::ScriptedPrompts prompts;
    TTermList list;
    TTermAddForm form;
    form.Setup(&list, QStringLiteral("   "), false);
    EXPECT_TRUE(form.RadioButtonTerm->isChecked());
    EXPECT_FALSE(form.RadioButtonSyn->isEnabled()); // no terms to add a form to
    EXPECT_EQ(form.EditTerm->maxLength(), 50);
    EXPECT_GE(form.minimumWidth(), 647);
    EXPECT_GE(form.minimumHeight(), 400);
    // Answers are queued before the click, because the message opens and must be answered inside
    // the click itself.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Не могу добавить пустой термин."));
    form.ButtonOK->click();
    form.EditTerm->setText(QStringLiteral("угол"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Определение термина пусто."));
    form.ButtonOK->click();
    // After two refusals the dialog still has its initial result, so neither refusal has accepted
    // it.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.RxDBRichEdit->setPlainText(QStringLiteral("фигура из двух лучей"));
    form.ButtonOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The definition was typed as plain text but is handed out as RTF, the format definitions are
    // stored in.
    EXPECT_TRUE(form.GetDefinition().contains("rtf"));
}

// Base for the tests that write to a course database. Messages are answered from a script, which
// each test fills before the step that asks.
class GlossaryEditing : public dmtest::DmStatTest
{
protected:
    GlossaryEditing() : DmStatTest(dmtest::Template::Course) {}
    void SetUp() override
    {
        connect();
        prompts = std::make_unique<testsupport::ScriptedPrompts>();
    }
    void TearDown() override
    {
        prompts.reset();
        // The tests do not free what GetTermList returns. Dropping the lists here keeps the terms
        // of one test from showing up in the next.
        FreeTermLists();
    }
    // Returns the value a query yields as text, so it serves for names as well as for counts.
    QString count(const QString& Sql) { return db.value(Sql); }

    std::unique_ptr<testsupport::ScriptedPrompts> prompts;
};

// The term's window on an 800x600 and a 1024x768 screen
// ("<screen>:GlossaryWalk.…") at 9 and 11 points, for a new term and for a
// form of a term whose name is as long as the field takes.
class GlossaryWalk : public GlossaryEditing
{
};

TEST_F(GlossaryWalk, AddFormShowsItsTextsWhole)
{
    for (const QString& name : {QStringLiteral("угол"), QStringLiteral("теорема о сумме внутренних углов многоугольника ш")})
        InsertTerm(dm.dbStat, name, "{\\rtf1 " + name.toUtf8() + "\\par}", smallcourse::kCourse);
    // Loaded after the inserts, so the list contains both terms and the window can offer them for
    // a new form.
    TTermList* list = GetTermList(smallcourse::kCourse);
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // Made before the window and kept until the end of the pass, so the window is built and
        // measured with this font.
        const textfit::DesktopFont font(points);
        TTermAddForm form;
        form.Setup(list, QStringLiteral("углы"), false);
        form.show();
        // Lets pending layout and paint events run; sizes read before that would not be final.
        QCoreApplication::processEvents();
        QStringList cut = textfit::walkWindow(&form);
        // Choosing to add a form changes what the window shows, so the texts are searched a second
        // time and both results are judged together.
        form.RadioButtonSyn->click();
        QCoreApplication::processEvents();
        cut += textfit::findCutTexts(&form);
        EXPECT_TRUE(textfit::whole(cut));
        form.reject();
    }
}

// One pass through the editing menu: add a term, add a form to it, delete the form, delete the
// term. After the steps the list, the database and the links are compared, since each edit has to
// reach all three.
TEST_F(GlossaryEditing, AddAndDeleteATermAndAForm)
{
    TTermList* list = GetTermList(smallcourse::kCourse);
    Viewer v;
    put(v, QStringLiteral("вектор и отрезок"));
    // The course has no terms yet, so nothing is linked and the result is false, but the viewer is
    // registered and can be edited.
    EXPECT_FALSE(AttachGlossary(&v, list, true, true));
    TTermStuffForm* form = TermStuffForm();

    // AddTerm does not return until its window closes, so what happens in the window is scripted
    // beforehand. Each step handles one opening, in order: the first adds a term, the second a
    // form.
    ModalScript<TTermAddForm> script;
    script
        .then([](TTermAddForm& f) {
            EXPECT_EQ(f.EditTerm->text(), QStringLiteral("вектор"));
            f.RxDBRichEdit->setPlainText(QStringLiteral("направленный отрезок"));
            f.ButtonOK->click();
        })
        .then([](TTermAddForm& f) {
            EXPECT_TRUE(f.RadioButtonSyn->isEnabled());
            f.RadioButtonSyn->click();
            EXPECT_EQ(f.ChosenTermName(), QStringLiteral("вектор"));
            // A form shares the definition of its term, so the definition is shown for reading and
            // cannot be changed here.
            EXPECT_TRUE(f.RxDBRichEdit->isReadOnly());
            EXPECT_EQ(f.RxDBRichEdit->toPlainText(), QStringLiteral("направленный отрезок"));
            f.ButtonOK->click();
        });
    select(v, 0, 6);
    // PrepareMenu remembers the clicked text and viewer, and the following action takes and
    // forgets them. Every action below therefore needs its own PrepareMenu call.
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    form->AddTerm(false);
    ASSERT_EQ(list->Count(), 1);
    const int id = list->Items(0)->TermID;
    EXPECT_EQ(count(QStringLiteral("SELECT TERMNAME FROM JX_TERM WHERE TERMID = ") + QString::number(id)),
              QStringLiteral("вектор"));
    // The viewer was attached before the term existed, so this link shows that adding marks the
    // viewers already registered.
    EXPECT_EQ(links(v.document()), QStringList{QStringLiteral("вектор=term:") + QString::number(id)});

    select(v, 9, 16);
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    form->AddTerm(false);
    EXPECT_EQ(list->Items(0)->Synonyms, QStringList{QStringLiteral("отрезок")});
    EXPECT_EQ(count(QStringLiteral("SELECT TERMSYNONYM FROM JX_TERMSYNONYM WHERE TERMID = ") + QString::number(id)),
              QStringLiteral("отрезок"));
    EXPECT_EQ(links(v.document()).size(), 2);
    // Reads the definition through the list's loader and compares it with the copy held by the
    // term, so the two cannot drift apart unnoticed.
    EXPECT_EQ(LoadTermDefinition(*list, id), list->Items(0)->Definition);

    // Deleting asks first, with the focus on No; No changes nothing.
    select(v, 9, 16);
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    prompts->answerMessage(os::ModalResult::No, QStringLiteral("Удалить форму 'отрезок' термина 'вектор'?"));
    form->DeleteSynonym();
    EXPECT_EQ(prompts->shown().back().message.focus, os::Button::No);
    EXPECT_EQ(list->Items(0)->SynonymCount(), 1);
    // Prepared again although the selection is unchanged, because the refused deletion has used up
    // the remembered click.
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    prompts->answerMessage(os::ModalResult::Yes, QStringLiteral("Удалить форму 'отрезок' термина 'вектор'?"));
    form->DeleteSynonym();
    EXPECT_EQ(list->Items(0)->SynonymCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JX_TERMSYNONYM")), QStringLiteral("0"));
    // The link of the deleted form is plain text again, while the term's own link stays.
    EXPECT_EQ(links(v.document()), QStringList{QStringLiteral("вектор=term:") + QString::number(id)});

    select(v, 0, 6);
    ASSERT_TRUE(form->PrepareMenu(&v, {}));
    prompts->answerMessage(os::ModalResult::Yes, QStringLiteral("Удалить термин 'вектор'?"));
    form->DeleteTerm();
    EXPECT_EQ(prompts->shown().back().message.focus, os::Button::No);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JX_TERM")), QStringLiteral("0"));
    EXPECT_TRUE(links(v.document()).isEmpty());
    EXPECT_EQ(v.toPlainText(), QStringLiteral("вектор и отрезок"));
    DetachGlossary(&v);
}

// Opens the hint window once with ShowTerms off and once with it on. The term is stored for the
// course, so the link also shows that the glossary is found through the question.
TEST_F(GlossaryEditing, ReadingViewersAttachOnlyWhileShowTermsIsOn)
{
    InsertTerm(dm.dbStat, QStringLiteral("угол"), "{\\rtf1 x\\par}", smallcourse::kCourse);
    const QByteArray hint = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 "
                            "\\u1091?\\u1075?\\u1086?\\u1083? \\u1091?\\u1075?\\u1086?\\u1083?\\par}";
    for (const bool on : {false, true}) {
        ShowTerms = on;
        ModalScript<THintForm> script;
        // Checked while the window is open, because closing it detaches the viewer and releases
        // the glossary window before ShowHint returns.
        script.then([on](THintForm& f) {
            EXPECT_EQ(TermStuffForm() != nullptr, on);
            EXPECT_EQ(links(f.RV->document()).size(), on ? 1 : 0); // first occurrence only
            f.reject();
        });
        ShowHint(smallcourse::kQuestA, hint);
        EXPECT_EQ(TermStuffForm(), nullptr) << "the closed window detaches its viewer";
    }
    // ShowTerms is shared by the whole program, so it is switched off again for the tests that
    // follow.
    ShowTerms = false;
}

} // namespace
