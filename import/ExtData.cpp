/*
 * Moves records between memory and the byte stream, one field after another, with nothing in
 * between to name or mark them. Save has a single layout, the newest, while Load goes by Version
 * and takes only the fields that version holds. Both must handle the shared fields in the same
 * order, because a field missed or swapped shifts everything read after it. Nested lists go
 * through SaveItems and LoadItems, and loading hands Version on so that inner records follow the
 * same layout.
 */
#include "ExtData.h"

// A two-byte name with its order takes 10 bytes: 4 for the length, 2 for the text and 4 for the
// order.
void TTheoryFragmentZun::Save(ExtWriter& stream) const
{
    WriteStr(stream, zunName);
    WriteInt(stream, order);
}

void TTheoryFragmentZun::Load(ExtReader& stream)
{
    zunName = ReadStr(stream);
    order = ReadInt(stream);
}

void TTheoryFragment::Save(ExtWriter& stream) const
{
    WriteStr(stream, name);
    WriteStr(stream, courseName);
    WriteInt(stream, type);
    WriteBlob(stream, content);
    WriteBlob(stream, thumbnail);
    links.SaveItems(stream);
}

void TTheoryFragment::Load(ExtReader& stream)
{
    name = ReadStr(stream);
    // The second field changes its kind here: a string with a length in front from version 20, a
    // bare int before. Reading one as the other would misplace every later field. In a new record
    // the member not read keeps its default.
    if (Version >= 20)
        courseName = ReadStr(stream);
    else
        zunOrder = ReadInt(stream);
    type = ReadInt(stream);
    ReadBlob(stream, content);
    ReadBlob(stream, thumbnail);
    // A version 18 fragment ends with its thumbnail, so reading links there would eat into the
    // bytes that follow it.
    if (Version >= 20)
        links.LoadItems(stream, Version);
}

void TExtZun::Save(ExtWriter& stream) const
{
    WriteInt(stream, id);
    WriteStr(stream, name);
    WriteStr(stream, topicName);
    WriteStr(stream, courseName);
    WriteStr(stream, topicOrder);
    WriteStr(stream, zunOrder);
    WriteBlob(stream, theory);
    WriteIntList(stream, parents);
    WriteInt(stream, isSum);
}

void TExtZun::Load(ExtReader& stream)
{
    id = ReadInt(stream);
    name = ReadStr(stream);
    topicName = ReadStr(stream);
    courseName = ReadStr(stream);
    topicOrder = ReadStr(stream);
    zunOrder = ReadStr(stream);
    // The tests stand in file order. A version 5 record ends after zunOrder, version 7 adds theory
    // and parents, and version 18 has isSum and fragments as well.
    if (Version >= 6) {
        ReadBlob(stream, theory);
        ReadIntList(stream, parents);
    }
    if (Version >= 8)
        isSum = ReadInt(stream);
    // The upper bound matters as much as the lower: from version 20 the record ends with isSum,
    // and a list read here would swallow the start of the next record.
    if (Version >= 17 && Version <= 19)
        fragments.LoadItems(stream, Version);
}

void TExtHeader::Save(ExtWriter& stream) const
{
    WriteInt(stream, id);
    WriteStr(stream, name);
    WriteStr(stream, courseName);
    WriteBlob(stream, content);
}

void TExtHeader::Load(ExtReader& stream)
{
    id = ReadInt(stream);
    name = ReadStr(stream);
    courseName = ReadStr(stream);
    ReadBlob(stream, content);
}

void TExtTerm::Save(ExtWriter& stream) const
{
    WriteStr(stream, name);
    WriteStr(stream, courseName);
    WriteBlob(stream, definition);
    WriteStrList(stream, synonyms);
}

void TExtTerm::Load(ExtReader& stream)
{
    name = ReadStr(stream);
    courseName = ReadStr(stream);
    ReadBlob(stream, definition);
    ReadStrList(stream, synonyms);
}

void TExtPage::Save(ExtWriter& stream) const
{
    WriteStr(stream, courseName);
    WriteStr(stream, name);
    WriteStr(stream, typeListName);
    WriteInt(stream, order);
    WriteInt(stream, contentType);
    WriteInt(stream, pageKey);
    WriteBlob(stream, content);
}

void TExtPage::Load(ExtReader& stream)
{
    courseName = ReadStr(stream);
    name = ReadStr(stream);
    typeListName = ReadStr(stream);
    order = ReadInt(stream);
    // Older pages go straight from order to content, so both keys stay 0 in a new record.
    if (Version >= 23) {
        contentType = ReadInt(stream);
        pageKey = ReadInt(stream);
    }
    ReadBlob(stream, content);
}

void TExtLessonMaterial::Save(ExtWriter& stream) const
{
    WriteInt(stream, kind);
    WriteInt(stream, order);
    WriteStr(stream, name);
    WriteStr(stream, firstRefName);
    WriteStr(stream, secondRefName);
}

void TExtLessonMaterial::Load(ExtReader& stream)
{
    kind = ReadInt(stream);
    order = ReadInt(stream);
    name = ReadStr(stream);
    firstRefName = ReadStr(stream);
    secondRefName = ReadStr(stream);
}

void TExtLesson::Save(ExtWriter& stream) const
{
    WriteStr(stream, courseName);
    WriteStr(stream, name);
    WriteInt(stream, order);
    materials.SaveItems(stream);
}

void TExtLesson::Load(ExtReader& stream)
{
    courseName = ReadStr(stream);
    name = ReadStr(stream);
    order = ReadInt(stream);
    materials.LoadItems(stream, Version);
}

// The name stands near the end, after order, and the flags enabled and training take a full int
// each.
void TExtExperiment::Save(ExtWriter& stream) const
{
    WriteStr(stream, courseName);
    WriteInt(stream, id);
    WriteInt(stream, type);
    WriteBlob(stream, instruction);
    WriteBlob(stream, safetyAid);
    WriteBlob(stream, content);
    WriteInt(stream, enabled);
    WriteInt(stream, order);
    WriteStr(stream, name);
    WriteInt(stream, training);
}

void TExtExperiment::Load(ExtReader& stream)
{
    courseName = ReadStr(stream);
    id = ReadInt(stream);
    type = ReadInt(stream);
    ReadBlob(stream, instruction);
    ReadBlob(stream, safetyAid);
    ReadBlob(stream, content);
    enabled = ReadInt(stream);
    order = ReadInt(stream);
    name = ReadStr(stream);
    training = ReadInt(stream);
}

void TExtExperimentFile::Save(ExtWriter& stream) const
{
    WriteStr(stream, courseName);
    WriteInt(stream, experimentId);
    WriteStr(stream, name);
    WriteBlob(stream, content);
}

// The content is held whole in memory, so a record costs at least the size of the file it carries.
void TExtExperimentFile::Load(ExtReader& stream)
{
    courseName = ReadStr(stream);
    experimentId = ReadInt(stream);
    name = ReadStr(stream);
    ReadBlob(stream, content);
}
