#include "platform/os/Exceptions.h"
#include "platform/os/Prompts.h"
#include "platform/os/VisibleText.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An exhausted memory, a container asked for more than it holds and a
// library's failure are said in words, with what was not done before them;
// the library's own name goes only to the details.
TEST(UserTextsTest, ALibrarysExceptionIsSaidInWordsAndItsNameGoesToTheDetails)
{
    std::vector<std::exception_ptr> errors{std::make_exception_ptr(std::bad_alloc())};
    try {
        std::vector<int> v;
        v.reserve(v.max_size() + 1);
    } catch (...) {
        errors.push_back(std::current_exception());
    }
    try {
        (void)std::string("x").at(5);
    } catch (...) {
        errors.push_back(std::current_exception());
    }
    const char* words[] = {"Файл не загружен. Не хватает памяти.", "Файл не загружен. Не хватает памяти.",
                           "Файл не загружен. Внутренняя ошибка программы."};
    for (size_t i = 0; i < errors.size(); ++i) {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK);
        try {
            std::rethrow_exception(errors[i]);
        } catch (const std::exception& e) {
            os::showExceptionBox(e, QStringLiteral("Файл не загружен"));
            ASSERT_EQ(prompts.shown().size(), 1);
            EXPECT_EQ(prompts.shown()[0].message.text, QString::fromUtf8(words[i]));
            EXPECT_EQ(prompts.shown()[0].message.details, QString::fromUtf8(e.what()));
        }
    }
}

TEST(UserTextsTest, HiddenCharactersAreShownByTheirCodes)
{
    EXPECT_EQ(os::visibleText(QStringLiteral("фото\u202Egpj.exe")), QStringLiteral("фотоU+202Egpj.exe"));
    EXPECT_EQ(os::visibleText(QStringLiteral("a\u200Bb\tc\u2028")), QStringLiteral("aU+200BbU+0009cU+2028"));
    EXPECT_EQ(os::visibleText(QStringLiteral("Иванов «O'Brien» 5А")), QStringLiteral("Иванов «O'Brien» 5А"));
}

} // namespace
