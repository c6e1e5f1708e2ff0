// Dates typed and pasted into the date boxes as a user does it: a click into
// the box that holds a date (or the cursor put inside it), then the keys (or
// Ctrl+V), then the button that takes the date. Each box gives what it shows
// to the one who asked for it: the movement journal's procedure, the full
// export, the stored account, the value editor of the filters and the
// search, the filter's date, the connection log's period and a report's
// date parameter. A text that is no date is refused with a message naming
// the box, never turned into another date or into none.

#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/tests/TypedDateEntry.h"
#include "halvex/exchange/office/VelmorParamEditor.h"
#include "halvex/exchange/packetwindows/ExportParamsFormUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/search/SearchDefinition.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/lists/users/UserAdmLogsUnit.h"
#include "halvex/lists/users/UserAdministrationUnit.h"
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <QScopeGuard>

#include <functional>
#include <optional>

using namespace velmor;
using namespace testsupport::school;

namespace {

struct TypedDates : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;

    // A date box of an open window, and how that window takes its date.
    struct Box
    {
        std::shared_ptr<QWidget> window;
        NullableDateEdit* edit = nullptr;
        // The date the window passed on; none when it refused the box.
        std::function<std::optional<QDate>()> take;
    };

    static QDate isoDate(const fb::Value& value) { return QDate::fromString(value.toString(), Qt::ISODate); }

    Box journal(bool from)
    {
        auto w = std::shared_ptr<TMovement_JournalForm>(TMovement_JournalForm::CreateWithDM(nullptr, dm.get()));
        w->SetObjectID(qlonglong(kSchool));
        return {w, from ? w->deDT_FROM : w->deDT_TO, [this, w, from]() -> std::optional<QDate> {
                    f.school.clearCalls();
                    w->btnRefresh->click();
                    const auto calls = f.school.calls(QStringLiteral("R_MOVEMENT_JOURNAL_IN"));
                    if (calls.isEmpty())
                        return std::nullopt;
                    return isoDate(calls.at(0).arg(from ? QStringLiteral("DT_FROM") : QStringLiteral("DT_TO")));
                }};
    }
    Box filterDate()
    {
        dm->CurrentTypeID = 2;
        auto w = std::make_shared<TFilterForm>(nullptr, VarNull(), dm.get(), QStringLiteral("Школа"));
        w->chbUseDate->setChecked(true);
        return {w, w->deDate, [this, w]() -> std::optional<QDate> {
                    f.school.clearCalls();
                    w->btnOkClick();
                    const auto calls = f.school.calls(QStringLiteral("FILTER_ADD"));
                    if (calls.isEmpty()) {
                        // Refused: the filter stays open on its date.
                        EXPECT_TRUE(w->isVisible());
                        return std::nullopt;
                    }
                    EXPECT_EQ(calls.at(0).arg(QStringLiteral("IS_ACTUAL_DATE_USED")).toInt64(), 1);
                    return isoDate(calls.at(0).arg(QStringLiteral("ACTUAL_DATE")));
                }};
    }
    Box logPeriod(bool start)
    {
        auto w = std::make_shared<TUserAdmLogsForm>(nullptr, QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
        w->PageControl->setCurrentIndex(1);
        return {w, start ? w->SDateEdit : w->EDateEdit, [this, w, start]() -> std::optional<QDate> {
                    f.school.clearCalls();
                    w->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
                    const auto calls = f.school.calls(QStringLiteral("USERADM_LOG_LIST"));
                    if (calls.isEmpty())
                        return std::nullopt;
                    const QString bound =
                        calls.last().arg(start ? QStringLiteral("DATA_START") : QStringLiteral("DATA_END")).toString();
                    return QDate::fromString(bound.section(u' ', 0, 0), QStringLiteral("dd.MM.yyyy"));
                }};
    }
    Box reportDate()
    {
        auto w = std::make_shared<QWidget>();
        auto* editor = new TVelmorDateEditor(w.get());
        TAssociativeArray param;
        param.SetValue(QStringLiteral("PARAM_TYPE"), 4);
        param.SetValue(QStringLiteral("PARAM_NAME"), QStringLiteral("DATE_FROM"));
        param.SetValue(QStringLiteral("VAL"), QStringLiteral("12.03.2024"));
        editor->SetParam(param);
        return {w, editor, [editor]() -> std::optional<QDate> {
                    const QString before = editor->text();
                    TAssociativeArray& taken = editor->GetParam();
                    const QDate date = NullableDateEdit::readDate(taken.GetValue(QStringLiteral("VAL")).toString(),
                                                                  editor->displayFormat());
                    // A refused text leaves the parameter's former value.
                    if (!editor->hasDate())
                        return std::nullopt;
                    EXPECT_EQ(editor->text(), before);
                    return date;
                }};
    }
    Box fullExport()
    {
        auto w = std::make_shared<TExportParamsForm>(*dm, nullptr);
        w->rbChangedSince->setChecked(true);
        return {w, w->ExportDateEdit, [w]() -> std::optional<QDate> {
                    w->setResult(QDialog::Rejected);
                    w->btnOkClick();
                    if (w->result() != QDialog::Accepted)
                        return std::nullopt;
                    return w->ExportDate().date();
                }};
    }
    Box accountExpiry()
    {
        dm->FocusedObjID = kWorker1;
        dm->FocusedCaption = QStringLiteral("Сотрудник");
        auto w = std::shared_ptr<TUserAdministrationForm>(TUserAdministrationForm::CreateWithDM(nullptr, *dm));
        return {w, w->edExpDate, [this, w]() -> std::optional<QDate> {
                    f.school.clearCalls();
                    w->btnOkClick();
                    const auto calls = f.school.calls(QStringLiteral("USERADM_ADD"));
                    if (calls.isEmpty())
                        return std::nullopt;
                    return isoDate(calls.at(0).arg(QStringLiteral("EXP_DATE")));
                }};
    }
    Box valueEditor()
    {
        auto record = std::make_shared<TAssociativeArray>();
        record->SetValue(QStringLiteral("PARAM_TYPE"), 4);
        record->SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Дата рождения"));
        record->SetValue(QStringLiteral("VAL"), QStringLiteral("12.03.2014"));
        auto w = std::make_shared<TEditDateTimeFormEdit>();
        w->SetParameter(*record);
        return {w, w->DateEdit, [w, record]() -> std::optional<QDate> {
                    // OK stays on for any typed text, so that it can say
                    // what is wrong with it.
                    w->EventTimerTimer();
                    EXPECT_TRUE(w->btnOk->isEnabled());
                    w->btnOkClick();
                    if (w->result() != TObjectParamEditorForm::mrOk)
                        return std::nullopt;
                    return QDate::fromString(record->GetValue(QStringLiteral("VAL")).toString(),
                                             QStringLiteral("dd.MM.yyyy"));
                }};
    }
};

} // namespace

TEST_F(TypedDates, TypedAndPastedDatesReachWhatEachDateBoxFeeds)
{
    struct Kind
    {
        const char* name;
        std::function<Box()> open;
        QString refusal;
        QString earlyRefusal; // for a date before 01.01.1900; the refusal when empty
    };
    const Kind kinds[] = {
        {"journal, Дата с:", [this] { return journal(true); }, "не является датой для поля \"Дата с:\"",
         "В поле \"Дата с:\" дата раньше 01.01.1900."},
        {"journal, Дата по:", [this] { return journal(false); }, "не является датой для поля \"Дата по:\"",
         "В поле \"Дата по:\" дата раньше 01.01.1900."},
        {"full export, changed since", [this] { return fullExport(); },
         "Укажите дату, начиная с которой надо выгружать данные.", ""},
        {"account, password expiry", [this] { return accountExpiry(); },
         "Дата окончания действия пароля указана неверно.", ""},
        {"value editor of the card, filters and search", [this] { return valueEditor(); },
         "не является датой для поля \"Дата рождения\"", "В поле \"Дата рождения\" дата раньше 01.01.1900."},
        {"filter, the date objects were current on", [this] { return filterDate(); },
         "не является датой для поля \"Дата на которую объекты были актуальными\"",
         "В поле \"Дата на которую объекты были актуальными\" дата раньше 01.01.1900."},
        {"connection log, from", [this] { return logPeriod(true); }, "не является датой для поля \"Период: С\"",
         "В поле \"Период: С\" дата раньше 01.01.1900."},
        {"connection log, to", [this] { return logPeriod(false); }, "не является датой для поля \"По\"",
         "В поле \"По\" дата раньше 01.01.1900."},
        {"report, date parameter", [this] { return reportDate(); }, "Неправильное значение параметра.", ""},
    };
    for (const Kind& kind : kinds) {
        for (const datetest::TypedDate& in : datetest::TypedDates()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + datetest::entryName(in.how) + " " + in.keys.toStdString());
            const Box box = kind.open();
            box.window->show();
            box.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box.window.get()));
            QApplication::processEvents();
            datetest::Enter(*box.edit, in);
            EXPECT_EQ(box.edit->text(), in.shown);
            if (!in.date.isValid()) {
                const bool early = NullableDateEdit::readDate(in.shown, QStringLiteral("dd.MM.yyyy"), {}).isValid();
                prompts.answerMessage(os::ModalResult::OK,
                                      early && !kind.earlyRefusal.isEmpty() ? kind.earlyRefusal : kind.refusal);
            }
            const std::optional<QDate> taken = box.take();
            EXPECT_TRUE(prompts.allAnswered());
            if (in.date.isValid()) {
                ASSERT_TRUE(taken.has_value());
                EXPECT_EQ(*taken, in.date);
            } else {
                EXPECT_FALSE(taken.has_value());
                // The refusal leaves the box focused on what was typed.
                EXPECT_EQ(box.edit->text(), in.shown);
            }
            box.window->hide();
        }
    }
}

// An emptied period bound of the connection log is no bound; a bound being
// typed reads nothing until it is a date.
TEST_F(TypedDates, TheConnectionLogReadsABoundOnlyWhenItIsADateOrNone)
{
    const Box box = logPeriod(true);
    box.window->show();
    box.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.window.get()));
    f.school.clearCalls();
    QTest::mouseClick(box.edit, Qt::LeftButton, {}, QPoint(8, box.edit->height() / 2));
    QTest::keyClicks(box.edit, QStringLiteral("0103"));
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_LOG_LIST")).isEmpty());
    QTest::keyClicks(box.edit, QStringLiteral("2026"));
    auto calls = f.school.calls(QStringLiteral("USERADM_LOG_LIST"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.last().arg(QStringLiteral("DATA_START")).toString(), QStringLiteral("01.03.2026 00:00:00"));
    box.edit->selectAll();
    QTest::keyClick(box.edit, Qt::Key_Delete);
    calls = f.school.calls(QStringLiteral("USERADM_LOG_LIST"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.last().arg(QStringLiteral("DATA_START")).toString(), QString());
}

// A date pasted into a grid's cell and a date typed as a search condition
// are read by the rule of the boxes: each date of the table is taken as the
// boxes take it, and what they refuse is refused here too.
TEST_F(TypedDates, AGridsPasteAndASearchConditionReadEachDateAsTheBoxesDo)
{
    // The paste reads a date as the boxes do whatever the process's locale:
    // a short format of "dd.MM.yy" (German, Ukrainian) neither refuses
    // "01.09.2025" nor makes "01.09.25" a date of 1925.
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QLocale locales[] = {QLocale(QLocale::Russian, QLocale::Russia),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::Ukrainian, QLocale::Ukraine)};

    const TFormatSettings formats;
    liststest::ListsDialogs dialogs;
    dm->CurrentTypeID = 2;
    TSearchDefinition search(dm.get());
    search.SetTypeID(2);
    for (const int type : {77, 8, 10}) {
        const int offered = search.OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), type);
        ASSERT_GE(offered, 0) << type;
        ASSERT_TRUE(search.AddObject(offered));
    }
    int birthDate = -1;
    for (const int i : search.FieldsOf(2))
        if (search.FieldRows().GetItem(i)->GetValue(QStringLiteral("PARAM_ID")).toInt() == 89)
            birthDate = i;
    ASSERT_GE(birthDate, 0);
    search.AddCondition(2, birthDate);
    const TAssociativeArray& condition = *search.ConditionRows().GetItem(0);
    const QString field = SearchParamCaption(condition);

    for (const datetest::TypedDate& in : datetest::TypedDates()) {
        SCOPED_TRACE(in.keys.toStdString());
        const QString expected = in.date.toString(QStringLiteral("dd.MM.yyyy"));
        // A date-and-time pasted into a date, a date into a date-and-time,
        // each into its own kind, in the parameter grid and in the embedded
        // grids.
        for (const QLocale& locale : locales)
            for (const TPasteVariant variant :
                 {TPasteVariant::ParamGrid, TPasteVariant::ObjectGrid}) {
                QLocale::setDefault(locale);
                SCOPED_TRACE(locale.name().toStdString());
                for (const auto& [source, target] :
                     {std::pair{3, 4}, std::pair{4, 3}, std::pair{4, 4}, std::pair{3, 3}}) {
                    TAssociativeArray cell;
                    cell.SetValue(QStringLiteral("PARAM_TYPE"), target);
                    cell.SetValue(QStringLiteral("VAL"), QStringLiteral("12.03.2024"));
                    const bool taken = ApplyPastedValue(
                        cell, QString::number(source) + QStringLiteral("|||") + in.keys, variant,
                        formats);
                    EXPECT_EQ(taken, in.date.isValid()) << source << " into " << target;
                    const QString val = cell.GetValue(QStringLiteral("VAL")).toString();
                    EXPECT_EQ(val.section(u' ', 0, 0),
                              in.date.isValid() ? expected : QStringLiteral("12.03.2024"))
                        << source << " into " << target;
                }
            }
        // The search condition: what its value editor hands back as typed.
        TAssociativeArray& writes = dialogs.EditorWrites(QStringLiteral("TEditDateTimeFormEdit"));
        writes.Clear();
        writes.SetValue(QStringLiteral("VAL"), in.keys);
        dialogs.ScriptResult(QStringLiteral("TEditDateTimeFormEdit"), 1);
        if (in.date.isValid()) {
            ASSERT_EQ(search.EditConditionValue(0), 1);
            EXPECT_EQ(condition.GetValue(QStringLiteral("VAL_D")).toDate(), in.date);
        } else {
            const bool early = NullableDateEdit::readDate(in.shown, QStringLiteral("dd.MM.yyyy"), {}).isValid();
            try {
                search.EditConditionValue(0);
                ADD_FAILURE() << "a text that is no date was taken";
            } catch (const os::Exception& e) {
                EXPECT_EQ(e.message(),
                          early ? QStringLiteral("Дата \"%1\" параметра \"%2\" раньше 01.01.1900. Укажите дату не "
                                                 "раньше 01.01.1900.")
                                      .arg(in.keys.trimmed(), field)
                                : QStringLiteral("Значение \"%1\" параметра \"%2\" не является датой.")
                                      .arg(in.keys.trimmed(), field));
            }
        }
    }
}
