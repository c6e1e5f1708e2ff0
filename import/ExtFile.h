#pragma once

// A whole course data file in memory: every record of every section. The
// import reads section by section through ReadExtLayout and the record kinds;
// this model serves tools, tests and the demo data, and writes a file back in
// the newest layout.

#include "ExtData.h"
#include "ExtQuestion.h"
#include "ExtTest.h"

#include <QString>

class ExtCourseFile
{
public:
    int version = ExtMaxVersion;
    QByteArray signaturePad = QByteArray(4, '\0');
    // Whether the file has an extra block; saving writes one whenever the
    // model holds extra records, too.
    bool extraBlock = true;

    TExtItemList<TExtZun> zuns;
    TExtItemList<TExtHeader> headers;
    TExtItemList<TExtQuestion> questions;
    TExtItemList<TExtTest> tests;
    TExtItemList<TExtTerm> terms;
    TExtItemList<TExtPage> pages;
    TExtItemList<TExtLesson> lessons;
    TExtItemList<TTheoryFragment> fragments;
    TExtItemList<TExtExperiment> experiments;
    TExtItemList<TExtExperimentFile> experimentFiles;

    // Throw EReadError (or its EExtFormatError and EExtVersionError) for a
    // file that cannot be read.
    static ExtCourseFile load(const QByteArray& bytes);
    // Reads through a window, so only the records take memory.
    static ExtCourseFile loadFile(const QString& path);
    static ExtCourseFile read(ExtReader& stream);

    // The file in the layout of version 23. Headers need learning elements:
    // a file without them has no header section, so saving refuses that.
    QByteArray save() const;
};
