// A path in a window: whole where there is room, shortened in its middle
// with the whole in its hint where there is not, as the window is widened
// and narrowed; a field keeps the whole path as its value.

#include "platform/os/PathText.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral("/home/school/Документы/архивы/2026/части/весенний семестр/BASE.FDB");

// Its ends kept about one "…" in the middle.
void expectShortenedInTheMiddle(const QString& shown)
{
    ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(kPath.startsWith(shown.section(QChar(0x2026), 0, 0))) << shown.toStdString();
    EXPECT_TRUE(kPath.endsWith(shown.section(QChar(0x2026), 1))) << shown.toStdString();
    EXPECT_FALSE(shown.section(QChar(0x2026), 0, 0).isEmpty());
    EXPECT_FALSE(shown.section(QChar(0x2026), 1).isEmpty());
}

} // namespace

TEST(PathText, ALabelShowsThePathWholeWhereItFitsAndItsEndsWithAHintWhereNot)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new os::PathLabel(&window);
    layout->addWidget(label);
    label->setPath(kPath);
    const int whole = label->fontMetrics().horizontalAdvance(kPath);
    // The window never opens wider than a line of text for a path.
    EXPECT_LE(label->sizeHint().width(), 60 * label->fontMetrics().averageCharWidth() + 2);
    EXPECT_LT(label->minimumSizeHint().width(), whole / 2);

    for (const int width : {whole + 60, whole / 2, whole + 60}) {
        SCOPED_TRACE(width);
        window.resize(width, 60);
        window.show();
        QApplication::processEvents();
        if (width > whole) {
            EXPECT_EQ(label->text(), kPath);
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            expectShortenedInTheMiddle(label->text());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
            EXPECT_EQ(label->toolTip(), kPath);
        }
        EXPECT_EQ(label->path(), kPath);
    }
}

TEST(PathText, AFieldShowsThePathShortenedBesideItsButtonAndEditsItWhole)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new os::PathEdit(&window);
    auto* other = new os::PathEdit(&window);
    field->addAction(window.style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    layout->addWidget(field);
    layout->addWidget(other);
    field->setText(kPath);
    const int whole = field->fontMetrics().horizontalAdvance(kPath);
    window.resize(whole / 2, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QApplication::processEvents();

    EXPECT_EQ(field->text(), kPath);
    expectShortenedInTheMiddle(field->shownText());
    EXPECT_EQ(field->toolTip(), kPath);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->shownText()), field->width() - 20)
        << "runs under the folder button";

    // Reached by Tab, still shortened, and seen selected: one key replaces
    // it; being typed into, the path as it stands; left, shortened again.
    const auto highlighted = [&] {
        const QImage image = field->grab().toImage();
        const QRgb highlight = field->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == highlight;
        return count;
    };
    EXPECT_EQ(highlighted(), 0);
    field->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    expectShortenedInTheMiddle(field->shownText());
    ASSERT_EQ(field->selectedText(), kPath);
    EXPECT_GT(highlighted(), field->fontMetrics().height() * field->fontMetrics().horizontalAdvance(field->shownText()) / 2);
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(field->shownText(), kPath);
    QTest::keyClick(field, Qt::Key_Tab);
    other->setFocus();
    QApplication::processEvents();
    expectShortenedInTheMiddle(field->shownText());
    // Read only, a click leaves it shortened.
    field->setReadOnly(true);
    QTest::mouseClick(field, Qt::LeftButton);
    expectShortenedInTheMiddle(field->shownText());

    // Room enough: whole, and no hint.
    field->setText(QStringLiteral("/tmp/BASE.FDB"));
    EXPECT_EQ(field->shownText(), field->text());
    EXPECT_TRUE(field->toolTip().isEmpty());
}
