/*
 * Checks the wording a user reads when the database refuses something, mostly against errors
 * raised by a real engine. The fixture makes a database whose schema can provoke the refusals;
 * errorOf runs one statement and hands back what was thrown, and the tests compare the user's
 * sentence with the engine's words kept for the details. Some tests show boxes with raw engine
 * text on purpose and expect the suite's guard to record a failure. The disk-full test needs no
 * database and builds its errors by hand over a fake drive.
 */
#include "platform/fb/Fb.h"
#include "platform/fb/UserText.h"
#include "platform/os/Application.h"
#include "platform/os/Convert.h"
#include "platform/os/DriveInfo.h"
#include "testsupport/FakeDrive.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>

#include <gtest/gtest.h>

using namespace fb;

namespace {

// The row of C refers to the one row of T, so deleting that T row is refused. FX_REFUSED is
// declared with one text and raised with another, which lets a test tell that the run-time text is
// shown. OBJECT_DEL only calls FX_ENTER, so its error comes with a call trace. SET TERM keeps the
// semicolons inside the bodies from ending the CREATE statements.
const char* const kUserTextSchema = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D DATE, S VARCHAR(3), N INTEGER,
  CONSTRAINT CHK_T_N CHECK (N IS NULL OR N >= 0));
INSERT INTO T (ID) VALUES (1);
CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL,
  T_ID INTEGER CONSTRAINT FK_C_T REFERENCES T (ID));
INSERT INTO C (ID, NAME, T_ID) VALUES (1, 'c', 1);
CREATE EXCEPTION FX_REFUSED 'Отказано';
SET TERM ^ ;
CREATE PROCEDURE FX_ENTER AS
BEGIN
  EXCEPTION FX_REFUSED 'Занято';
END^
CREATE PROCEDURE OBJECT_DEL AS
BEGIN
  EXECUTE PROCEDURE FX_ENTER;
END^
SET TERM ; ^
)";

// The error a statement raises, run in a transaction of its own.
Error errorOf(Database& db, const QString& sql, const QVariant& param = {})
{
    Transaction tr(db, TransactionOptions::readCommitted(1));
    tr.start();
    try {
        Query q(tr, sql);
        if (param.isValid())
            q.setParam(0, Value::fromVariant(param));
        q.execute();
    } catch (const Error& e) {
        // Returned by value, so the error outlives the query and the transaction, which are gone
        // once the function returns. Exceptions of other types pass through to the test.
        return e;
    }
    // ADD_FAILURE and not FAIL, because FAIL returns without a value and does not compile in a
    // function that returns an Error. The test goes on with an error whose message is empty, and
    // is reported as failed in any case.
    ADD_FAILURE() << "no error from " << sql.toStdString();
    return Error(Error::Kind::Other, {});
}

class UserTextTest : public ::testing::Test
{
protected:
    UserTextTest() : tmp(QString::fromUtf8(kUserTextSchema)), db(tmp.connect()) {}
    // Declared before db because members are made in this order and db's initializer calls
    // tmp.connect(). They are destroyed in reverse, so the connection is released before its
    // database.
    testsupport::TempDatabase tmp;
    std::unique_ptr<Database> db;
};

TEST_F(UserTextTest, ProcedureExceptionShowsTheServersTextWithoutTheTrace)
{
    const Error e = errorOf(*db, QStringLiteral("EXECUTE PROCEDURE OBJECT_DEL"));
    // Proves first that the server did send a trace; without one the checks below would pass with
    // nothing to remove.
    ASSERT_TRUE(e.message().contains(QStringLiteral("At procedure"))) << e.what();
    EXPECT_EQ(userText(e), QStringLiteral("Занято"));
    // The first member of the context is the sentence put in front, the second the field's name.
    // The sentence is given without a full stop, and userText joins it to the reason with one.
    EXPECT_EQ(userText(e, {QStringLiteral("Объект не удалён"), {}}), QStringLiteral("Объект не удалён. Занято"));
    // every error box of the suite reads the same text
    EXPECT_EQ(os::exceptionMessage(e), QStringLiteral("Занято"));
    EXPECT_TRUE(isBareEngineText(e.message()));
    EXPECT_FALSE(isBareEngineText(userText(e)));
}

TEST_F(UserTextTest, ConversionErrorNamesTheValueAndTheField)
{
    // userText gets only the error and the field's caption, so the value it quotes has to come out
    // of the error.
    const Error e = errorOf(*db, QStringLiteral("UPDATE T SET D = '31.02.x' WHERE ID = 1"));
    const QString text = userText(e, {{}, QStringLiteral("Дата рождения")});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Значение «31.02.x» не подходит для поля «Дата рождения»."))) << text.toStdString();
    EXPECT_FALSE(isBareEngineText(text));
    EXPECT_FALSE(isBareEngineText(os::exceptionMessage(e))) << os::exceptionMessage(e).toStdString();
}

TEST_F(UserTextTest, ConflictSaysWhatWasNotStoredWhoHoldsItAndWhatToDo)
{
    auto other = tmp.connect();
    // The holder's update stays uncommitted until the test ends, so the second connection meets a
    // row version it may not replace. Both statements touch the row with ID 1; the different
    // values of S do not matter.
    Transaction holder(*other);
    holder.start();
    holder.execute(QStringLiteral("UPDATE T SET S = 'a' WHERE ID = 1"));
    const Error e = errorOf(*db, QStringLiteral("UPDATE T SET S = 'b' WHERE ID = 1"));
    ASSERT_TRUE(isConflict(e)) << e.what();
    const QString text = userText(e, {QStringLiteral("Значение «Фамилия» не сохранено"), {}});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Значение «Фамилия» не сохранено. Другой пользователь сейчас "
                                               "изменяет эти же данные. Повторите попытку через несколько секунд.")))
        << text.toStdString();
    // the engine's words go to the details only
    EXPECT_FALSE(holdsEngineText(text)) << text.toStdString();
    EXPECT_EQ(engineText(e), e.message().trimmed());
    EXPECT_EQ(os::exceptionDetails(e), e.message().trimmed());
    EXPECT_TRUE(os::exceptionMessage(e).startsWith(QStringLiteral("Изменения не сохранены.")));
}

TEST_F(UserTextTest, OtherEngineTextGoesToTheDetailsOnly)
{
    const Error e = errorOf(*db, QStringLiteral("SELEKT 1 FROM T"));
    EXPECT_EQ(os::exceptionMessage(e), QStringLiteral("Сервер базы данных не выполнил операцию."));
    EXPECT_TRUE(os::exceptionDetails(e).startsWith(QStringLiteral("Dynamic SQL Error")));
    EXPECT_EQ(e.message().left(17), QStringLiteral("Dynamic SQL Error")); // the facts stay for logs
    // texts that are no engine's pass as they are, with no details
    const os::Exception own(QStringLiteral("Файл не найден"));
    EXPECT_EQ(userText(own), QStringLiteral("Файл не найден"));
    EXPECT_EQ(engineText(own), QString());
}

// Each refusal the engine makes of a value is said in words with the field
// or the rule named; the engine's own lines stay in the details.
TEST_F(UserTextTest, RefusalsNameTheFieldOrTheRuleInWords)
{
    // An empty field stands for a caller that knows no caption: the sentence then falls back on
    // the column and table of the error, as the first two rows show with the same statement.
    // 'abcdef' has 6 characters for a VARCHAR(3), hence the limit of 3 in its text; ID - ID is 0,
    // hence the division by zero.
    const struct {
        const char* sql;
        const char* field;
        const char* words;
    } cases[] = {
        {"INSERT INTO C (ID, NAME) VALUES (2, NULL)", "", "Не заполнено обязательное поле «NAME» (таблица C)."},
        {"INSERT INTO C (ID, NAME) VALUES (2, NULL)", "Название", "Не заполнено обязательное поле «Название»"},
        {"UPDATE T SET N = -1 WHERE ID = 1", "", "Значения не соответствуют правилу «CHK_T_N» базы данных для таблицы T."},
        {"INSERT INTO C (ID, NAME, T_ID) VALUES (2, 'x', 99)", "", "Запись ссылается на запись, которой нет в базе данных (связь «FK_C_T» таблицы C)"},
        {"DELETE FROM T WHERE ID = 1", "", "На запись ссылаются другие записи (связь «FK_C_T» таблицы C)"},
        {"UPDATE T SET S = 'abcdef' WHERE ID = 1", "Класс", "Текст слишком длинный для поля «Класс». Поле вмещает не больше 3 знаков"},
        {"UPDATE T SET N = 1 / (ID - ID) WHERE ID = 1", "", "деление на ноль"},
    };
    // A refused statement changes nothing, so the cases can share one database and three of them
    // can use the same new ID 2.
    for (const auto& c : cases) {
        const Error e = errorOf(*db, QString::fromUtf8(c.sql));
        const QString text = userText(e, {{}, QString::fromUtf8(c.field)});
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << c.sql << "\n" << text.toStdString();
        EXPECT_FALSE(holdsEngineText(text)) << c.sql << "\n" << text.toStdString();
        EXPECT_FALSE(engineText(e).isEmpty()) << c.sql;
    }
}

TEST(BareEngineTextTest, FindsTheEnginesTextWhereverItStands)
{
    // In these cases a bare text is engine text too, but not the other way round: words in front
    // clear the first flag and leave the second. The language does not decide it: "Неизвестная
    // ошибка: -913." counts as bare, while "Cannot open file" counts as neither.
    const struct {
        const char* text;
        bool bare;    // a trace with no sentence before it
        bool engine;  // any engine text at all
    } cases[] = {
        {"exception 1\nFX_REFUSED\nЗанято\nAt function 'FX_ENTER' line: 3, col: 5", true, true},
        {"deadlock\nupdate conflicts with concurrent update\nAt procedure 'VAL_ADD'", true, true},
        {"conversion error from string \"\"", true, true},
        {"Dynamic SQL Error\nSQL error code = -104", true, true},
        {"Ошибка: exception 1", false, true},
        {"Объект не удалён.\n\nСообщение сервера:\nAt trigger 'T_BD'", false, true},
        {"Пользователь не создан. arithmetic exception, numeric overflow, or string truncation", false, true},
        {"Запись не сохранена: validation error for column \"C\".\"NAME\", value \"*** null ***\"", false, true},
        {"Не сохранено. Integer divide by zero.", false, true},
        {"Неизвестная ошибка: -913.", true, true},
        {"Файл не найден", false, false},
        {"Cannot open file", false, false},
        {"Не заполнено обязательное поле «Фамилия».", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBareEngineText(QString::fromUtf8(c.text)), c.bare) << c.text;
        EXPECT_EQ(holdsEngineText(QString::fromUtf8(c.text)), c.engine) << c.text;
    }
}

void showBareTrace()
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    os::showException(std::make_exception_ptr(
        os::Exception(QStringLiteral("exception 1\nFX_REFUSED\nЗанято\nAt procedure 'OBJECT_DEL' line: 3, col: 5"))));
}

// Three Cyrillic letters before a trace are no user's text.
void showTraceAfterOshibka()
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    os::showError(QStringLiteral("Ошибка: exception 1\nFX_REFUSED\nЗанято\nAt procedure 'OBJECT_DEL' line: 3, col: 5"));
}

// A real Qt box, answered the way the tests answer the real dialogs.
void showBareTraceInARealBox()
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QStringLiteral("Dynamic SQL Error\nSQL error code = -204\nTable unknown"));
    // Has to be set before exec(), which blocks until the box is closed; the handler closes it
    // from inside that loop.
    onNextModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->accept(); });
    box.exec();
}

// A box shown without a modal loop of its own.
void showTraceInABoxThatIsNotModal()
{
    // On the heap with WA_DeleteOnClose, since nothing else owns it: close() has Qt delete it
    // later. No exec() runs here, so a guard that watched modal loops alone would miss this box.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ошибка"),
                                QStringLiteral("Данные не сохранены.\n\nСообщение сервера:\nlock time-out on wait transaction"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->close();
}

TEST_F(UserTextTest, TheTestsGuardFailsABoxThatShowsTheEnginesText)
{
    // EXPECT_NONFATAL_FAILURE holds only if the call records exactly one nonfatal failure and its
    // message contains the given words. No failure, a second one or a fatal one fails this test.
    EXPECT_NONFATAL_FAILURE(showBareTrace(), "engine's text");
    EXPECT_NONFATAL_FAILURE(showTraceAfterOshibka(), "engine's text");
    EXPECT_NONFATAL_FAILURE(showBareTraceInARealBox(), "engine's text");
    EXPECT_NONFATAL_FAILURE(showTraceInABoxThatIsNotModal(), "engine's text");
    // the engine's own error reaches the box as a user's text, its own
    // words in the details
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Занято"));
    os::showException(std::make_exception_ptr(errorOf(*db, QStringLiteral("EXECUTE PROCEDURE OBJECT_DEL"))));
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.shown()[0].message.details.contains(QStringLiteral("At procedure")));
}

// The real box keeps the engine's words under «Подробности».
TEST_F(UserTextTest, TheRealBoxFoldsTheEnginesTextUnderDetails)
{
    const Error e = errorOf(*db, QStringLiteral("INSERT INTO C (ID, NAME) VALUES (2, NULL)"));
    QString shown, details, button;
    // The box's texts are copied out while it is open and compared after the call. accept() ends
    // the box's loop and lets showExceptionBox return.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        shown = box->text();
        details = box->detailedText();
        // Qt gives the button that unfolds the detailed text the ActionRole, so it is found by
        // role; its caption is what the test checks.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                button = b->text();
        box->accept();
    });
    os::showExceptionBox(e, QStringLiteral("Класс не сохранён"));
    EXPECT_EQ(shown, QStringLiteral("Класс не сохранён. Не заполнено обязательное поле «NAME» (таблица C). "
                                    "Заполните его и повторите."));
    EXPECT_TRUE(details.contains(QStringLiteral("validation error"))) << details.toStdString();
    EXPECT_EQ(button, QStringLiteral("Подробности…"));
}

} // namespace

// A disk with no room left is said so, with the file not written and the
// room left on its disk, whether the engine says it or the system does; the
// engine's lines stay in the details.
TEST(DiskFullTextTest, AFullDiskIsSaidWithTheRoomLeft)
{
    QTemporaryDir dir;
    testsupport::FakeDrive drive;
    drive.mount(dir.path(), 4096, false);
    const QString file = dir.filePath(QStringLiteral("Школа.fbk"));
    // The expected room is built with os::sizeText, so the test fixes that the room is told and
    // not how a size is written. The drive has to be mounted before this line.
    const QString room = os::sizeText(os::driveInfo().freeBytes(dir.path()));
    const Error engine =
        Error(Error::Kind::Other, QStringLiteral("I/O error during \"write\" operation for file \"%1\"\n"
                                                 "-Error while trying to write to file\n"
                                                 "-No space left on device")
                                      .arg(file));
    // Here the message says nothing of the disk and only the details do. No file is named, so the
    // sentence leaves out both the file and the room.
    const Error service = Error(Error::Kind::Other, QStringLiteral("Сервер базы данных не выполнил операцию."))
                              .withDetails(QStringLiteral("gbak: ERROR:free disk space exhausted"));
    EXPECT_TRUE(isDiskFull(engine));
    EXPECT_TRUE(isDiskFull(service));
    EXPECT_EQ(userText(engine), QStringLiteral("На диске закончилось место: файл «%1» не записан, на диске свободно "
                                               "%2. Освободите место на диске или выберите другую папку и повторите.")
                                    .arg(file, room));
    EXPECT_EQ(os::exceptionDetails(engine), engine.message());
    EXPECT_EQ(userText(service), QStringLiteral("На диске закончилось место. Освободите место на диске или выберите "
                                                "другую папку и повторите."));
    // The caller that knows the file says the room itself.
    EXPECT_EQ(diskFullText(file), userText(engine));
    // An I/O error alone is no full disk: without words about missing space it must stay an
    // ordinary error.
    EXPECT_FALSE(isDiskFull(Error(Error::Kind::Other, QStringLiteral("I/O error during \"open\" operation"))));
}
