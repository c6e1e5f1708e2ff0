// The teaching-materials editor: the marks of a cell; on the school fixture,
// the basic curriculum's cells, the label and material list of the focused
// cell, and the links a "used" value makes or removes at once.

#include "halvex/records/teachingload/UMKEditorFormUnit.h"
#include "halvex/records/teachingload/WrappingTabStrip.h"
#include "halvex/lists/grid/tests/CellTextContrast.h"
#include "halvex/records/tests/RecordsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

constexpr qint64 kBasicCurriculum = 4294971201;
constexpr qint64 kMath5Value = 4294971121;
// Stages are counted from 0 here and each has one column, unlike the loading editor's two.
// CellIndex takes the stage, so the sixth is 1 although its header is column 2.
constexpr int kFederal = 0, kFifth = 0, kSixth = 1;

// The tests move the focus in the loading grid, pick a kind on the tab strip and change the "used"
// column of the material list. There is no save step: each change calls the server at once, then
// the cell's counter, marks and colour follow.
class UMKEditor : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kSchool, kBasicCurriculum, QStringLiteral("Базисный учебный план 2024"));
    }

    // Making a cell current is what fills the label and the material list, so this must come
    // before a test reads or ticks materials.
    static void focus(TUMKEditorForm& form, int subject, int stage)
    {
        form.grLoading->setCurrentIndex(form.CellIndex(kFederal, subject, stage));
    }
    // UsedColumn() differs by kind, with two text columns before it for programmes and seven for
    // pupils' resources, so it is asked of the form each time. The used cell prints as [x] or [ ]
    // when it can be ticked, and as a number when it holds a quantity.
    static QStringList materials(const TUMKEditorForm& form)
    {
        QStringList out;
        for (int r = 0; r < form.UMKModel->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < form.UsedColumn(); ++c)
                cells << form.UMKModel->item(r, c)->text();
            QStandardItem* used = form.UMKModel->item(r, form.UsedColumn());
            cells << ((used->flags() & Qt::ItemIsUserCheckable)
                          ? QString::fromLatin1(used->checkState() == Qt::Checked ? "[x]" : "[ ]")
                          : used->data(Qt::EditRole).toString());
            out << cells.join(u'|');
        }
        return out;
    }
    // Searches the text columns and returns the first row that matches. A miss is recorded as a
    // failure but does not stop the test: the caller goes on with row 0.
    static int rowOf(const TUMKEditorForm& form, const QString& caption)
    {
        for (int r = 0; r < form.UMKModel->rowCount(); ++r)
            for (int c = 0; c < form.UsedColumn(); ++c)
                if (form.UMKModel->item(r, c)->text() == caption)
                    return r;
        ADD_FAILURE() << caption.toStdString();
        return 0;
    }
    // Changing the check state in the model is what a click in the list would do, and the form
    // answers it by linking or unlinking. A refused change raises a message, so the caller must
    // have an answer scripted.
    static void tick(TUMKEditorForm& form, const QString& caption, bool on)
    {
        form.UMKModel->item(rowOf(form, caption), form.UsedColumn())->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Reads the plan's own data, not the grid's text, and always for the first federal subject,
    // mathematics. Kinds count from 1 here, so pupils' resources, the tab at index 3, are UMK4.
    static qint64 counter(const TUMKEditorForm& form, int stage, int kind)
    {
        return form.Plan.Cell(kFederal, 0, stage).GetValue(QStringLiteral("UMK%1").arg(kind)).toLongLong();
    }
    QList<testsupport::FixtureCall> links() const { return f.school.calls(QStringLiteral("OBJECT_ADD_LINK")); }
    // A link is removed through the general deletion procedure, so this lists every recorded
    // OBJECT_DEL call.
    QList<testsupport::FixtureCall> unlinks() const { return f.school.calls(QStringLiteral("OBJECT_DEL")); }
};

} // namespace

// The first kind, programmes, gives no mark. The second, third and fifth give one letter however
// high the count, and the fourth prints its number: 1, 1, 1, 20, 1 gives П, Р, 20, Э.
TEST(UMKMarks, ThePrintedMaterialsMarksRunTogether)
{
    const std::pair<QList<int>, const char*> cases[] = {
        {{1, 1, 1, 20, 1}, "ПР20Э"}, {{1, 0, 0, 0, 0}, ""}, {{0, 2, 0, 0, 0}, "П"},
        {{0, 0, 1, 0, 3}, "РЭ"},     {{0, 0, 0, 7, 0}, "7"},
    };
    for (const auto& [counts, marks] : cases) {
        TAssociativeArray cell;
        for (int k = 0; k < counts.size(); ++k)
            cell.SetValue(QStringLiteral("UMK%1").arg(k + 1), counts[k]);
        EXPECT_EQ(TUMKEditorForm::MarksOf(cell), QString::fromUtf8(marks));
    }
}

TEST_F(UMKEditor, ShowsTheMarksOfEachCellAndTheMaterialsOfTheFocusedOne)
{
    auto form = TUMKEditorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Учебно-методический комплекс"));
    // The plan total is no component here.
    ASSERT_EQ(form->LoadingModel->rowCount(), 2);
    EXPECT_EQ(form->LoadingModel->item(1, 0)->text(), QStringLiteral("Региональный компонент"));
    EXPECT_EQ(form->LoadingModel->headerData(2, Qt::Horizontal).toString(), QStringLiteral("6 класс"));
    EXPECT_EQ(form->CellIndex(kFederal, 1, kFifth).data().toString(), QStringLiteral("ПР20Э"));
    EXPECT_EQ(form->CellLook(form->CellIndex(kFederal, 1, kFifth), false).Background, QColor(Qt::green));
    // Mathematics has hours in the fifth but no linked materials, so green depends on the
    // materials and not on the hours.
    EXPECT_NE(form->CellLook(form->CellIndex(kFederal, 0, kFifth), false).Background, QColor(Qt::green));
    ASSERT_EQ(form->TabControl->count(), 5);
    EXPECT_EQ(form->TabControl->tabText(3), QStringLiteral("Ресурс, выдаваемый на руки учащимся"));

    focus(*form, 1, kFifth);
    EXPECT_EQ(form->lbCaption->text(), QStringLiteral("УМК, 5 класс, Русский язык, 204 часов"));
    // The programme is ticked although the cell's ПР20Э has no letter for it.
    EXPECT_EQ(materials(*form), QStringList{QStringLiteral("Программа по русскому языку|Ладыженская Т. А.|[x]")});
    // The subject's caption: the label blank, the list kept.
    form->grLoading->setCurrentIndex(form->CellIndex(kFederal, 1, -1));
    EXPECT_EQ(form->lbCaption->text(), QStringLiteral(" "));
    EXPECT_EQ(form->UMKModel->rowCount(), 1);

    // Another kind: sorted by subject, group and name, the subject's first.
    focus(*form, 1, kFifth);
    form->TabControl->setCurrentIndex(TUMKEditorForm::kPupilResources);
    EXPECT_EQ(form->UMKModel->headerData(form->UsedColumn(), Qt::Horizontal).toString(),
              QStringLiteral("Используется количество"));
    // The fifth column is the count in stock and the last the number used. Of 25 workbooks 20 are
    // used, which is the 20 in the cell's ПР20Э.
    EXPECT_EQ(materials(*form),
              (QStringList{QStringLiteral("Алгебра|Учебники|Алгебра. 7 класс|Макарычев Ю. Н.|5|Просвещение|2019|0"),
                           QStringLiteral("Математика|Учебники|Математика. 5 класс|Мерзляк А. Г.|3|Вентана-Граф|2020|0"),
                           QStringLiteral("Русский язык|Тетради|Рабочая тетрадь|Ефремова Е. А.|25|Просвещение|2022|20")}));
    // The list also holds materials of other subjects. Rows 0 and 1 are algebra and mathematics,
    // so the current row must move to 2, the first one for Russian.
    EXPECT_EQ(form->grUMK->currentIndex().row(), 2);
    form->TabControl->setCurrentIndex(TUMKEditorForm::kElectronic);
    EXPECT_EQ(materials(*form),
              QStringList{QStringLiteral("Русский язык|Диски|Орфография|Уроки орфографии|10|Кирилл и Мефодий|2018|[x]")});

    // A cell without hours: grey, and no materials to list.
    focus(*form, 1, kSixth);
    EXPECT_EQ(form->lbCaption->text(), QStringLiteral("УМК, 6 класс, Русский язык, 0 часов"));
    EXPECT_EQ(form->UMKModel->rowCount(), 0);
    EXPECT_NE(form->CellLook(form->CellIndex(kFederal, 1, kSixth), false).Background, QColor(Qt::green));
    // No clearCalls() came before, so this counts the calls of the whole test since the form was
    // created.
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_UMK3_LIST")).size() == 1);
}

TEST_F(UMKEditor, TickingProgrammesLinksThemAtOnceAndUntickingRemovesTheLinks)
{
    auto form = TUMKEditorForm::CreateWithDM(nullptr, *dm);
    focus(*form, 0, kFifth);
    EXPECT_EQ(materials(*form), (QStringList{QStringLiteral("Программа по математике 5-6|Виленкин Н. Я.|[ ]"),
                                             QStringLiteral("Программа по математике 5-9|Мерзляк А. Г.|[ ]")}));
    f.school.clearCalls();
    // Ticked in the reverse of the listed order, so the first recorded link must be that of the
    // second row.
    tick(*form, QStringLiteral("Программа по математике 5-9"), true);
    tick(*form, QStringLiteral("Программа по математике 5-6"), true);
    auto made = links();
    ASSERT_EQ(made.size(), 2);
    for (const auto& call : made) {
        // The link hangs on the stored hours value of mathematics in the fifth, not on the
        // subject. The same material can thus be linked for one stage and not for another.
        EXPECT_EQ(call.arg(QStringLiteral("PARENT_ID")).toInt64(), kMath5Value);
        EXPECT_EQ(call.arg(QStringLiteral("TYPE_ID")).toInt64(), 3851);
        EXPECT_EQ(call.arg(QStringLiteral("COST")).toDouble(), 1.0);
    }
    EXPECT_EQ(made[0].arg(QStringLiteral("OBJ_ID")).toInt64(), 4294971131);
    // The counter rises by one for each ticked programme. The cell turns green as well, although
    // programmes add no mark to its text.
    EXPECT_EQ(counter(*form, kFifth, 1), 2);
    EXPECT_EQ(form->CellLook(form->CellIndex(kFederal, 0, kFifth), false).Background, QColor(Qt::green));
    // Checks the table besides the calls, and counts only links that are not marked as deleted.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE PARENT_ID = %1 AND DATE_DEL IS NULL")
                                 .arg(kMath5Value))
                  .toInt64(),
              2);

    tick(*form, QStringLiteral("Программа по математике 5-9"), false);
    tick(*form, QStringLiteral("Программа по математике 5-6"), false);
    const auto removed = unlinks();
    ASSERT_EQ(removed.size(), 2);
    // The deletion names the same parent as the link did, so the material is unlinked from this
    // cell and not removed as an object.
    for (const auto& call : removed)
        EXPECT_EQ(call.arg(QStringLiteral("PARENT_ID")).toInt64(), kMath5Value);
    // With the last link gone the counter is back at 0 and the cell must lose its green at once,
    // without a reload.
    EXPECT_EQ(counter(*form, kFifth, 1), 0);
    EXPECT_NE(form->CellLook(form->CellIndex(kFederal, 0, kFifth), false).Background, QColor(Qt::green));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE PARENT_ID = %1 AND DATE_DEL IS NULL")
                                 .arg(kMath5Value))
                  .toInt64(),
              0);
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

// The textbook's count is 3, so 5 and 4 are refused and 3 itself is still allowed.
TEST_F(UMKEditor, AQuantityAboveTheCountIsRefusedAndOneWithinItIsLinkedAsTheCost)
{
    auto form = TUMKEditorForm::CreateWithDM(nullptr, *dm);
    focus(*form, 0, kFifth);
    form->TabControl->setCurrentIndex(TUMKEditorForm::kPupilResources);
    const int textbook = rowOf(*form, QStringLiteral("Математика. 5 класс"));
    EXPECT_EQ(form->grUMK->currentIndex().row(), textbook);
    f.school.clearCalls();
    // The prompts live only inside the call, so each refusal has its own answer and the accepted
    // change between them runs with none scripted.
    const auto refuse = [&](int used) {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("Используемое число не должно превышать число в колонке «Количество (шт.)"));
        form->UMKModel->item(textbook, form->UsedColumn())->setData(used, Qt::EditRole);
    };
    const auto shown = [&] { return form->UMKModel->item(textbook, form->UsedColumn())->data(Qt::EditRole).toInt(); };
    // Refused: nothing is linked and the row shows the stored value again.
    refuse(5);
    EXPECT_TRUE(links().isEmpty());
    EXPECT_EQ(shown(), 0);

    form->UMKModel->item(textbook, form->UsedColumn())->setData(3, Qt::EditRole);
    const auto made = links();
    ASSERT_EQ(made.size(), 1);
    // For a quantity the link's cost carries the number used, where a ticked programme sends 1.
    // The counter likewise rises by 3 and not by one link.
    EXPECT_EQ(made[0].arg(QStringLiteral("COST")).toDouble(), 3.0);
    EXPECT_EQ(made[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 3854);
    EXPECT_EQ(counter(*form, kFifth, 4), 3);
    EXPECT_EQ(form->CellIndex(kFederal, 0, kFifth).data().toString(), QStringLiteral("3"));

    // Above the count once linked: the stored 3 comes back, the link stays.
    refuse(4);
    // The calls still include the accepted link, so one means that the refused 4 sent none. No
    // deletion either: the check comes before the old link is touched.
    EXPECT_EQ(links().size(), 1);
    EXPECT_TRUE(unlinks().isEmpty());
    EXPECT_EQ(shown(), 3);
    // HAS_LINK holds the linked quantity, not just a flag, and is the value that the row returns
    // to after a refusal.
    EXPECT_EQ(form->MaterialOfRow(textbook)->GetValue(QStringLiteral("HAS_LINK")).toInt(), 3);
    EXPECT_EQ(counter(*form, kFifth, 4), 3);
}

// The refusal comes from the server and not from a check in the form, so the call is recorded once
// and the tick has to be taken back afterwards.
TEST_F(UMKEditor, ALinkTheServerRefusesLeavesTheMaterialAndTheCounterAsTheyWere)
{
    auto form = TUMKEditorForm::CreateWithDM(nullptr, *dm);
    focus(*form, 0, kFifth);
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD_LINK"), QStringLiteral("empty"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Невозможно добавить ссылку на объект"));
        tick(*form, QStringLiteral("Программа по математике 5-9"), true);
    }
    EXPECT_EQ(links().size(), 1);
    EXPECT_EQ(materials(*form)[1], QStringLiteral("Программа по математике 5-9|Мерзляк А. Г.|[ ]"));
    // The material's own data must agree with the unticked box, or the next tick would start from
    // a link that does not exist.
    EXPECT_EQ(form->MaterialOfRow(1)->GetValue(QStringLiteral("HAS_LINK")).toInt(), 0);
    EXPECT_EQ(counter(*form, kFifth, 1), 0);
    EXPECT_EQ(form->CellIndex(kFederal, 0, kFifth).data().toString(), QString());
}

TEST(WrappingTabStrip, TheTabsWrapAndTheHeightFollowsTheirRows)
{
    // In a window, as in the editor: a window of its own would be kept
    // within the test's screen, narrower than the tabs in one row.
    QWidget window;
    window.show();
    // The window is the strip's parent and deletes it, so the reference needs no delete of its
    // own.
    TWrappingTabStrip& strip = *new TWrappingTabStrip(&window);
    for (const char* caption : {"Учебные программы", "Пособия учителю", "Раздаточный материал для проведения урока",
                                "Ресурс, выдаваемый на руки учащимся", "Электронные ресурсы"})
        strip.addTab(QString::fromUtf8(caption));
    // The widths come from the buttons' own size hints, so the test does not depend on the font of
    // the platform it runs on.
    int wide = 0;
    for (int i = 0; i < strip.count(); ++i)
        wide += strip.tabButton(i)->sizeHint().width();
    const int row = strip.tabButton(0)->sizeHint().height();
    strip.show();
    // Ten pixels more than the tabs need keeps them in one row. The height of 100 is only a
    // request, and the strip must replace it with the height of its rows.
    strip.resize(wide + 10, 100);
    EXPECT_EQ(strip.rowCount(), 1);
    EXPECT_EQ(strip.height(), row);
    strip.resize(wide / 2, 100);
    // At half the width at least two rows are needed. The exact number depends on how the captions
    // break, so the height is checked against rowCount().
    EXPECT_GE(strip.rowCount(), 2);
    EXPECT_EQ(strip.height(), strip.rowCount() * row);
    const QToolButton* last = strip.tabButton(strip.count() - 1);
    // QRect::bottom() is the last pixel inside the rectangle, hence height() - 1.
    EXPECT_LE(last->geometry().bottom(), strip.height() - 1);
    EXPECT_LE(last->geometry().right(), wide / 2);

    // Starts at a value that is no tab, so that 3 can only have come from the signal.
    int changed = -1;
    QObject::connect(&strip, &TWrappingTabStrip::currentChanged, [&changed](int index) { changed = index; });
    strip.tabButton(3)->click();
    EXPECT_EQ(strip.currentIndex(), 3);
    EXPECT_EQ(changed, 3);
    EXPECT_FALSE(strip.tabButton(0)->isChecked());
}

// The current cell of the focused grid keeps its own colour (green for a
// cell with materials, grey for one without hours) and its marks read on it.
TEST_F(UMKEditor, TheCurrentCellsMarksReadOnItsColour)
{
    auto form = TUMKEditorForm::CreateWithDM(nullptr, *dm);
    form->resize(800, 600);
    form->show();
    form->activateWindow();
    // The colours of a selected cell can depend on whether the window is active, so the test stops
    // here if it does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->grLoading->setFocus();
    for (const int stage : {kFifth, kSixth}) {
        SCOPED_TRACE(stage);
        focus(*form, 1, stage);
        const QModelIndex cell = form->CellIndex(kFederal, 1, stage);
        ASSERT_TRUE(form->grLoading->selectionModel()->isSelected(cell));
        // A cell without hours has no marks: one is given it for the look.
        if (cell.data().toString().isEmpty())
            form->LoadingModel->itemFromIndex(cell)->setText(QStringLiteral("ПР"));
        QApplication::processEvents();
        // Grabs the viewport and not the whole view, because visualRect() gives the cell in
        // viewport coordinates.
        const QImage image = form->grLoading->viewport()->grab().toImage();
        const gridtest::CellText text = gridtest::CellTextOf(image, form->grLoading->visualRect(cell));
        // Compares the painted pixels with the colour the form chose for the cell, so a selection
        // colour drawn over it would fail here.
        EXPECT_EQ(text.background.rgb(), form->CellLook(cell, false).Background.rgb());
        EXPECT_GE(text.contrast, 4.5);
    }
}
