// Header frames and the header preview; the hint, solution and theory
// windows with the links of the theory window.

#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/RenderFixture.h"
#include "testing/client/run/HeaderFrame.h"
#include "testing/client/render/LinkList.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/render/Viewers.h"
#include "testsupport/TextFit.h"

#include "platform/os/Exceptions.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace rendertest;
using namespace smallcourse;

namespace {

using Viewers = CourseTest;

// The viewer is found by its object name "RV". The result is not checked for null, so this suits
// windows that have such a child.
QString documentText(QWidget* Window)
{
    return Window->findChild<TRTFViewer*>(QStringLiteral("RV"))->document()->toPlainText();
}

// The scripted actions below close their windows this way. A modal call returns after its window
// has closed, so an action that forgot this would leave the test waiting.
void closeWithEscape(QWidget* Window)
{
    QTest::keyClick(Window, Qt::Key_Escape);
}

const QString kTheory = QStringLiteral("Теоретический материал - ");

} // namespace

TEST_F(Viewers, SharedHeaderGetsOneFrameAboveItsFirstQuestion)
{
    TQuestList list;
    // Three questions share a header and the fourth has none, marked by 0. The kinds are mixed to
    // show that numbering runs within a kind: A1, A2, then B1.
    for (const auto& [kind, header] : {std::pair{"A", kHeader}, {"A", kHeader}, {"B", kHeader}, {"A", 0}}) {
        auto q = std::make_unique<TQuest>();
        q->Kind = QString::fromLatin1(kind);
        q->HeaderID = header;
        list.Add(std::move(q));
    }
    list.KeepOrder();
    // The result holds positions in the list, not question numbers: position 0 is the first
    // question that uses the header.
    EXPECT_EQ(HeaderFrameQuestions(list), QList<int>{0});

    fb::DataSet header(*read);
    header.setSelectSql(HeaderSql());
    header.setParam(QStringLiteral("HeaderID"), kHeader);
    TfHeader frame;
    frame.resize(500, 100);
    LoadHeaderFrame(&frame, header, *list.Items(0));
    // The caption names the questions that share the header. The fourth would be A3, but with
    // HeaderID 0 it is not listed.
    EXPECT_EQ(frame.lHeader->text(), QStringLiteral("Прочтите текст и выполните задания A1, A2, B1."));
    EXPECT_EQ(frame.HeaderID, kHeader);
    EXPECT_TRUE(frame.RV->document()->toPlainText().startsWith(QStringLiteral("Автомобиль")));
    // Loading replaces the height of 100 set above: the frame grows or shrinks to its text plus
    // the top panel. The width of 500 is set before loading because it decides how the text wraps.
    EXPECT_EQ(frame.height(), frame.RV->documentHeight() + frame.pTop->height());
}

TEST_F(Viewers, PreviewOfAMissingHeaderIsEmpty)
{
    // The expectations inside the action run only if a window appears. This flag makes the test
    // fail when none does.
    bool shown = false;
    ModalScript<THeaderPreviewForm> windows;
    windows.then([&](THeaderPreviewForm& w) {
        shown = true;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Заголовок"));
        EXPECT_TRUE(documentText(&w).isEmpty());
        QTest::mouseClick(w.bClose, Qt::LeftButton);
    });
    ShowHeaderPreview(-999);
    EXPECT_TRUE(shown);
}

TEST_F(Viewers, HintAndSolutionShowTheirTexts)
{
    const struct
    {
        // Both functions have the same signature, so a pointer lets one loop body check them.
        void (*show)(int, const QByteArray&);
        QString caption;
        QSize size;
    } cases[] = {
        {ShowHint, QStringLiteral("Указание"), QSize(363, 238)},
        {ShowSolution, QStringLiteral("Полный ответ (решение)"), QSize(600, 314)},
    };
    for (const auto& c : cases) {
        // The values are copied out while the window is up and compared after it has closed, when
        // the form can no longer be relied on.
        QString shownText, shownCaption;
        QSize shownSize;
        {
            ModalScript<TViewerForm> windows;
            windows.then([&](TViewerForm& w) {
                shownCaption = w.windowTitle();
                shownText = documentText(&w);
                shownSize = w.size();
                closeWithEscape(&w);
            });
            // The text ends in two blanks and a line break, and the expected text has neither, so
            // this also checks that the end is trimmed.
            c.show(kQuestA, rtf(QStringLiteral("Подсказка  \n")));
        }
        EXPECT_EQ(shownCaption, c.caption);
        EXPECT_EQ(shownText, QStringLiteral("Подсказка")) << c.caption.toStdString();
        EXPECT_EQ(shownSize, c.size);
    }
}

// The reading aids on an 800x600 and a 1024x768 screen
// ("<screen>:ViewersWalk.…") at 9 and 11 points: the hint, the solution, the
// theory with its links and the header's preview.
class ViewersWalk : public Viewers
{
};

TEST_F(ViewersWalk, ReadingAidsShowTheirTextsWhole)
{
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // The font object lives for one pass of the loop, so all windows of that pass are opened
        // while it exists.
        const textfit::DesktopFont font(points);
        QStringList cut;
        int shown = 0;
        {
            ModalScript<TViewerForm> windows;
            const auto look = [&](TViewerForm& w) {
                ++shown;
                // Pending events are handled first, so that the window has been laid out before
                // its texts are measured.
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(&w);
                closeWithEscape(&w);
            };
            // One action is used up by each window, hence the same look is queued twice: once for
            // the hint and once for the solution.
            windows.then(look).then(look);
            ShowHint(kQuestA, rtf(QStringLiteral("Подсказка")));
            ShowSolution(kQuestA, rtf(QStringLiteral("Решение")));
        }
        {
            // A script is typed by its window class, so the theory window needs its own, as does
            // the header preview below.
            ModalScript<TTheoryForm> windows;
            windows.then([&](TTheoryForm& w) {
                ++shown;
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(&w);
                closeWithEscape(&w);
            });
            ShowTheory(kZunAcceleration);
        }
        {
            ModalScript<THeaderPreviewForm> windows;
            windows.then([&](THeaderPreviewForm& w) {
                ++shown;
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(&w);
                QTest::mouseClick(w.bClose, Qt::LeftButton);
            });
            ShowHeaderPreview(kHeader);
        }
        // Two viewer windows, one theory window and one preview make 4. A window that never opened
        // would otherwise pass, having added nothing to the cut texts.
        EXPECT_EQ(shown, 4);
        EXPECT_TRUE(textfit::whole(cut));
    }
}

TEST_F(Viewers, TheoryOfUnitsAndTheirLinks)
{
    // Speed rests on Light, which has no theory: no links.
    exec(QStringLiteral("INSERT INTO JX_ZunLink (ZunID, ParentID) VALUES (:Z, :P)"),
         {{QStringLiteral("Z"), kZunSpeed}, {QStringLiteral("P"), kZunLight}});
    const struct
    {
        int zun;
        const char* name;
        // ShowTheory returns true when there is theory or at least one link. Lenses count through
        // their links alone, while Light has neither and gives false.
        bool result;
        QStringList links;
        const char* heading; // null: none
        const char* text;
    } cases[] = {
        // A summary unit lists the other units of its topic with theory, never a summary unit.
        {kZunSummary, "Механика в целом", true, {"Скорость", "Ускорение"}, "Материал раздела:", "Теория: Механика в целом"},
        {kZunAcceleration, "Ускорение", true, {"Скорость"}, "Опорный материал:", "Теория: Ускорение"},
        {kZunSpeed, "Скорость", true, {}, nullptr, "Теория: Скорость"},
        // Lenses have no theory of their own but rest on two units with theory.
        {kZunLenses, "Линзы", true, {"Скорость", "Ускорение"}, "Опорный материал:", ""},
        {kZunLight, "Свет", false, {}, nullptr, "Нет теории по данной теме."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text, caption;
        QStringList links;
        ModalScript<TTheoryForm> windows;
        windows.then([&](TTheoryForm& w) {
            caption = w.windowTitle();
            text = documentText(&w);
            // The window has no link list when there is nothing to link to, so Links may be null
            // and the list then stays empty.
            if (w.Links)
                links = w.Links->Links();
            closeWithEscape(&w);
        });
        EXPECT_EQ(ShowTheory(c.zun), c.result);
        EXPECT_EQ(caption, kTheory + QString::fromUtf8(c.name));
        EXPECT_EQ(links, c.links);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
        // Both headings are tried in each case, so the wrong one must be absent as well as the
        // right one present. A null heading expects neither. The comparison goes through QString,
        // since comparing the char pointers would compare addresses.
        for (const char* heading : {"Материал раздела:", "Опорный материал:"})
            EXPECT_EQ(text.contains(QString::fromUtf8(heading)), c.heading && QString::fromUtf8(c.heading) == QString::fromUtf8(heading));
    }
}

TEST_F(Viewers, TheoryOfNoSuchUnitShowsAnEmptyWindow)
{
    // The text starts as "?" so that an empty result proves the action ran and read an empty
    // document.
    QString text = QStringLiteral("?");
    QString caption;
    ModalScript<TTheoryForm> windows;
    windows.then([&](TTheoryForm& w) {
        caption = w.windowTitle();
        text = documentText(&w);
        closeWithEscape(&w);
    });
    EXPECT_FALSE(ShowTheory(-999));
    // With no unit to name, the caption stands alone, without the dash that kTheory ends in.
    EXPECT_EQ(caption, QStringLiteral("Теоретический материал"));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(Viewers, LinkListSitsOverItsPlaceInTheText)
{
    bool checked = false;
    ModalScript<TTheoryForm> windows;
    windows.then([&](TTheoryForm& w) {
                             auto* form = &w;
                             form->RV->grab(); // the control moves where the layout paints its place
                             QTextDocument* doc = form->RV->document();
                             QTextBlock block;
                             // The object replacement character marks where an embedded object
                             // sits in the text. The loop runs on to the end, so the last block
                             // that has one is taken.
                             for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                                 if (b.text().contains(QChar::ObjectReplacementCharacter))
                                     block = b;
                             ASSERT_TRUE(block.isValid());
                             EXPECT_EQ(block.previous().text(), QStringLiteral("Опорный материал:"));
                             const QRectF place = doc->documentLayout()->blockBoundingRect(block);
                             const QPoint at = form->Links->pos();
                             EXPECT_NEAR(at.x(), place.left(), 2);
                             EXPECT_GE(at.y(), place.top() - 1);
                             // The list must lie inside the height the layout reserved for it,
                             // with one pixel allowed for rounding. A list taller than its place
                             // would cover the text below.
                             EXPECT_LE(at.y() + form->Links->height(), place.bottom() + 1);
                             checked = true;
                             closeWithEscape(&w);
                         });
    ShowTheory(kZunAcceleration);
    EXPECT_TRUE(checked);
}

TEST_F(Viewers, LinksOpenNestedTheoryWindows)
{
    const QString lenses = kTheory + QStringLiteral("Линзы");
    const QString speed = kTheory + QStringLiteral("Скорость");
    const QString acceleration = kTheory + QStringLiteral("Ускорение");
    // The titles record the path through four windows. Lenses opens speed and gets control back,
    // then opens acceleration, which opens speed in turn; closing them leads back through
    // acceleration to lenses.
    QStringList seen;
    auto link = [](TTheoryForm& w, int i) { return w.Links->Link(i); };
    auto look = [&](TTheoryForm& w) { seen << w.windowTitle(); };
    ModalScript<TTheoryForm> windows;
    // Each window's action runs while it is up; a window a link opens runs
    // the next action, and the opener goes on when it is closed.
    windows
        .then([&](TTheoryForm& w) {
            look(w);
            QTest::mouseClick(link(w, 0), Qt::LeftButton);
            look(w); // back in the first window
            // A widget has keyboard focus only while its window is active, so the test waits for
            // that before checking hasFocus.
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            // Focus given to the list is expected to pass on to its first link, from where Tab
            // moves to the second.
            w.Links->setFocus();
            EXPECT_TRUE(link(w, 0)->hasFocus());
            QTest::keyClick(link(w, 0), Qt::Key_Tab); // Tab reaches the next link
            EXPECT_TRUE(link(w, 1)->hasFocus());
            QTest::keyClick(link(w, 1), Qt::Key_Return);
            look(w);
            closeWithEscape(&w);
        })
        .then([&](TTheoryForm& w) {
            look(w);
            closeWithEscape(&w);
        })
        .then([&](TTheoryForm& w) {
            look(w);
            // This is the keypad's Enter, while the first window used Return: a link must answer
            // to both.
            QTest::keyClick(link(w, 0), Qt::Key_Enter); // a third window over the second
            look(w);
            closeWithEscape(&w);
        })
        .then([&](TTheoryForm& w) {
            look(w);
            closeWithEscape(&w);
        });
    EXPECT_TRUE(ShowTheory(kZunLenses));
    EXPECT_EQ(seen, (QStringList{lenses, speed, lenses, acceleration, speed, acceleration, lenses}));
}

TEST(LinkList, LayoutAndErrors)
{
    TLinkList list;
    // A new list starts with one link bearing the class's name, which SetLinks then replaces.
    EXPECT_EQ(list.Links(), QStringList{QStringLiteral("LinkList")});
    list.SetLinks({QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")});
    // Links are spaced by the font's pixel size plus the gap, while the list's total height is
    // built from the links' own heights: three heights and the two gaps between them.
    const int step = QFontInfo(list.font()).pixelSize() + list.VerticalLinkDistance();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Link(i)->pos(), QPoint(0, i * step));
    EXPECT_EQ(list.height(), 3 * list.Link(0)->height() + 2 * list.VerticalLinkDistance());
    int widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = qMax(widest, list.Link(i)->width());
    EXPECT_EQ(list.width(), widest);

    // With three links the valid positions are 0 to 2, so 3 and -1 test both sides of the range.
    EXPECT_THROW(list.DeleteLink(3), os::Exception);
    EXPECT_THROW(list.DeleteLink(-1), os::Exception);
    list.DeleteLink(1);
    EXPECT_EQ(list.Links(), (QStringList{"один", "три"}));
    // Deleting the middle link closes the gap: the former third link takes position 1 and moves up
    // to one step from the top.
    EXPECT_EQ(list.Link(1)->pos(), QPoint(0, step));

    list.ClearLinks();
    EXPECT_EQ(list.LinkCount(), 0);
    // An empty list keeps a height of 20 and does not shrink to nothing.
    EXPECT_EQ(list.height(), 20);
}

TEST_F(Viewers, ZunsLinkListOfNoSuchUnit)
{
    TZunsLinkList list;
    EXPECT_EQ(list.Links(), QStringList{QStringLiteral("ZunsLinkList")});
    // Loading a unit that does not exist throws, unlike ShowTheory, which opens an empty window
    // and returns false.
    EXPECT_THROW(list.Load(dm.dbStat, -999), os::Exception);
}
