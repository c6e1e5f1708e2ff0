#include "RichTextTestUtil.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichViewer.h"
#include "platform/richtext/RtfReader.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextFrame>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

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
    v.insertControl(c, own);
    auto *plain = new QLabel(QStringLiteral("y"));
    plain->resize(30, 20);
    v.insertControl(c, plain);
    EXPECT_EQ(v.controls().size(), 2);
    EXPECT_EQ(own->parentWidget(), v.viewport());

    // Painting the text puts each control where its character is laid out.
    v.show();
    v.format();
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
    QApplication::processEvents();
    EXPECT_TRUE(v.controls().isEmpty());
}

TEST(RichViewer, LinksAreReportedAsJumps)
{
    RichViewer v;
    v.resize(300, 100);
    appendRtf(v.document(), "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"zun:12\"}{\\fldrslt link}}\\par}");
    QSignalSpy spy(&v, &RichViewer::jump);
    emit v.anchorClicked(QUrl(QStringLiteral("zun:12")));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("zun:12"));
}
