// Where the focus is, as the programs draw it: a tree's selection in the
// highlight while it has the focus and grey once another part has it, and
// a frame round the current item of the focused view.

#include "platform/os/FocusMarks.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The same colour once drawn into an image of 8 bits a channel.
bool drawnAs(const QColor& drawn, const QColor& colour)
{
    return std::abs(drawn.red() - colour.red()) <= 2 && std::abs(drawn.green() - colour.green()) <= 2
        && std::abs(drawn.blue() - colour.blue()) <= 2;
}

} // namespace

TEST(FocusMarks, TheFocusedTreeShowsItsSelectionAndCurrentItemPlainly)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new QTreeWidget(&window);
    tree->header()->hide();
    for (const char* text : {"Школа", "5А", "5Б"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(text)}));
    auto* field = new QLineEdit(&window);
    layout->addWidget(tree);
    layout->addWidget(field);
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tree->setCurrentItem(tree->topLevelItem(1));
    const QRect row = tree->visualItemRect(tree->topLevelItem(1));

    // The colour in the middle of the row, right of its text; and whether
    // its edge holds pixels of the frame (black or white on the selection).
    const auto look = [&] {
        const QImage image = tree->viewport()->grab().toImage();
        const QColor fill = image.pixelColor(row.right() - 8, row.center().y());
        int framed = 0;
        for (int x = row.left() + 2; x < row.right() - 2; ++x) {
            const QColor edge = image.pixelColor(x, row.top());
            framed += edge == QColor(Qt::black) || edge == QColor(Qt::white);
        }
        return std::pair{fill, framed};
    };

    tree->setFocus();
    QApplication::processEvents();
    const auto [focused, focusedFrame] = look();
    EXPECT_TRUE(drawnAs(focused, tree->palette().color(QPalette::Active, QPalette::Highlight))) << focused.name().toStdString();
    EXPECT_GT(focusedFrame, row.width() / 4) << "the current item wears a frame";

    field->setFocus();
    QApplication::processEvents();
    const auto [unfocused, unfocusedFrame] = look();
    EXPECT_TRUE(drawnAs(unfocused, tree->palette().color(QPalette::Inactive, QPalette::Highlight)))
        << unfocused.name().toStdString();
    EXPECT_EQ(unfocused.red(), unfocused.blue()) << "grey, not a paler blue";
    EXPECT_EQ(unfocusedFrame, 0);
    // The two read apart at a glance.
    EXPECT_GT(std::abs(focused.lightness() - unfocused.lightness()), 60);
}

TEST(FocusMarks, AFocusedDropDownLooksApartFromAnUnfocusedOneWhateverBroughtTheFocus)
{
    QWidget window;
    window.setStyle(new os::FocusMarkStyle);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("Обучающийся"), QStringLiteral("Сотрудник")});
    auto* field = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QApplication::processEvents();
    const QImage unfocused = box->grab().toImage();
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_NE(box->grab().toImage(), unfocused) << "the focus came by a click and shows nowhere";
}
