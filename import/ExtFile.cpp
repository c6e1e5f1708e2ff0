/*
 * Turns a whole course data file into lists of records and back. The three ways of loading meet in
 * read(), which takes the layout first and then the sections in file order, with the layout's
 * counts saying how many records each one has. Saving lays the sections down in that same order,
 * and fills in the offset of the extra block once it is known.
 */
#include "ExtFile.h"

#include <QFile>

ExtCourseFile ExtCourseFile::load(const QByteArray& bytes)
{
    ExtReader stream(bytes);
    return read(stream);
}

ExtCourseFile ExtCourseFile::read(ExtReader& stream)
{
    const ExtFileLayout layout = ReadExtLayout(stream);
    const int v = layout.Version;

    ExtCourseFile file;
    file.version = v;
    file.signaturePad = layout.SignaturePad;
    file.extraBlock = layout.hasExtraBlock();
    // The sections carry no offsets of their own: each starts where the one before ended, so this
    // order is fixed.
    file.zuns.LoadRecords(stream, layout.zunCount(), v);
    file.headers.LoadRecords(stream, layout.headerCount(), v);
    file.questions.LoadRecords(stream, layout.questionCount(), v);
    file.tests.LoadRecords(stream, layout.testCount(), v);
    file.terms.LoadRecords(stream, layout.termCount(), v);
    file.pages.LoadRecords(stream, layout.pageCount(), v);
    file.lessons.LoadRecords(stream, layout.lessonCount(), v);
    if (layout.hasExtraData()) {
        // The extra records need not follow the lessons directly, so their place comes from the
        // layout and not from where reading stopped.
        stream.seek(layout.extraDataOffset());
        file.fragments.LoadRecords(stream, layout.fragmentCount(), v);
        file.experiments.LoadRecords(stream, layout.experimentCount(), v);
        file.experimentFiles.LoadRecords(stream, layout.experimentFileCount(), v);
    }
    return file;
}

ExtCourseFile ExtCourseFile::loadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Cannot open %1: %2").arg(path, f.errorString()).toStdString());
    // The stream reads from f while records load, so f has to stay open until read() returns.
    ExtReader stream(f);
    return read(stream);
}

QByteArray ExtCourseFile::save() const
{
    if (zuns.isEmpty() && !headers.isEmpty())
        throw std::invalid_argument(
            "A course data file without learning elements cannot hold question headers");

    // The version member plays no part: a file loaded as version 18 is saved with ExtMaxVersion in
    // its header.
    ExtWriter stream;
    WriteExtHeader(stream, ExtMaxVersion, signaturePad);
    TExtCounts counts;
    counts.Zuns = zuns.Count();
    counts.Headers = headers.Count();
    counts.Questions = questions.Count();
    counts.Tests = tests.Count();
    counts.Terms = terms.Count();
    counts.Pages = pages.Count();
    counts.Lessons = lessons.Count();
    const qint64 countsAt = stream.pos();
    WriteExtCounts(stream, counts);

    zuns.SaveRecords(stream);
    headers.SaveRecords(stream);
    questions.SaveRecords(stream);
    tests.SaveRecords(stream);
    terms.SaveRecords(stream);
    pages.SaveRecords(stream);
    lessons.SaveRecords(stream);

    if (extraBlock || !fragments.isEmpty() || !experiments.isEmpty() ||
        !experimentFiles.isEmpty()) {
        const qint64 extraAt = stream.pos();
        // The offset is the eighth count, 7 * 4 = 28 bytes after the first, and is known only now
        // that the sections are written.
        stream.patchInt32(countsAt + 7 * 4, qint32(extraAt));
        // These four ints are the header that ReadExtLayout takes apart at offsets 0, 4, 8 and 12.
        WriteInt(stream, ExtExtraHeaderSize);
        WriteInt(stream, fragments.Count());
        WriteInt(stream, experiments.Count());
        WriteInt(stream, experimentFiles.Count());
        fragments.SaveRecords(stream);
        experiments.SaveRecords(stream);
        experimentFiles.SaveRecords(stream);
    }
    return stream.take();
}
