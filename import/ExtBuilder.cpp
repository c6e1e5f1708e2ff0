/*
 * Assembles a course file in memory, byte by byte, in the layout of a chosen version, and can
 * store it on disk. The add and set methods fill the lists in data, converting text to code page
 * 1251; build() then writes the signature field, the version, a table of eight numbers and the
 * records, list after list. Each record writer adds or leaves out fields by version, and the order
 * of its calls is the file format itself, so moving a line changes the layout. build() leaves data
 * as it was, so the same content can be written again under another version.
 */
#include "ExtBuilder.h"

#include "platform/os/Cp1251.h"

#include <QFile>
#include <QStringList>

// The layouts of the older versions are written here on their own rather than
// through the records' Save, which knows only the newest one: a fixture made
// by this writer checks the readers instead of echoing them.
namespace {

void writeQuestionIds(ExtWriter& w, const TIntPairList& pairs, int v)
{
    // From version 23 each id travels with its order number. Older layouts carry the ids alone, so
    // the pairs (15,1) and (9,2) shrink to 15, 9 and just their position tells the order.
    if (v >= 23) {
        WriteIntPairList(w, pairs);
        return;
    }
    TIntList ids;
    for (const auto& pair : pairs)
        ids.append(pair.first);
    WriteIntList(w, ids);
}

void writeFragment(ExtWriter& w, const TTheoryFragment& f, int v)
{
    WriteStr(w, f.name);
    // Up to version 19 a fragment sits inside its zun and needs no more than its order there. From
    // 20 it stands apart, so it names its course here and its zuns in the list of links below.
    if (v >= 20)
        WriteStr(w, f.courseName);
    else
        WriteInt(w, f.zunOrder);
    WriteInt(w, f.type);
    WriteBlob(w, f.content);
    WriteBlob(w, f.thumbnail);
    if (v >= 20) {
        WriteInt(w, f.links.Count());
        for (const TTheoryFragmentZun& link : f.links) {
            WriteStr(w, link.zunName);
            WriteInt(w, link.order);
        }
    }
}

void writeZun(ExtWriter& w, const TExtZun& z, int v)
{
    WriteInt(w, z.id);
    WriteStr(w, z.name);
    WriteStr(w, z.topicName);
    WriteStr(w, z.courseName);
    WriteStr(w, z.topicOrder);
    WriteStr(w, z.zunOrder);
    // Each threshold adds to the ones before: a version 7 file has theory and parents but not yet
    // isSum.
    if (v >= 6) {
        WriteBlob(w, z.theory);
        WriteIntList(w, z.parents);
    }
    if (v >= 8)
        WriteInt(w, z.isSum);
    // Nested fragments exist in versions 17 to 19 alone. From 20 build() writes data.fragments in
    // the extra block, and what z.fragments holds is left out.
    if (v >= 17 && v <= 19) {
        WriteInt(w, z.fragments.Count());
        for (const TTheoryFragment& f : z.fragments)
            writeFragment(w, f, v);
    }
}

void writeHeader(ExtWriter& w, const TExtHeader& h)
{
    // Takes no version because this record has the same layout in each of them.
    WriteInt(w, h.id);
    WriteStr(w, h.name);
    WriteStr(w, h.courseName);
    WriteBlob(w, h.content);
}

void writeQuestion(ExtWriter& w, const TExtQuestion& q, int v)
{
    WriteInt(w, q.id);
    WriteStr(w, q.name);
    WriteStr(w, q.kind);
    WriteInt(w, q.zunId);
    WriteStr(w, q.answer);
    WriteStr(w, q.answerHint);
    WriteInt(w, q.ignoreSpaces);
    WriteInt(w, q.caseSensitive);
    WriteInt(w, q.level);
    WriteInt(w, q.year);
    WriteInt(w, q.form);
    WriteBlob(w, q.content);
    if (v >= 4)
        WriteBlob(w, q.picture);
    // Newer fields are not simply added at the end: these two stand before headerId, so a reader
    // has to apply the same version tests at the same places.
    if (v >= 5) {
        WriteBlob(w, q.hint);
        WriteBlob(w, q.solution);
    }
    WriteInt(w, q.headerId);
    const bool variantKind = q.kind == "A" || q.kind == "M" || q.kind == "S";
    // Kinds A, M and S carry variants, and other kinds have not even a count. Version 10 differs:
    // there each kind except B has the count, so a question of another kind without variants still
    // writes a 0.
    if (variantKind || (v == 10 && q.kind != "B")) {
        WriteInt(w, q.variants.Count());
        for (const TAnswerVariant& a : q.variants) {
            WriteInt(w, a.num);
            WriteInt(w, a.correct);
            WriteBlob(w, a.content);
            if (v >= 5)
                WriteBlob(w, a.relation);
        }
    }
    if (v >= 7)
        WriteInt(w, q.order);
    if (v >= 11) {
        WriteStr(w, q.contentLineName);
        WriteStr(w, q.knowledgeName);
        WriteBlob(w, q.sound);
        WriteInt(w, q.variantArrange);
        WriteInt(w, q.onlyForControl);
    }
    // Synonyms depend on the kind as well as on the version: a question of another kind writes
    // nothing here, not even an empty list.
    if (v >= 12 && q.kind == "B")
        WriteStrList(w, q.synonyms);
    if (v >= 15) {
        // The list is written from left to right, so its order is the order in the file.
        for (qint32 value : {q.enoughVarCount, q.loyalMark, q.parentId, q.obligSubQuest,
                             q.forkParentId, q.forkAnswerNo})
            WriteInt(w, value);
    }
    if (v >= 23)
        WriteInt(w, q.pageKey);
}

void writeTest(ExtWriter& w, const TExtTest& t, int v)
{
    WriteInt(w, t.id);
    WriteStr(w, t.name);
    WriteStr(w, t.courseName);
    WriteInt(w, t.kind);
    WriteInt(w, t.year);
    WriteTime(w, t.maxTime);
    WriteInt(w, t.maxCount);
    if (v >= 9) {
        WriteInt(w, t.fixedOrder);
        WriteInt(w, t.enabled);
        WriteInt(w, t.showCorrectness);
        WriteInt(w, t.calculator);
    }
    if (v >= 14)
        WriteInt(w, t.training);
    if (v >= 16)
        WriteStr(w, t.testSetName);
    if (v >= 21) {
        WriteInt(w, t.defaultScale);
        // A scale follows only when the flag just written is 0; with any other value the next
        // bytes already belong to the groups or questions.
        if (t.defaultScale == 0) {
            WriteStr(w, t.scale.name);
            WriteInt(w, t.scale.marks.Count());
            for (const TExtScaleMark& m : t.scale.marks) {
                WriteInt(w, m.mark);
                WriteInt(w, m.percent);
            }
        }
    }
    // The kind chooses one of two forms: groups with their own question lists, or one plain list
    // for kind 0. The form not chosen is left out even if it was filled.
    if (t.kind != 0) {
        WriteInt(w, t.groups.Count());
        for (const TQuestionGroup& g : t.groups) {
            WriteStr(w, g.name);
            WriteInt(w, g.questionCount);
            if (v >= 23)
                WriteInt(w, g.order);
            writeQuestionIds(w, g.questions, v);
        }
    } else {
        writeQuestionIds(w, t.questions, v);
    }
}

void writeTerm(ExtWriter& w, const TExtTerm& t)
{
    WriteStr(w, t.name);
    WriteStr(w, t.courseName);
    WriteBlob(w, t.definition);
    WriteStrList(w, t.synonyms);
}

void writePage(ExtWriter& w, const TExtPage& p, int v)
{
    WriteStr(w, p.courseName);
    WriteStr(w, p.name);
    WriteStr(w, p.typeListName);
    WriteInt(w, p.order);
    // These two stand between the order and the content, so a page key given to addPage reaches
    // the file from version 23 on.
    if (v >= 23) {
        WriteInt(w, p.contentType);
        WriteInt(w, p.pageKey);
    }
    WriteBlob(w, p.content);
}

void writeLesson(ExtWriter& w, const TExtLesson& l)
{
    WriteStr(w, l.courseName);
    WriteStr(w, l.name);
    WriteInt(w, l.order);
    // The count goes before the materials, since nothing marks the end of the list.
    WriteInt(w, l.materials.Count());
    for (const TExtLessonMaterial& m : l.materials) {
        WriteInt(w, m.kind);
        WriteInt(w, m.order);
        WriteStr(w, m.name);
        WriteStr(w, m.firstRefName);
        WriteStr(w, m.secondRefName);
    }
}

void writeExperiment(ExtWriter& w, const TExtExperiment& e)
{
    WriteStr(w, e.courseName);
    WriteInt(w, e.id);
    WriteInt(w, e.type);
    WriteBlob(w, e.instruction);
    WriteBlob(w, e.safetyAid);
    WriteBlob(w, e.content);
    WriteInt(w, e.enabled);
    WriteInt(w, e.order);
    // The name comes this late in the record, unlike in questions and tests, where it follows the
    // id.
    WriteStr(w, e.name);
    WriteInt(w, e.training);
}

void writeExperimentFile(ExtWriter& w, const TExtExperimentFile& f)
{
    WriteStr(w, f.courseName);
    // The id says which experiment the file belongs to; the record itself stands in a list of its
    // own.
    WriteInt(w, f.experimentId);
    WriteStr(w, f.name);
    WriteBlob(w, f.content);
}

QByteArray rtfEscape(const QByteArray& cp1251)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // A first guess, not a limit: a Cyrillic letter takes four bytes once escaped, and the array
    // grows when needed.
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        // char may be signed, so without the cast a Cyrillic byte could be negative, failing the
        // 0x80 test and giving a wrong index into hex.
        const auto b = quint8(c);
        // These three characters steer RTF, so text containing them would open or close groups
        // unless escaped.
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\par\r\n";
        } else if (b >= 0x80) {
            // The letter "А" is 0xC0 in code page 1251 and comes out as \'c0: the high half gives
            // c, the low half 0.
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray ExtBuilder::build() const
{
    const int v = version;
    const ExtCourseFile& d = data;
    ExtWriter w;

    // The length byte comes from its own member and is not worked out from signature, so the two
    // can be set independently.
    w.writeBytes(reinterpret_cast<const char*>(&signatureLength), 1);
    // A longer signature is cut and a shorter one filled with zeros; then come up to four bytes of
    // signaturePad and zeros to the end of the field. The version number after it thus keeps its
    // offset.
    QByteArray field = signature.left(ExtSignatureLength);
    field.append(QByteArray(ExtSignatureLength - field.size(), '\0'));
    field.append(d.signaturePad.left(4));
    field.append(QByteArray(ExtSignatureFieldSize - field.size(), '\0'));
    w.writeBytes(field);
    WriteInt(w, v);

    // Seven list sizes in the order in which the lists are written, then the position of the extra
    // block, which stays 0 until that block is reached.
    const std::array<qint32, 8> natural = {
        d.zuns.Count(),  d.headers.Count(), d.questions.Count(), d.tests.Count(),
        d.terms.Count(), d.pages.Count(),   d.lessons.Count(),   0};
    const qint64 countsAt = w.pos();
    // A value in m_counts replaces just the declared number; the records written below stay the
    // same, so a file can declare more or fewer than it holds.
    for (size_t i = 0; i < natural.size(); ++i)
        WriteInt(w, m_counts[i].value_or(natural[i]));

    for (const TExtZun& z : d.zuns)
        writeZun(w, z, v);
    // Header records depend on the zuns: with an empty zun list none is written.
    if (!d.zuns.isEmpty())
        for (const TExtHeader& h : d.headers)
            writeHeader(w, h);
    for (const TExtQuestion& q : d.questions)
        writeQuestion(w, q, v);
    for (const TExtTest& t : d.tests)
        writeTest(w, t, v);
    if (v >= 13)
        for (const TExtTerm& t : d.terms)
            writeTerm(w, t);
    if (v >= 17)
        for (const TExtPage& p : d.pages)
            writePage(w, p, v);
    if (v >= 19)
        for (const TExtLesson& l : d.lessons)
            writeLesson(w, l);

    if (v >= 20 && extraBlock) {
        // The filler moves the block away from the last record, so a reader has to go by the
        // stored position instead of reading straight on.
        w.writeBytes(QByteArray(extraGap, '\xEE'));
        const qint64 extraAt = w.pos();
        // The position is known only now, so the eighth number is filled in afterwards, 28 bytes
        // past the start of the table. A value set in m_counts is kept.
        if (!m_counts[7])
            w.patchInt32(countsAt + 7 * 4, qint32(extraAt));
        const qint32 h = extraHeaderSize;
        // The header begins with its own size, followed by the three counts.
        const std::array<qint32, 4> header = {h, d.fragments.Count(), d.experiments.Count(),
                                              d.experimentFiles.Count()};
        // Only the fields inside the declared size are written, so a short
        // header leaves the later counts out as an older writer would.
        const int fields = h <= 4 ? 1 : qMin(4, h / 4);
        for (int i = 0; i < fields; ++i)
            WriteInt(w, header[size_t(i)]);
        // A size of 12 writes three fields; 20 writes all four and four zero bytes; 14 writes
        // three and two zero bytes. Sizes up to 4 write the size field alone.
        if (h > 4 * fields)
            w.writeBytes(QByteArray(h - 4 * fields, '\0'));
        // Records follow only if their count found room in the header; experiments and their files
        // need version 22 besides.
        if (fields >= 2)
            for (const TTheoryFragment& f : d.fragments)
                writeFragment(w, f, v);
        if (v >= 22 && fields >= 3)
            for (const TExtExperiment& e : d.experiments)
                writeExperiment(w, e);
        if (v >= 22 && fields >= 4)
            for (const TExtExperimentFile& f : d.experimentFiles)
                writeExperimentFile(w, f);
    }
    return w.take();
}

void ExtBuilder::writeFile(const QString& path) const
{
    QFile f(path);
    // Built before the file is opened, so an exception while building leaves an existing file
    // untouched.
    const QByteArray bytes = build();
    // A short write counts as a failure just as an open that fails does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()).toStdString());
}

QByteArray ExtBuilder::text(const QString& text)
{
    return os::toCp1251(text);
}

QByteArray ExtBuilder::richText(const QString& text)
{
    return richDocument(rtfText(text));
}

QByteArray ExtBuilder::rtfText(const QString& text)
{
    // Conversion comes first because rtfEscape works on code page bytes. The result is a bare
    // body, which a caller can join with RTF of its own before passing it to richDocument.
    return rtfEscape(os::toCp1251(text));
}

// The body goes in as it stands, so plain text has to pass through rtfText first. The header
// declares code page 1251 and the Cyrillic character set, which make the \'xx escapes read as
// Russian letters.
QByteArray ExtBuilder::richDocument(const QByteArray& body)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 "
                     "Times New Roman;}}\r\n\\viewkind4\\uc1\\pard\\lang1049\\f0\\fs24 ";
    rtf += body;
    rtf += "\\par\r\n}\r\n";
    return rtf;
}

// The reference returned is to the stored record, so that a caller can set the fields not covered
// by the parameters. Course, topic and name are all strings: a wrong order compiles without
// complaint.
TExtZun& ExtBuilder::addZun(qint32 id, const QString& course, const QString& topic,
                            const QString& name, const QString& topicOrder, const QString& zunOrder)
{
    TExtZun z;
    z.id = id;
    z.courseName = text(course);
    z.topicName = text(topic);
    z.name = text(name);
    z.topicOrder = text(topicOrder);
    z.zunOrder = text(zunOrder);
    data.zuns.Add(std::move(z));
    return data.zuns.last();
}

TExtHeader& ExtBuilder::addHeader(qint32 id, const QString& course, const QString& name,
                                  const QString& content)
{
    TExtHeader h;
    h.id = id;
    h.courseName = text(course);
    h.name = text(name);
    h.content = richText(content);
    data.headers.Add(std::move(h));
    return data.headers.last();
}

TExtQuestion& ExtBuilder::addQuestion(qint32 id, const QString& kind, qint32 zunId,
                                      const QString& name, const QString& content)
{
    TExtQuestion q;
    q.id = id;
    q.kind = text(kind);
    q.zunId = zunId;
    q.name = text(name);
    q.content = richText(content);
    data.questions.Add(std::move(q));
    return data.questions.last();
}

TAnswerVariant& ExtBuilder::addVariant(TExtQuestion& question, bool correct, const QString& content,
                                       const QString& relation)
{
    TAnswerVariant a;
    // Numbers start at 1 and follow the order of the calls.
    a.num = question.variants.Count() + 1;
    a.correct = correct ? 1 : 0;
    a.content = richText(content);
    // Without a relation the field stays empty, whereas richText would turn even an empty string
    // into a whole RTF document.
    if (!relation.isEmpty())
        a.relation = richText(relation);
    question.variants.Add(std::move(a));
    return question.variants.last();
}

// The kind decides how questions are attached: setQuestions for 0, addGroup for anything else,
// because writeTest writes just the matching form.
TExtTest& ExtBuilder::addTest(qint32 id, const QString& course, const QString& name, qint32 kind)
{
    TExtTest t;
    t.id = id;
    t.courseName = text(course);
    t.name = text(name);
    t.kind = kind;
    data.tests.Add(std::move(t));
    return data.tests.last();
}

static TIntPairList numbered(const QList<qint32>& ids)
{
    TIntPairList pairs;
    // The ids 15, 9, 22 become (15,1), (9,2), (22,3).
    for (qint32 i = 0; i < ids.size(); ++i)
        pairs.append({ids[i], i + 1});
    return pairs;
}

TQuestionGroup& ExtBuilder::addGroup(TExtTest& test, const QString& name, qint32 questionCount,
                                     const QList<qint32>& questionIds)
{
    TQuestionGroup g;
    g.name = text(name);
    // Stored as given and not compared with the number of ids.
    g.questionCount = questionCount;
    g.order = test.groups.Count() + 1;
    // writeTest does not write this flag; it marks the record in memory alone.
    g.orderFromFile = true;
    g.questions = numbered(questionIds);
    test.groups.Add(std::move(g));
    return test.groups.last();
}

void ExtBuilder::setQuestions(TExtTest& test, const QList<qint32>& questionIds)
{
    // Replaces an earlier list instead of adding to it.
    test.questions = numbered(questionIds);
}

void ExtBuilder::setScale(TExtTest& test, const QString& name,
                          const QList<std::pair<qint32, qint32>>& markPercents)
{
    // Without the 0 writeTest would leave the scale out. It reaches files from version 21 on.
    test.defaultScale = 0;
    test.scale.name = text(name);
    // Cleared first, so a second call replaces the marks of the one before.
    test.scale.marks.Clear();
    for (const auto& [mark, percent] : markPercents) {
        TExtScaleMark m;
        m.mark = mark;
        m.percent = percent;
        test.scale.marks.Add(m);
    }
}

TExtTerm& ExtBuilder::addTerm(const QString& course, const QString& name, const QString& definition,
                              const QStringList& synonyms)
{
    TExtTerm t;
    t.courseName = text(course);
    t.name = text(name);
    t.definition = richText(definition);
    // Synonyms stay plain code page text, while the definition above becomes an RTF document.
    for (const QString& s : synonyms)
        t.synonyms.append(text(s));
    data.terms.Add(std::move(t));
    return data.terms.last();
}

TExtPage& ExtBuilder::addPage(const QString& course, const QString& typeListName,
                              const QString& name, qint32 pageKey, const QString& content)
{
    TExtPage p;
    p.courseName = text(course);
    p.typeListName = text(typeListName);
    p.name = text(name);
    p.pageKey = pageKey;
    // Counts the pages of all courses together, so the numbers of a second course go on from the
    // first. A caller can change the order through the reference.
    p.order = data.pages.Count() + 1;
    p.content = richText(content);
    data.pages.Add(std::move(p));
    return data.pages.last();
}

TExtLesson& ExtBuilder::addLesson(const QString& course, const QString& name, qint32 order)
{
    TExtLesson l;
    l.courseName = text(course);
    l.name = text(name);
    l.order = order;
    data.lessons.Add(std::move(l));
    return data.lessons.last();
}

TExtLessonMaterial& ExtBuilder::addMaterial(TExtLesson& lesson, qint32 kind, const QString& name,
                                            const QString& firstRefName,
                                            const QString& secondRefName)
{
    TExtLessonMaterial m;
    m.kind = kind;
    // Numbered within this lesson, from 1; the lesson's own order comes from the caller.
    m.order = lesson.materials.Count() + 1;
    m.name = text(name);
    m.firstRefName = text(firstRefName);
    m.secondRefName = text(secondRefName);
    lesson.materials.Add(std::move(m));
    return lesson.materials.last();
}

TTheoryFragment& ExtBuilder::addFragment(const QString& course, const QString& name, qint32 type,
                                         const QString& content)
{
    TTheoryFragment f;
    f.courseName = text(course);
    f.name = text(name);
    f.type = type;
    f.content = richText(content);
    // Goes to the list that build() writes from version 20 on. For versions 17 to 19 a fragment
    // has to be put into the fragments of its zun instead.
    data.fragments.Add(std::move(f));
    return data.fragments.last();
}

TTheoryFragmentZun& ExtBuilder::addFragmentLink(TTheoryFragment& fragment, const QString& zunName,
                                                qint32 order)
{
    TTheoryFragmentZun link;
    // The link holds a name and not an id, so it has to be spelled as in addZun.
    link.zunName = text(zunName);
    link.order = order;
    fragment.links.Add(std::move(link));
    return fragment.links.last();
}

TExtExperiment& ExtBuilder::addExperiment(const QString& course, qint32 id, const QString& name)
{
    TExtExperiment e;
    e.courseName = text(course);
    e.id = id;
    e.name = text(name);
    // Set here so that a new experiment is enabled unless the caller changes it.
    e.enabled = 1;
    e.order = data.experiments.Count() + 1;
    data.experiments.Add(std::move(e));
    return data.experiments.last();
}

TExtExperimentFile& ExtBuilder::addExperimentFile(const QString& course, qint32 experimentId,
                                                  const QString& name, const QByteArray& content)
{
    TExtExperimentFile f;
    f.courseName = text(course);
    f.experimentId = experimentId;
    f.name = text(name);
    // Taken byte for byte, with no conversion or RTF around it, so binary content stays intact.
    f.content = content;
    data.experimentFiles.Add(std::move(f));
    return data.experimentFiles.last();
}
