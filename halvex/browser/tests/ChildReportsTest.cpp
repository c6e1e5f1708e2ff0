#include "WindowTestSupport.h"

#include "ChildDMUnit.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The focus change rebuilds the reports menu from the focused auction's
// parameter 89: of the reports that need a value of it only "Итоги по лоту"
// (9) is offered for 59.
TEST(ChildReports, FocusingAnAuctionNarrowsItsReports)
{
    browsertest::WindowOnFixture f(kCriteriaLevel, VarNull());
    f.school.setValue(kAuction, 89, QStringLiteral("59"));
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* auction = f.childOf(w->Tree().Root(), kAuction);
    ASSERT_NE(auction, nullptr);
    w->FocusNode(auction);
    const QStringList texts = menuTexts(w->miReports);
    EXPECT_TRUE(texts.contains(QStringLiteral("Итоги по лоту")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Сводная таблица"))); // 7: not narrowed
    for (const char* narrowed : {"Протокол вскрытия конвертов", "Протокол рассмотрения заявок", "Протокол оценки",
                                 "Лист оценки лота", "Предложения участников", "Журнал регистрации"})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(narrowed))) << narrowed;
    browsertest::WindowOnFixture::closeWindow(w);
}

} // namespace
