#pragma once

// Makes course data files of any version from a description in code, for test
// fixtures, benchmarks and the demo course. The description is an
// ExtCourseFile; build() writes it in the layout of the chosen version, with
// everything that version lacks left out. Knobs for the layout itself (counts,
// signature, extra header) make the odd and damaged files that readers must
// cope with.
//
//     ExtBuilder b(18);
//     b.addZun(1, "Алгебра", "Числа", "Натуральные числа").theory =
//         ExtBuilder::richText("Числа 1, 2, 3 ...");
//     auto& q = b.addQuestion(10, "A", 1, "Сумма", "Сколько будет 2 + 2?");
//     ExtBuilder::addVariant(q, true, "4");
//     QByteArray bytes = b.build();

#include "ExtFile.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class ExtBuilder
{
public:
    explicit ExtBuilder(int version = ExtMaxVersion) : version(version) {}

    int version;
    ExtCourseFile data;

    // Layout knobs.
    quint8 signatureLength = ExtSignatureLength;
    QByteArray signature = ExtSignature; // the first 16 bytes; data.signaturePad follows
    // Overrides entries of the counts block (0-based: 7 is the extra offset).
    void setCount(int index, qint32 value) { m_counts.at(size_t(index)) = value; }
    // From version 20: whether an extra block is written, its header size and
    // how many filler bytes stand between the last section and the block.
    bool extraBlock = true;
    qint32 extraHeaderSize = ExtExtraHeaderSize;
    int extraGap = 0;

    QByteArray build() const;
    void writeFile(const QString& path) const;

    // Texts of the description are written as Windows-1251.
    static QByteArray text(const QString& text);
    // A small RTF document holding the text; lines break at '\n'.
    static QByteArray richText(const QString& text);
    // The parts of richText for documents with formatting of their own: the
    // text as RTF body (Windows-1251, escaped, lines break at '\n'), and a
    // body wrapped in the document's header and end.
    static QByteArray rtfText(const QString& text);
    static QByteArray richDocument(const QByteArray& body);

    TExtZun& addZun(qint32 id, const QString& course, const QString& topic, const QString& name,
                    const QString& topicOrder = {}, const QString& zunOrder = {});
    TExtHeader& addHeader(qint32 id, const QString& course, const QString& name,
                          const QString& content);
    // Kinds: A multiple choice, B text answer, C composite, F formula,
    // M ordering, S matching.
    TExtQuestion& addQuestion(qint32 id, const QString& kind, qint32 zunId, const QString& name,
                              const QString& content);
    static TAnswerVariant& addVariant(TExtQuestion& question, bool correct, const QString& content,
                                      const QString& relation = {});
    TExtTest& addTest(qint32 id, const QString& course, const QString& name, qint32 kind = 0);
    // Question orders are 1, 2, 3 ... in the order given.
    static TQuestionGroup& addGroup(TExtTest& test, const QString& name, qint32 questionCount,
                                    const QList<qint32>& questionIds);
    static void setQuestions(TExtTest& test, const QList<qint32>& questionIds);
    static void setScale(TExtTest& test, const QString& name,
                         const QList<std::pair<qint32, qint32>>& markPercents);
    TExtTerm& addTerm(const QString& course, const QString& name, const QString& definition,
                      const QStringList& synonyms = {});
    TExtPage& addPage(const QString& course, const QString& typeListName, const QString& name,
                      qint32 pageKey, const QString& content);
    TExtLesson& addLesson(const QString& course, const QString& name, qint32 order);
    static TExtLessonMaterial& addMaterial(TExtLesson& lesson, qint32 kind, const QString& name,
                                           const QString& firstRefName,
                                           const QString& secondRefName = {});
    TTheoryFragment& addFragment(const QString& course, const QString& name, qint32 type,
                                 const QString& content);
    static TTheoryFragmentZun& addFragmentLink(TTheoryFragment& fragment, const QString& zunName,
                                               qint32 order);
    TExtExperiment& addExperiment(const QString& course, qint32 id, const QString& name);
    TExtExperimentFile& addExperimentFile(const QString& course, qint32 experimentId,
                                          const QString& name, const QByteArray& content);

private:
    std::array<std::optional<qint32>, 8> m_counts;
};
