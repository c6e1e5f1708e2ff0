// Dates typed and pasted into the date boxes as a user does it: a click into
// the box that holds a date, then the keys (or Ctrl+V), then the button that
// takes the date. Each box gives what it shows to the one who asked for it:
// the movement journal's procedure, the full export, the stored account, the
// value editor of the filters and the search. A text that is no date is
// refused with a message, never turned into another date.

#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/packetwindows/ExportParamsFormUnit.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/lists/users/UserAdministrationUnit.h"
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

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

    Box journal()
    {
        auto w = std::shared_ptr<TMovement_JournalForm>(TMovement_JournalForm::CreateWithDM(nullptr, dm.get()));
        w->SetObjectID(qlonglong(kSchool));
        return {w, w->deDT_FROM, [this, w]() -> std::optional<QDate> {
                    f.school.clearCalls();
                    w->btnRefresh->click();
                    const auto calls = f.school.calls(QStringLiteral("R_MOVEMENT_JOURNAL_IN"));
                    if (calls.isEmpty())
                        return std::nullopt;
                    return isoDate(calls.at(0).arg(QStringLiteral("DT_FROM")));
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
    struct Input
    {
        QString keys;
        bool pasted;
        QString shown;
        QDate date; // null: no date, refused
    };
    const Input inputs[] = {
        {"01.09.2025", false, "01.09.2025", QDate(2025, 9, 1)},
        {"01092025", false, "01.09.2025", QDate(2025, 9, 1)},
        {"31122027", false, "31.12.2027", QDate(2027, 12, 31)},
        {"1.9.2025", false, "1.9.2025", QDate(2025, 9, 1)},
        {"31122027", true, "31.12.2027", QDate(2027, 12, 31)},
        {" 01.09.2025 ", true, "01.09.2025", QDate(2025, 9, 1)},
        {"2025-09-01", true, "01.09.2025", QDate(2025, 9, 1)},
        {"31.02.2027", false, "31.02.2027", {}},
    };
    struct Kind
    {
        const char* name;
        std::function<Box()> open;
        QString refusal;
    };
    const Kind kinds[] = {
        {"journal, Дата с:", [this] { return journal(); }, "В поле \"Дата с:\" нет даты."},
        {"full export, changed since", [this] { return fullExport(); },
         "Укажите дату, начиная с которой надо выгружать данные."},
        {"account, password expiry", [this] { return accountExpiry(); },
         "Дата окончания действия пароля указана неверно."},
        {"value editor of filters and search", [this] { return valueEditor(); }, "Неправильная дата."},
    };
    for (const Kind& kind : kinds) {
        for (const Input& in : inputs) {
            SCOPED_TRACE(std::string(kind.name) + (in.pasted ? ", pasted " : ", typed ") + in.keys.toStdString());
            const Box box = kind.open();
            box.window->show();
            box.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box.window.get()));
            ASSERT_TRUE(box.edit->hasDate());
            // The click into the box takes its whole date.
            QTest::mouseClick(box.edit, Qt::LeftButton, {}, QPoint(8, box.edit->height() / 2));
            ASSERT_TRUE(box.edit->hasFocus());
            EXPECT_EQ(box.edit->selectedText(), box.edit->text());
            if (in.pasted) {
                QApplication::clipboard()->setText(in.keys);
                QTest::keyClick(box.edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(box.edit, in.keys);
            }
            EXPECT_EQ(box.edit->text(), in.shown);
            if (!in.date.isValid())
                prompts.answerMessage(os::ModalResult::OK, kind.refusal);
            const std::optional<QDate> taken = box.take();
            EXPECT_TRUE(prompts.allAnswered());
            if (in.date.isValid()) {
                ASSERT_TRUE(taken.has_value());
                EXPECT_EQ(*taken, in.date);
            } else {
                EXPECT_FALSE(taken.has_value());
            }
            box.window->hide();
        }
    }
}
