// The search definition window and its picker on the school fixture: the
// close permission after a failed "ПОИСК", the save messages, the picker,
// the cells' lists and the stored geometry.

#include "halvex/lists/search/SearchFieldsFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/EditIntFormUnit.h"
#include "halvex/exchange/editors/EditListFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/search/SearchGridModel.h"
#include "halvex/lists/search/SearchParamPopupFormUnit.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "platform/os/IniFile.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>


using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kSchoolType = 2;
constexpr int kStageType = 77;
constexpr int kClassType = 8;
constexpr int kPupilType = 10;

struct SearchFieldsFormTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<liststest::ListsDialogs> dialogs = std::make_unique<liststest::ListsDialogs>();

    SearchFieldsFormTest() { dm->CurrentTypeID = kSchoolType; }

    // The window for the school, shown as the object window shows it.
    std::unique_ptr<TSearchFieldsForm> open() const
    {
        auto w = std::make_unique<TSearchFieldsForm>(nullptr, dm.get());
        w->SetTypeID(kSchoolType);
        w->show();
        return w;
    }
    static void addType(TSearchFieldsForm& w, int typeId)
    {
        const int at = w.Definition().OfferedTypes().IndexOfValue("TYPE_ID", typeId);
        ASSERT_GE(at, 0);
        w.cbSearchObjectType->setCurrentIndex(at);
        w.btnSearchObjectAddClick();
    }
};

TEST_F(SearchFieldsFormTest, AFailedSearchKeepsTheWindowOpenUntilCancel)
{
    auto w = open();
    EXPECT_FALSE(w->btnSearchStart->isEnabled());
    prompts.answerMessage(os::ModalResult::OK, "Не заданы объекты для поиска. Сохранение невозможно.");
    w->btnSearchStartClick();
    EXPECT_TRUE(w->isVisible());
    w->close();
    EXPECT_TRUE(w->isVisible()) << "closing is refused after a failed search";

    // A list type without a tick: the second message and the field page.
    addType(*w, kStageType);
    w->Definition().ClearSelection();
    prompts.answerMessage(os::ModalResult::OK, "хотя бы одно поле");
    w->btnSearchStartClick();
    EXPECT_EQ(w->Pages->currentIndex(), 1);

    // The server stores nothing, then refuses.
    w->Definition().SelectAll();
    f.school.setBehaviour("SEARCH_ADD", "empty", {}, 1);
    prompts.answerMessage(os::ModalResult::OK, "Ошибка записи настроек поиска в базу.");
    w->btnSearchStartClick();
    f.school.setBehaviour("SEARCH_ADD", "raise", "Отказ сервера", 1);
    prompts.answerMessage(os::ModalResult::OK, "Отказ сервера");
    w->btnSearchStartClick();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(prompts.allAnswered());
    for (const auto& shown : prompts.shown()) {
        if (!shown.message.text.contains("Отказ")) {
            EXPECT_EQ(shown.message.caption, "Ошибка сохранения");
        }
    }

    // Esc is "Отмена".
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), TSearchFieldsForm::mrCancel);
    EXPECT_TRUE(f.school.calls("SEARCHTYPES_ADD").isEmpty());
}

// "ПОИСК" with a condition left without a value: the box names its field,
// the window stays and nothing reaches the server.
TEST_F(SearchFieldsFormTest, AConditionWithoutAValueKeepsTheWindowOpenAndNamesItsField)
{
    auto w = open();
    addType(*w, kStageType);
    addType(*w, kClassType);
    w->Definition().SelectAll();
    ASSERT_FALSE(w->Definition().FieldsOf(1).isEmpty());
    w->Definition().AddCondition(1, w->Definition().FieldsOf(1).first());
    const QString caption = SearchParamCaption(*w->Definition().ConditionRows().GetItem(0));
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Не указано значение условия поиска по полю \"%1\".").arg(caption));
    w->btnSearchStartClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(f.school.calls("SEARCH_ADD").isEmpty());
    w->btnSearchCancelClick();
}

TEST_F(SearchFieldsFormTest, ASearchClosesWithOkAndTheWindowKeepsItsPlace)
{
    auto w = open();
    addType(*w, kStageType);
    EXPECT_TRUE(w->btnSearchStart->isEnabled());
    w->actSelectAll->trigger();
    w->move(40, 50);
    w->resize(700, 600);
    w->btnSearchStartClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), TSearchFieldsForm::mrOk);
    EXPECT_EQ(w->cbSearchList->currentText(), "Текущий поиск");

    const os::IniFile ini(GeometryFileName());
    for (const char* key : {"X", "Y", "Width", "Height"})
        EXPECT_TRUE(ini.valueExists(TSearchFieldsForm::GeometrySection(), key)) << key;
    EXPECT_EQ(ini.readInteger(TSearchFieldsForm::GeometrySection(), "Width", 0), 700);
    TSearchFieldsForm again(nullptr, dm.get());
    EXPECT_EQ(again.size(), QSize(700, 600));
}

TEST_F(SearchFieldsFormTest, ThePickerAddsAConditionUnderTheFocusedType)
{
    auto w = open();
    addType(*w, kStageType);
    addType(*w, kClassType);
    TSearchGridModel& model = w->ConditionModel();
    w->grSearchParams->setCurrentIndex(model.MasterIndex(0));
    EXPECT_FALSE(w->btnSearchObjectDel->isEnabled()) << "only the last type can go";
    w->grSearchParams->setCurrentIndex(model.MasterIndex(1));
    EXPECT_TRUE(w->btnSearchObjectDel->isEnabled());
    EXPECT_TRUE(w->btnSearchParamAdd->isEnabled());

    QString caption;
    QStringList rows;
    onNextModal([&](QWidget* modal) {
        auto* picker = qobject_cast<TSearchParamPopupForm*>(modal);
        ASSERT_NE(picker, nullptr);
        caption = picker->windowTitle();
        for (int i = 0; i < picker->grParams->count(); ++i)
            rows.append(picker->grParams->item(i)->text());
        picker->grParams->setCurrentRow(1);
        QTest::keyClick(picker->grParams, Qt::Key_Return);
    });
    w->btnSearchParamAddClick();
    EXPECT_EQ(caption, "[Класс]  выберите параметр");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].endsWith(": Наименование класса")) << rows[0].toStdString();
    ASSERT_EQ(w->Definition().ConditionRows().GetCount(), 1);
    const QModelIndex added = w->grSearchParams->currentIndex();
    EXPECT_EQ(model.RowOf(added), 0);
    EXPECT_EQ(model.index(0, TSearchGridModel::ColCaption, added.parent()).data().toString(), rows[1]);
    EXPECT_TRUE(w->btnSearchParamDel->isEnabled());

    // Its list of operators, then Esc in the picker adds nothing.
    int current = -1;
    EXPECT_EQ(w->CellChoices(model.index(0, TSearchGridModel::ColChoice, added.parent()), current),
              (QStringList{"=", "<>", "пусто", "не пусто"}));
    EXPECT_EQ(current, 0);
    onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    w->grSearchParams->setCurrentIndex(model.MasterIndex(1));
    w->btnSearchParamAddClick();
    EXPECT_EQ(w->Definition().ConditionRows().GetCount(), 1);

    w->grSearchParams->setCurrentIndex(model.DetailIndex(0));
    w->btnSearchParamDelClick();
    EXPECT_EQ(w->Definition().ConditionRows().GetCount(), 0);
    EXPECT_FALSE(w->btnSearchParamDel->isEnabled());
}

// The value cell's "…" opens the real text editor, which runs its own event
// loop and takes the focus from the cell editor; the grid then drops that
// editor while the button is still being pressed.
// The value editors of the text kind are the real list editor.
struct EditorDialogs : liststest::ListsDialogs
{
    std::unique_ptr<QObject> CreateParamEditor(TParamEditorKind kind, const TParamEditorOptions& options) override
    {
        if (kind == TParamEditorKind::List)
            return std::make_unique<TEditListForm>();
        if (kind == TParamEditorKind::Int)
            return std::make_unique<TEditIntForm>();
        if (kind == TParamEditorKind::DateTime)
            return std::make_unique<TEditDateTimeFormEdit>();
        return ListsDialogs::CreateParamEditor(kind, options);
    }
};

// The window with a condition on a field of the pupil (by the end of its
// caption), added as a user does.
void addPupilCondition(TSearchFieldsForm& w, const QString& field)
{
    w.activateWindow();
    for (const int type : {kStageType, kClassType, kPupilType}) {
        w.cbSearchObjectType->setCurrentIndex(w.Definition().OfferedTypes().IndexOfValue("TYPE_ID", type));
        QTest::mouseClick(w.btnSearchObjectAdd, Qt::LeftButton);
    }
    ASSERT_EQ(w.Definition().TypeRows().GetCount(), 3);
    w.grSearchParams->setCurrentIndex(w.ConditionModel().MasterIndex(2));
    onNextModal([field](QWidget* modal) {
        auto* picker = qobject_cast<TSearchParamPopupForm*>(modal);
        ASSERT_NE(picker, nullptr);
        const auto found = picker->grParams->findItems(field, Qt::MatchEndsWith);
        ASSERT_FALSE(found.isEmpty());
        picker->grParams->setCurrentItem(found.first());
        QTest::keyClick(picker->grParams, Qt::Key_Return);
    });
    QTest::mouseClick(w.btnSearchParamAdd, Qt::LeftButton);
    ASSERT_EQ(w.Definition().ConditionRows().GetCount(), 1);
}

void addSurnameCondition(TSearchFieldsForm& w)
{
    addPupilCondition(w, QStringLiteral("Фамилия"));
}

TEST_F(SearchFieldsFormTest, TheValueButtonOfACellTakesATypedValueAsAUserEntersIt)
{
    dialogs.reset();
    dialogs = std::make_unique<EditorDialogs>();
    auto w = open();
    ASSERT_NO_FATAL_FAILURE(addSurnameCondition(*w));
    TSearchGridModel& model = w->ConditionModel();

    const QModelIndex value = model.DetailIndex(0, TSearchGridModel::ColValue);
    QWidget* viewport = w->grSearchParams->viewport();
    const QPoint at = w->grSearchParams->visualRect(value).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    auto* cell = w->grSearchParams->findChild<QLineEdit*>("edValue");
    ASSERT_NE(cell, nullptr);
    QToolButton* ellipsis = nullptr;
    for (auto* button : cell->findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->objectName() == "actEditValue")
            ellipsis = button;
    ASSERT_NE(ellipsis, nullptr);

    const QPointer<QLineEdit> cellEditor = cell;
    bool cellClosed = false;
    onNextModal([&](QWidget* modal) {
        // Nothing is left of the cell's editor for the grid to drop or for
        // the button to write into while the value editor runs.
        cellClosed = cellEditor.isNull();
        auto* editor = qobject_cast<TEditListForm*>(modal);
        ASSERT_NE(editor, nullptr);
        editor->edListVal->setFocus();
        QTest::keyClicks(editor->edListVal, "O'Brien%_x");
        QTest::mouseClick(editor->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(cellClosed);
    EXPECT_TRUE(w->grSearchParams->findChildren<QLineEdit*>("edValue").isEmpty());
    EXPECT_EQ(w->Definition().ConditionRows().GetItem(0)->GetValue("VAL_S").toString(), "O'Brien%_x");
    EXPECT_EQ(model.DetailIndex(0, TSearchGridModel::ColValue).data().toString(), "O'Brien%_x");
    EXPECT_TRUE(w->isVisible());
}

// Keys typed one by one, as a keyboard with the Russian layout gives them.
void typeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Keys typed on the value cell, as fast as they come (no events between
// them), all reach the editor of the condition's kind, in order: the editor
// opens once, with the whole value, and OK gives the condition and the
// search stored for the server that value. An impossible date is kept whole
// in the editor and refused in words there, not turned into another date; a
// list opens on the value the keys name.
TEST_F(SearchFieldsFormTest, KeysTypedOnTheValueCellAllReachItsEditorInOrder)
{
    dialogs.reset();
    dialogs = std::make_unique<EditorDialogs>();
    struct Case
    {
        const char* field;
        const char* typed;
        const char* arg;
        QVariant stored;
        bool russian = false;
        const char* shown = nullptr; // the editor's writing of it, when not as typed
        bool committed = false;      // by an input method, all at once
    };
    const Case cases[] = {
        {"Дата рождения", "31.02.2011", "VAL_D", {}},
        {"Дата рождения", "28.02.2011", "VAL_D", QDate(2011, 2, 28)},
        {"Дата рождения", "2024-01-01", "VAL_D", QDate(2024, 1, 1), false, "01.01.2024"},
        {"Средний балл", "45", "VAL_F", 45.0},
        {"Средний балл", "4,5", "VAL_F", 4.5, false, "4.5"},
        {"Фамилия", "O'Brien", "VAL_S", QStringLiteral("O'Brien")},
        {"Фамилия", "Иванов", "VAL_S", QStringLiteral("Иванов"), true},
        {"Фамилия", "Петров", "VAL_S", QStringLiteral("Петров"), true, nullptr, true},
        // A list: the keys search it ("о" alone finds "Очная"), Enter takes
        // what they found.
        {"Форма обучения", "очно-", "VAL_I", qlonglong(4294968400), true, "Очно-заочная"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        auto w = open();
        ASSERT_NO_FATAL_FAILURE(addPupilCondition(*w, QString::fromUtf8(c.field)));
        w->grSearchParams->setFocus();
        w->grSearchParams->setCurrentIndex(w->ConditionModel().DetailIndex(0, TSearchGridModel::ColValue));

        int editors = 0;
        QString shown;
        bool done = false;
        const std::function<void(QWidget*)> answer = [&](QWidget* modal) {
            ++editors;
            done = true;
            auto* editor = qobject_cast<TObjectParamEditorForm*>(modal);
            if (!editor) {
                ADD_FAILURE() << "no value editor";
                modal->close();
                return;
            }
            // A list opens on the keys' find; Enter takes it into the field.
            if (auto* lists = qobject_cast<TEditListForm*>(modal); lists && lists->edListVal->isReadOnly()) {
                QWidget* list = nullptr;
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    QWidget* popup = QApplication::activePopupWidget();
                    list = popup ? popup->focusWidget() : nullptr;
                    const auto* view = qobject_cast<QAbstractItemView*>(list);
                    return view
                           && view->currentIndex().siblingAtColumn(0).data().toString().startsWith(
                               typed, Qt::CaseInsensitive);
                }, 5000)) << "the list is open on what the keys found";
                if (list)
                    QTest::keyClick(list, Qt::Key_Return);
            }
            QLineEdit* field = nullptr;
            EXPECT_TRUE(QTest::qWaitFor([&] {
                field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return field && field->window() == editor && field->text().size() >= typed.size();
            }, 5000));
            shown = field ? field->text() : QString();
            // Enter, as the user ends the value; an impossible date is
            // refused in words and the editor stays on what was typed, to
            // be put right or given up.
            if (!c.stored.isValid())
                prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не является датой для поля"));
            if (field)
                QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(editor->isVisible(), !c.stored.isValid());
            if (!c.stored.isValid() && field)
                EXPECT_EQ(field->text(), typed);
            if (editor->isVisible())
                editor->reject();
            EXPECT_TRUE(prompts.allAnswered());
        };
        onNextModal(answer);
        if (c.committed) {
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QApplication::sendEvent(w->grSearchParams, &commit);
        } else if (c.russian)
            typeKeys(w->grSearchParams, typed);
        else
            QTest::keyClicks(w->grSearchParams, typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        QTest::qWait(30);
        EXPECT_EQ(editors, 1);
        const QString written = c.shown ? QString::fromUtf8(c.shown) : typed;
        EXPECT_EQ(shown, written);
        const TAssociativeArray& condition = *w->Definition().ConditionRows().GetItem(0);
        if (!c.stored.isValid()) {
            EXPECT_TRUE(!condition.HasKey(c.arg) || VarIsNullOrEmpty(condition.GetValue(c.arg)));
            continue;
        }
        EXPECT_EQ(condition.GetValue("VAL_S").toString(), written);
        w->Definition().SelectAll();
        w->btnSearchStartClick();
        const auto stored = f.school.calls("SEARCHPARAMS_ADD");
        ASSERT_EQ(stored.size(), 1);
        const fb::Value arg = stored[0].arg(c.arg);
        if (c.stored.typeId() == QMetaType::QDate)
            EXPECT_EQ(arg.toDate(), c.stored.toDate());
        else if (c.stored.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(arg.toDouble(), c.stored.toDouble());
        else
            EXPECT_EQ(arg.toString(), c.stored.toString());
        // The next window starts without this search.
        for (const char* table : {"FX_SEARCHPARAM", "FX_SEARCHFIELD", "FX_SEARCHTYPE", "FX_SEARCH"})
            f.school.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        f.school.clearCalls();
    }
}

TEST_F(SearchFieldsFormTest, APickerWithoutSearchableParametersSaysSo)
{
    TAssociativeArrayList fields;
    TAssociativeArray* photo = fields.Add();
    photo->SetValue("TYPE_ID", 10);
    photo->SetValue("PARAM_ID", kPhoto);
    photo->SetValue("PARAM_TYPE", 12);
    TSearchParamPopupForm picker(nullptr, fields, 10, "Учащийся");
    ASSERT_EQ(picker.grParams->count(), 1);
    EXPECT_EQ(picker.grParams->item(0)->text(), "< нет параметров для выбора>");
    picker.ChooseRow(0);
    EXPECT_TRUE(VarIsNull(picker.Result()));
}

TEST_F(SearchFieldsFormTest, TheOwnerListOpensWithItsEmptyItemAndTheViewListTakesTheView)
{
    auto w = open();
    addType(*w, kStageType);
    addType(*w, kClassType);
    TSearchGridModel& conditions = w->ConditionModel();
    int current = -1;
    const QStringList owners = w->CellChoices(conditions.MasterIndex(1, TSearchGridModel::ColValue), current);
    EXPECT_EQ(owners, (QStringList{"", "Ступень обучения"}));
    EXPECT_EQ(current, 0);
    w->CellChosen(conditions.MasterIndex(1, TSearchGridModel::ColValue), 1, owners[1]);
    EXPECT_EQ(conditions.MasterIndex(1, TSearchGridModel::ColValue).data().toString(), "Ступень обучения");

    TSearchGridModel& fields = w->FieldModel();
    w->CellChosen(fields.MasterIndex(1, TSearchGridModel::ColChoice), 2, "Объект не существует");
    EXPECT_EQ(w->Definition().TypeRows().GetItem(1)->GetValue("SEARCH_VIEW").toString(), "not_exist");
    EXPECT_EQ(fields.MasterIndex(1, TSearchGridModel::ColChoice).data().toString(), "Объект не существует");
    // A tick in the grid is the field row's.
    const QModelIndex tick = fields.index(0, TSearchGridModel::ColChoice, fields.MasterIndex(0));
    ASSERT_TRUE(fields.setData(tick, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(w->Definition().FieldRows().GetItem(fields.RowOf(tick))->GetValue("IS_CHECKED").toInt(), 1);
}

} // namespace

// The criteria's captions («Выбирать относящиеся к / Значение» the last) and
// the fields' stand whole side by side in their grids at the opening width
// and at every width the window can be narrowed to, its least one too, with
// no type and with the classes and their pupils in the search. A criterion
// with the pupils' longest parameter widens the window for its name as far
// as the screen allows; narrowed below that, the grid scrolls sideways to
// the captions, each whole in its column.
TEST_F(SearchFieldsFormTest, TheCaptionsShowWholeAtEveryWidthTheWindowTakes)
{
    textfit::Options options;
    options.openPopups = false;
    options.checkTitle = false;
    enum class Content { Nothing, Types, LongCondition };
    for (const int points : textfit::kDesktopFontPoints) {
        for (const Content content : {Content::Nothing, Content::Types, Content::LongCondition}) {
            SCOPED_TRACE(testing::Message() << points << " pt, content " << int(content));
            const textfit::DesktopFont font(points);
            auto w = open();
            if (content != Content::Nothing) {
                addType(*w, kClassType);
                addType(*w, kPupilType);
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(w->width(), 640);
            QTreeView& criteria = *w->grSearchParams;
            if (content == Content::LongCondition) {
                criteria.setCurrentIndex(w->ConditionModel().MasterIndex(1));
                onNextModal([&](QWidget* modal) {
                    auto* picker = qobject_cast<TSearchParamPopupForm*>(modal);
                    ASSERT_NE(picker, nullptr);
                    int at = 0;
                    for (int i = 1; i < picker->grParams->count(); ++i)
                        if (picker->grParams->item(i)->text().size() > picker->grParams->item(at)->text().size())
                            at = i;
                    picker->grParams->setCurrentRow(at);
                    QTest::keyClick(picker->grParams, Qt::Key_Return);
                });
                w->btnSearchParamAddClick();
                ASSERT_EQ(w->Definition().ConditionRows().GetCount(), 1);
                QCoreApplication::processEvents();
                EXPECT_GT(w->width(), 640);
                EXPECT_TRUE(criteria.header()->length() <= criteria.viewport()->width()
                            || w->width() >= w->screen()->availableGeometry().width() - 8)
                    << "window " << w->width() << " px";
                EXPECT_TRUE(textfit::showsWhole(w.get(), options));
            }
            // From the opening width down to below the least one, which the
            // window keeps.
            for (int width = w->width(); width >= 300; width -= 60) {
                w->resize(width, w->height());
                QCoreApplication::processEvents();
                SCOPED_TRACE(testing::Message() << "window " << w->width() << " px");
                if (content != Content::LongCondition)
                    EXPECT_LE(criteria.header()->length(), criteria.viewport()->width());
                for (QTreeView* grid : {w->grSearchParams, w->grSearchFields}) {
                    w->Pages->setCurrentWidget(grid->parentWidget());
                    QCoreApplication::processEvents();
                    const QHeaderView& header = *grid->header();
                    for (int c = 0; c < header.count(); ++c)
                        EXPECT_GE(header.sectionSize(c), header.sectionSizeHint(c))
                            << grid->objectName().toStdString() << " column " << c;
                }
                w->Pages->setCurrentIndex(0);
                // The long name scrolled to past the edge of a window the
                // user narrowed is the grid's way to show it whole.
                if (content != Content::LongCondition)
                    EXPECT_TRUE(textfit::showsWhole(w.get(), options));
            }
            EXPECT_EQ(w->width(), w->minimumWidth());
        }
    }
}
