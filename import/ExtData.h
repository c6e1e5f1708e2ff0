#pragma once

// Records of a course data file other than questions and tests: learning
// elements, question headers, terms, pages, lessons, theory fragments and
// experiments. Names are the file's Windows-1251 bytes.

#include "ExtItem.h"

// A link from a theory fragment to a learning element of the same course.
class TTheoryFragmentZun : public TExtItem
{
public:
    QByteArray zunName;
    qint32 order = 0;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// Versions 17 to 19 carry fragments inside a learning element, with their
// order there in place of the course name and without links; from version 20
// they travel in the extra block.
class TTheoryFragment : public TExtItem
{
public:
    QByteArray name;
    QByteArray courseName;
    qint32 zunOrder = 0; // versions 17 to 19 only, never written
    qint32 type = 0;
    QByteArray content;
    QByteArray thumbnail;
    TExtItemList<TTheoryFragmentZun> links;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A learning element with its topic and course.
class TExtZun : public TExtItem
{
public:
    qint32 id = 0;
    QByteArray name;
    QByteArray topicName;
    QByteArray courseName;
    QByteArray topicOrder;
    QByteArray zunOrder;
    QByteArray theory;
    TIntList parents; // file ids
    qint32 isSum = 0;
    // Read so that the fields after them stay in place; never written.
    TExtItemList<TTheoryFragment> fragments;

    qint32 dbId = 0; // given by the import, not part of the file

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A named piece of content that questions refer to.
class TExtHeader : public TExtItem
{
public:
    qint32 id = 0;
    QByteArray name;
    QByteArray courseName;
    QByteArray content;

    qint32 dbId = 0;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A glossary term.
class TExtTerm : public TExtItem
{
public:
    QByteArray name;
    QByteArray courseName;
    QByteArray definition;
    TStrList synonyms;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A support-scheme page.
class TExtPage : public TExtItem
{
public:
    QByteArray courseName;
    QByteArray name;
    QByteArray typeListName;
    qint32 order = 0;
    qint32 contentType = 0;
    qint32 pageKey = 0; // what questions' support-scheme keys refer to
    QByteArray content;

    qint32 dbId = 0;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// One material of a lesson, found by name when the lesson is imported.
class TExtLessonMaterial : public TExtItem
{
public:
    enum Kind
    {
        KindZun = 0,
        KindPage = 1,
        KindTheoryFragment = 2,
        KindTerm = 3
    };

    qint32 kind = KindZun;
    qint32 order = 0;
    QByteArray name;
    // The learning element's, page type's list or term's name.
    QByteArray firstRefName;
    // The page's or theory fragment's name.
    QByteArray secondRefName;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

class TExtLesson : public TExtItem
{
public:
    QByteArray courseName;
    QByteArray name;
    qint32 order = 0;
    TExtItemList<TExtLessonMaterial> materials;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A virtual experiment.
class TExtExperiment : public TExtItem
{
public:
    QByteArray courseName;
    qint32 id = 0;
    qint32 type = 0;
    QByteArray instruction;
    QByteArray safetyAid;
    QByteArray content;
    qint32 enabled = 0;
    qint32 order = 0;
    QByteArray name;
    qint32 training = 0;

    qint32 dbId = 0;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A file of an experiment, or of the course itself when experimentId is 0.
class TExtExperimentFile : public TExtItem
{
public:
    QByteArray courseName;
    qint32 experimentId = 0;
    QByteArray name;
    QByteArray content;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};
