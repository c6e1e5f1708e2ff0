// libFuzzer target for the formula strings and the scoring. The input is a
// byte of switches, then the correct answer and the pupil's answer (CP1251),
// separated by a zero byte. Both texts go through the formula reader in
// every mode, the writer and the flattening, and the comma-list reader; then
// a question of the chosen kind scores the pupil's answer against the
// correct one. The only failure allowed is the formula's own error.

#include "platform/os/Cp1251.h"
#include "platform/os/Prompts.h"
#include "testing/client/attempt/CommaList.h"
#include "testing/client/formula/Fragments.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/attempt/Scoring.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The unknown-kind box goes nowhere.
class SilentPrompts : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest&) override { return os::ModalResult::OK; }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }
};

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().toHex(' ').constData());
    std::abort();
}

void readFormula(const QString& text)
{
    for (bool split : {false, true}) {
        for (bool inPlace : {false, true}) {
            std::unique_ptr<TFragmentList> list;
            try {
                list = ParseFormulaString(text, split, inPlace);
            } catch (const EFormulaError&) {
                continue;
            }
            const QString written = FragmentsToString(*list);
            if (!split && !inPlace) {
                // What the editor writes reads back into the same fragments.
                std::unique_ptr<TFragmentList> again;
                try {
                    again = ParseFormulaString(written, false, false);
                } catch (const EFormulaError&) {
                    fail("a written formula does not read", text);
                }
                // Adjacent texts of one kind merge when read back (an empty
                // math object between them leaves nothing to keep them
                // apart), so the fragments may differ once; what is written
                // from them may not.
                if (FragmentsToString(*again) != written)
                    fail("a written formula reads back differently", text);
            }
            try {
                const std::unique_ptr<TFragmentList> flat = ExpandFragments(*list, true);
                FragmentsToString(*flat);
            } catch (const EFormulaError&) {
            }
        }
    }
    NormalizeAnswerText(text, true, false, false);
    NormalizeAnswerText(text, false, true, true);
}

std::unique_ptr<TQuest> question(QChar kind, const QString& correct, unsigned char switches, int level)
{
    auto q = std::make_unique<TQuest>();
    q->Kind = QString(kind);
    q->CorrectAnswer = correct;
    q->Level = level;
    q->IgnoreSpaces = switches & 0x08;
    q->CaseSensitive = switches & 0x10;
    q->LoyalMark = switches & 0x20;
    q->EnoughVarCount = (switches >> 6) - 1;
    q->Synonyms << correct.left(3);
    return q;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SilentPrompts prompts;
    os::setPrompts(&prompts);
    if (size < 1)
        return 0;
    const unsigned char switches = data[0];
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype zero = rest.indexOf('\0');
    const QString correct = os::fromCp1251(zero < 0 ? rest : rest.left(zero));
    const QString answer = zero < 0 ? QString() : os::fromCp1251(rest.mid(zero + 1));

    readFormula(correct);
    readFormula(answer);
    ReadCommaList(correct);
    ReadCommaList(answer);

    static const char kinds[] = "ABCFMSZ";
    const QChar kind = QLatin1Char(kinds[switches % 7]);
    const int level = switches % 5;
    auto q = question(kind, correct, switches, level);
    if (kind == u'C') {
        for (QChar sub : {QLatin1Char('A'), QLatin1Char('F'), QLatin1Char('S')}) {
            auto s = question(sub, correct, switches, level + 1);
            s->UserAnswer = answer;
            s->ForkParentID = switches & 1;
            q->SubQuestions.Add(std::move(s));
        }
    }
    try {
        ScoreAnswer(*q, answer);
    } catch (const EFormulaError&) {
        return 0;
    }
    if (!(q->Points >= 0) || q->Points > q->Level + 1e-9)
        fail("points outside 0 to the level", answer);
    return 0;
}
