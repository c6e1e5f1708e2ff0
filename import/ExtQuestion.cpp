/*
 * Reads and writes question records and their answer variants field by field, so the order of the
 * calls is the file format itself. Load follows the layout of the record's Version and leaves
 * fields an older file lacks at their defaults. Save writes the newest layout whatever Version
 * says. The kind is read early because, together with the version, it decides whether a variant
 * list and a synonym list follow.
 */
#include "ExtQuestion.h"

void TAnswerVariant::Save(ExtWriter& stream) const
{
    WriteInt(stream, num);
    WriteInt(stream, correct);
    WriteBlob(stream, content);
    WriteBlob(stream, relation);
}

void TAnswerVariant::Load(ExtReader& stream)
{
    num = ReadInt(stream);
    correct = ReadInt(stream);
    ReadBlob(stream, content);
    // In a version 4 file the next variant starts here already, so reading a relation would eat
    // into its bytes.
    if (Version >= 5)
        ReadBlob(stream, relation);
}

bool TExtQuestion::isVariantKind(const QByteArray& kind)
{
    return kind == "A" || kind == "M" || kind == "S";
}

bool TExtQuestion::hasVariantList(const QByteArray& kind, int version)
{
    // A version 10 file has a list even for kind "C", and Load must consume it to reach the fields
    // behind it. In versions 9 and 11 a "C" question goes straight on to its order.
    return isVariantKind(kind) || (version == 10 && kind != "B");
}

bool TExtQuestion::hasSynonymList(const QByteArray& kind, int version)
{
    return version >= 12 && kind == "B";
}

void TExtQuestion::Save(ExtWriter& stream) const
{
    WriteInt(stream, id);
    WriteStr(stream, name);
    WriteStr(stream, kind);
    WriteInt(stream, zunId);
    WriteStr(stream, answer);
    WriteStr(stream, answerHint);
    WriteInt(stream, ignoreSpaces);
    WriteInt(stream, caseSensitive);
    WriteInt(stream, level);
    WriteInt(stream, year);
    WriteInt(stream, form);
    WriteBlob(stream, content);
    WriteBlob(stream, picture);
    WriteBlob(stream, hint);
    WriteBlob(stream, solution);
    WriteInt(stream, headerId);
    // Variants of other kinds (version 10 wrote them) are never imported.
    if (isVariantKind(kind))
        variants.SaveItems(stream);
    WriteInt(stream, order);
    WriteStr(stream, contentLineName);
    WriteStr(stream, knowledgeName);
    WriteBlob(stream, sound);
    WriteInt(stream, variantArrange);
    WriteInt(stream, onlyForControl);
    // Asks for the newest version, not the record's own: a "B" question read from a version 11
    // file still needs its list here, if only an empty one.
    if (hasSynonymList(kind, ExtMaxVersion))
        WriteStrList(stream, synonyms);
    WriteInt(stream, enoughVarCount);
    WriteInt(stream, loyalMark);
    WriteInt(stream, parentId);
    WriteInt(stream, obligSubQuest);
    WriteInt(stream, forkParentId);
    WriteInt(stream, forkAnswerNo);
    WriteInt(stream, pageKey);
}

void TExtQuestion::Load(ExtReader& stream)
{
    id = ReadInt(stream);
    name = ReadStr(stream);
    kind = ReadStr(stream);
    zunId = ReadInt(stream);
    answer = ReadStr(stream);
    answerHint = ReadStr(stream);
    ignoreSpaces = ReadInt(stream);
    caseSensitive = ReadInt(stream);
    level = ReadInt(stream);
    year = ReadInt(stream);
    form = ReadInt(stream);
    ReadBlob(stream, content);
    if (Version >= 4)
        ReadBlob(stream, picture);
    if (Version >= 5) {
        ReadBlob(stream, hint);
        ReadBlob(stream, solution);
    }
    headerId = ReadInt(stream);
    // The variants take the question's version, which tells them whether a relation follows the
    // content.
    if (hasVariantList(kind, Version))
        variants.LoadItems(stream, Version);
    if (Version >= 7)
        order = ReadInt(stream);
    if (Version >= 11) {
        contentLineName = ReadStr(stream);
        knowledgeName = ReadStr(stream);
        ReadBlob(stream, sound);
        variantArrange = ReadInt(stream);
        onlyForControl = ReadInt(stream);
    }
    if (hasSynonymList(kind, Version))
        ReadStrList(stream, synonyms);
    if (Version >= 15) {
        enoughVarCount = ReadInt(stream);
        loyalMark = ReadInt(stream);
        parentId = ReadInt(stream);
        obligSubQuest = ReadInt(stream);
        forkParentId = ReadInt(stream);
        forkAnswerNo = ReadInt(stream);
    }
    if (Version >= 23)
        pageKey = ReadInt(stream);
}
