#include "platform/fb/Fb.h"
#include "platform/os/Application.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include <gtest/gtest-spi.h>

#include <gtest/gtest.h>

using namespace fb;

namespace {

const char* const kUserTextSchema = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D DATE, S VARCHAR(3));
INSERT INTO T (ID) VALUES (1);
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
        return e;
    }
    ADD_FAILURE() << "no error from " << sql.toStdString();
    return Error(Error::Kind::Other, {});
}

class UserTextTest : public ::testing::Test
{
protected:
    UserTextTest() : tmp(QString::fromUtf8(kUserTextSchema)), db(tmp.connect()) {}
    testsupport::TempDatabase tmp;
    std::unique_ptr<Database> db;
};

TEST_F(UserTextTest, ProcedureExceptionShowsTheServersTextWithoutTheTrace)
{
    const Error e = errorOf(*db, QStringLiteral("EXECUTE PROCEDURE OBJECT_DEL"));
    ASSERT_TRUE(e.message().contains(QStringLiteral("At procedure"))) << e.what();
    EXPECT_EQ(userText(e), QStringLiteral("Занято"));
    EXPECT_EQ(userText(e, {QStringLiteral("Объект не удалён"), {}}), QStringLiteral("Объект не удалён. Занято"));
    // every error box of the suite reads the same text
    EXPECT_EQ(os::exceptionMessage(e), QStringLiteral("Занято"));
    EXPECT_TRUE(isBareEngineText(e.message()));
    EXPECT_FALSE(isBareEngineText(userText(e)));
}

TEST_F(UserTextTest, ConversionErrorNamesTheValueAndTheField)
{
    const Error e = errorOf(*db, QStringLiteral("UPDATE T SET D = '31.02.x' WHERE ID = 1"));
    const QString text = userText(e, {{}, QStringLiteral("Дата рождения")});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Значение «31.02.x» не подходит для поля «Дата рождения»."))) << text.toStdString();
    EXPECT_FALSE(isBareEngineText(text));
    EXPECT_FALSE(isBareEngineText(os::exceptionMessage(e))) << os::exceptionMessage(e).toStdString();
}

TEST_F(UserTextTest, ConflictSaysWhatWasNotStoredWhoHoldsItAndWhatToDo)
{
    auto other = tmp.connect();
    Transaction holder(*other);
    holder.start();
    holder.execute(QStringLiteral("UPDATE T SET S = 'a' WHERE ID = 1"));
    const Error e = errorOf(*db, QStringLiteral("UPDATE T SET S = 'b' WHERE ID = 1"));
    ASSERT_TRUE(isConflict(e)) << e.what();
    const QString text = userText(e, {QStringLiteral("Значение «Фамилия» не сохранено"), {}});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Значение «Фамилия» не сохранено. Другой пользователь сейчас "
                                               "изменяет эти же данные. Повторите попытку через несколько секунд.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(e.message().trimmed())); // the engine's words only after ours
    EXPECT_TRUE(os::exceptionMessage(e).startsWith(QStringLiteral("Изменения не сохранены.")));
}

TEST_F(UserTextTest, OtherEngineTextComesAfterARussianSentence)
{
    const Error e = errorOf(*db, QStringLiteral("SELEKT 1 FROM T"));
    const QString text = os::exceptionMessage(e);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Сервер базы данных не выполнил операцию."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Dynamic SQL Error")));
    EXPECT_EQ(e.message().left(17), QStringLiteral("Dynamic SQL Error")); // the facts stay for logs
    // texts that are no engine's pass as they are
    EXPECT_EQ(userText(os::Exception(QStringLiteral("Файл не найден"))), QStringLiteral("Файл не найден"));
}

TEST(BareEngineTextTest, TellsATraceFromAMessageThatExplainsIt)
{
    const struct {
        const char* text;
        bool bare;
    } cases[] = {
        {"exception 1\nFX_REFUSED\nЗанято\nAt function 'FX_ENTER' line: 3, col: 5", true},
        {"deadlock\nupdate conflicts with concurrent update\nAt procedure 'VAL_ADD'", true},
        {"conversion error from string \"\"", true},
        {"Dynamic SQL Error\nSQL error code = -104", true},
        {"Ошибка: exception 1", false},
        {"Объект не удалён.\n\nСообщение сервера:\nAt trigger 'T_BD'", false},
        {"Файл не найден", false},
        {"Cannot open file", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBareEngineText(QString::fromUtf8(c.text)), c.bare) << c.text;
}

void showBareTrace()
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    os::showException(std::make_exception_ptr(
        os::Exception(QStringLiteral("exception 1\nFX_REFUSED\nЗанято\nAt procedure 'OBJECT_DEL' line: 3, col: 5"))));
}

// A real Qt box, answered the way the tests answer the real dialogs.
void showBareTraceInARealBox()
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QStringLiteral("Dynamic SQL Error\nSQL error code = -204\nTable unknown"));
    onNextModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->accept(); });
    box.exec();
}

TEST_F(UserTextTest, TheTestsRecorderFailsABoxThatShowsABareTrace)
{
    EXPECT_NONFATAL_FAILURE(showBareTrace(), "engine's trace");
    EXPECT_NONFATAL_FAILURE(showBareTraceInARealBox(), "engine's trace");
    // the engine's own error reaches the box as a user's text
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Занято"));
    os::showException(std::make_exception_ptr(errorOf(*db, QStringLiteral("EXECUTE PROCEDURE OBJECT_DEL"))));
}

} // namespace
