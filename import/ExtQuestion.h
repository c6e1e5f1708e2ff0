#pragma once

// Questions of a course data file with their answer variants.

#include "ExtItem.h"

class TAnswerVariant : public TExtItem
{
public:
    qint32 num = 0;
    qint32 correct = 0;
    QByteArray content;
    QByteArray relation;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

class TExtQuestion : public TExtItem
{
public:
    qint32 id = 0;
    QByteArray name;
    QByteArray kind;  // one letter: A, B, C, F, M or S
    qint32 zunId = 0; // file id of a learning element of the same file
    QByteArray answer;
    QByteArray answerHint;
    qint32 ignoreSpaces = 0;
    qint32 caseSensitive = 0;
    // A level of -2 refers to a question that must already exist.
    qint32 level = 0;
    qint32 year = -1;
    qint32 form = 0;
    QByteArray content;
    QByteArray picture;
    QByteArray hint;
    QByteArray solution;
    qint32 headerId = 0;
    TExtItemList<TAnswerVariant> variants;
    qint32 order = -1;
    QByteArray contentLineName;
    QByteArray knowledgeName;
    QByteArray sound;
    qint32 variantArrange = 0;
    qint32 onlyForControl = 0;
    TStrList synonyms;
    qint32 enoughVarCount = 0;
    qint32 loyalMark = 0;
    qint32 parentId = 0;
    qint32 obligSubQuest = 0;
    qint32 forkParentId = 0;
    qint32 forkAnswerNo = 0;
    qint32 pageKey = 0;

    qint32 dbId = 0; // given by the import, not part of the file

    // The kinds whose answer variants the file carries and the import writes.
    static bool isVariantKind(const QByteArray& kind);
    // Whether a question of this kind carries a variant list in a file of
    // this version: version 10 wrote one for every kind but "B".
    static bool hasVariantList(const QByteArray& kind, int version);
    static bool hasSynonymList(const QByteArray& kind, int version);

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};
