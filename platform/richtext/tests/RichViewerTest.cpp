/*
 * Drives a RichViewer as its users would: wheel and key events are sent to real widgets, and
 * controls are placed in the text, painted and written out as rich text. Results are read back
 * from the document, from the widgets' positions and focus, or by reading the written text into a
 * new document. The tests need a running QApplication, as they create widgets and show some of
 * them.
 */
#include "RichTextTestUtil.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichViewer.h"
#include "platform/richtext/RtfReader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextFrame>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// A control that supplies its own picture. The fixed group is easy to find in the written text,
// which shows that it was passed through unchanged.
class PictureLabel : public QLabel, public RtfPictureSource
{
public:
    using QLabel::QLabel;
    QByteArray renderToRtfPicture() const override { return "{\\pict\\wmetafile8\\picw10\\pich10 0100}"; }
};

} // namespace

TEST(RichViewer, MarginsAndWheel)
{
    RichViewer v;
    v.setMargins(QMargins(8, 4, 8, 4));
    const QTextFrameFormat f = v.document()->rootFrame()->frameFormat();
    EXPECT_EQ(f.leftMargin(), 8);
    EXPECT_EQ(f.topMargin(), 4);
    EXPECT_EQ(f.rightMargin(), 8);
    EXPECT_EQ(f.bottomMargin(), 4);

    // With a wheel step of 0 the wheel goes to the window around the viewer.
    v.setWheelStep(0);
    // An angle delta of -120 is one notch down. The event goes to the viewport, where a scroll
    // area gets its wheel events.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.viewport(), &e);
    EXPECT_FALSE(e.isAccepted());
}

TEST(RichViewer, ControlsSitInTheTextAndAreWrittenAsTheirPicture)
{
    RichViewer v;
    v.resize(400, 200);
    appendRtf(v.document(), "{\\rtf1 Answer: \\par}");
    QTextCursor c(v.document());
    c.movePosition(QTextCursor::End);
    auto *own = new PictureLabel(QStringLiteral("x+1"));
    own->resize(60, 20);
    // The same cursor serves both insertions and has to end up behind the first control, as the
    // second is expected to its right. The labels are made without a parent; the viewport becomes
    // it.
    v.insertControl(c, own);
    auto *plain = new QLabel(QStringLiteral("y"));
    plain->resize(30, 20);
    v.insertControl(c, plain);
    EXPECT_EQ(v.controls().size(), 2);
    EXPECT_EQ(own->parentWidget(), v.viewport());

    // Painting the text puts each control where its character is laid out.
    v.show();
    v.format();
    // grab() paints at once, without waiting for the event loop, so the positions can be checked
    // right after it.
    v.grab();
    EXPECT_GT(own->x(), 20);
    EXPECT_GT(plain->x(), own->x());
    EXPECT_GE(v.documentHeight(), 20);

    const QByteArray rtf = v.toRtf();
    EXPECT_TRUE(rtf.contains("{\\pict\\wmetafile8\\picw10\\pich10 0100}"));
    EXPECT_TRUE(rtf.contains("\\pngblip")); // the other one as a copy of its look
    auto back = readRtf(rtf);
    EXPECT_EQ(picturesOf(back.get()).size(), 2);

    v.clearDocument();
    // Pending events run first, so the list need not be empty the moment clearDocument() returns.
    QApplication::processEvents();
    EXPECT_TRUE(v.controls().isEmpty());
}

TEST(RichViewer, LinksAreReportedAsJumps)
{
    RichViewer v;
    v.resize(300, 100);
    appendRtf(v.document(), "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"zun:12\"}{\\fldrslt link}}\\par}");
    QSignalSpy spy(&v, &RichViewer::jump);
    // Emitted by hand, so the test needs no click position and checks just that the address is
    // passed on as text.
    emit v.anchorClicked(QUrl(QStringLiteral("zun:12")));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("zun:12"));
}

// Tab rests on a viewer's links only: entered by Tab it marks its first link
// (by Backtab its last), and a viewer without a link passes the focus on.
TEST(RichViewer, TabStopsAtItsLinksOnly)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"));
    auto* linked = new RichViewer;
    linked->setHtml(QStringLiteral("one <a href=\"a\">first</a> two <a href=\"b\">second</a>"));
    auto* plain = new RichViewer;
    plain->setPlainText(QStringLiteral("no link"));
    auto* after = new QPushButton(QStringLiteral("after"));
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(linked), static_cast<QWidget*>(plain),
                       static_cast<QWidget*>(after)})
        layout->addWidget(w);
    linked->setTabStopsAtLinks(true);
    plain->setTabStopsAtLinks(true);
    window.show();
    QApplication::setActiveWindow(&window);
    // Sends the key to whatever has the focus, then looks up the focus again, as the key may have
    // moved it. The result is the marked link's text in a viewer, or the object name of a button.
    // Some widget must have the focus both times.
    const auto press = [](int key) {
        QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        auto* viewer = qobject_cast<RichViewer*>(QApplication::focusWidget());
        return viewer ? viewer->textCursor().selectedText() : QApplication::focusWidget()->objectName();
    };
    before->setObjectName(QStringLiteral("before"));
    after->setObjectName(QStringLiteral("after"));
    before->setFocus(Qt::OtherFocusReason);
    QStringList stops;
    for (int i = 0; i < 3; ++i)
        stops << press(Qt::Key_Tab);
    for (int i = 0; i < 3; ++i)
        stops << press(Qt::Key_Backtab);
    // Tab goes from before to both links, then past the plain viewer to after; Backtab takes the
    // same way back, entering at the last link.
    EXPECT_EQ(stops.join(u' ').toStdString(), "first second after second first before");

    // With nothing else to stop at, Tab stays where it was.
    before->hide();
    after->hide();
    // New text takes the links away, and hidden buttons cannot take the focus, so no stop is left
    // in the window.
    linked->setPlainText(QStringLiteral("no link either"));
    linked->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab);
    EXPECT_TRUE(QApplication::focusWidget() == linked || QApplication::focusWidget() == plain);
}
