/*
 * Turns a compiled help archive into a folder of plain pages and gives file URLs into it.
 * topicUrl() first calls unpack(), which rebuilds the folder only when the stamp kept in it no
 * longer matches the help file; pageIn() then looks for the page, and startPage() answers when
 * there is none. The stamp file also carries the archive's default topic as its fourth line, so
 * stampOf(), unpack() and startPage() must agree on its layout.
 */
#include "CompiledHelp.h"

#include "Exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chm_lib.h>

#include <algorithm>
#include <memory>

namespace os {

namespace {

// What the unpacked folder was made from; a different file means unpacking again.
const QString kSourceStamp = QStringLiteral(".source");

QString nativeName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString unreadableText(const QString& helpFile)
{
    return QStringLiteral("Файл справки \"%1\" не удалось прочитать.").arg(nativeName(helpFile));
}

// Path, size and modification time, each ended by a line break. The last break matters to the
// prefix comparison in unpack(): without it a time of 123 would also match 1234.
QByteArray stampOf(const QFileInfo& file)
{
    return QStringLiteral("%1\n%2\n%3\n")
        .arg(file.absoluteFilePath())
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch())
        .toUtf8();
}

struct ChmCloser
{
    void operator()(chmFile* h) const { chm_close(h); }
};
using ChmHandle = std::unique_ptr<chmFile, ChmCloser>;

// The archive's path of an entry as a path below the folder, or empty where
// the entry would land elsewhere (a crafted file must not write outside).
QString entryTarget(const QString& folder, const char* entryPath)
{
    const QString name = QString::fromUtf8(entryPath);
    // The leading slash is required because folder and name are joined without a separator. ".."
    // is refused only as a whole part, so a name such as "a..b.htm" passes.
    if (!name.startsWith(u'/') || name.contains(u'\\') || name.split(u'/').contains(QStringLiteral("..")))
        return {};
    const QString target = QDir::cleanPath(folder + name);
    // Compared with the slash included, so that "/x/help-2" does not count as inside "/x/help".
    // The folder must already be in clean form, which unpack() sees to.
    return target.startsWith(folder + u'/') ? target : QString();
}

// chm_enumerate() hands its callback a single void pointer, so what unpackEntry() needs, and its
// report of failure, travel in here.
struct UnpackState
{
    chmFile* chm = nullptr;
    QString folder;
    bool failed = false;
};

int unpackEntry(chmFile*, chmUnitInfo* unit, void* context)
{
    auto* state = static_cast<UnpackState*>(context);
    const QString target = entryTarget(state->folder, unit->path);
    // Entries that end in a slash are folders; they are skipped because mkpath() makes the folders
    // that files need. An entry with a refused path is passed over too, without failing the
    // unpacking.
    if (target.isEmpty() || unit->path[qstrlen(unit->path) - 1] == '/')
        return CHM_ENUMERATOR_CONTINUE;
    if (!QDir().mkpath(QFileInfo(target).path())) {
        state->failed = true;
        return CHM_ENUMERATOR_FAILURE;
    }
    QFile out(target);
    // NewOnly fails on an existing file, so two entries that lead to one path fail the unpacking
    // instead of one overwriting the other.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        state->failed = true;
        return CHM_ENUMERATOR_FAILURE;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // An empty entry skips the loop and leaves an empty file. Getting nothing before the full
    // length is a failure, which also keeps the loop from running for ever.
    for (LONGUINT64 at = 0; at < unit->length;) {
        const LONGINT64 got = chm_retrieve_object(state->chm, unit, reinterpret_cast<unsigned char*>(buffer.data()),
                                                  at, buffer.size());
        if (got <= 0 || out.write(buffer.constData(), got) != got) {
            state->failed = true;
            return CHM_ENUMERATOR_FAILURE;
        }
        at += LONGUINT64(got);
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// The default topic that the help compiler keeps in the #SYSTEM file: after a
// 4-byte version, records of a 2-byte code, a 2-byte length and the data;
// code 2 is the default topic, a zero-terminated path.
QString defaultTopic(chmFile* chm)
{
    chmUnitInfo unit{};
    // The limit of 1 MiB bounds the buffer allocated below, whatever length the archive states.
    if (chm_resolve_object(chm, "/#SYSTEM", &unit) != CHM_RESOLVE_SUCCESS || unit.length > 1024 * 1024)
        return {};
    QByteArray data(qsizetype(unit.length), '\0');
    if (chm_retrieve_object(chm, &unit, reinterpret_cast<unsigned char*>(data.data()), 0, data.size())
        != LONGINT64(data.size()))
        return {};
    for (qsizetype at = 4; at + 4 <= data.size();) {
        // Both numbers are little-endian: the bytes 02 00 0A 00 mean code 2 and length 10. The
        // casts to quint8 keep bytes from 0x80 up from turning negative.
        const int code = quint8(data[at]) | quint8(data[at + 1]) << 8;
        const qsizetype length = quint8(data[at + 2]) | quint8(data[at + 3]) << 8;
        at += 4;
        // A record that claims more than is left ends the search, so mid() is not asked for a
        // cut-off topic.
        if (at + length > data.size())
            break;
        if (code == 2)
            return QString::fromLocal8Bit(data.mid(at, length)).section(QChar(0), 0, 0);
        at += length;
    }
    return {};
}

// A page of the folder for a path inside the help file; the help compiler
// came from a system that ignores case, so links may differ in case.
QString pageIn(const QString& folder, QString path)
{
    // Brings links to one form: "sub\..\Page.htm" becomes "/Page.htm". A ".." that is still left
    // is refused below, as is the stamp file, which is no page.
    path = QDir::cleanPath(QStringLiteral("/") + path.replace(u'\\', u'/'));
    if (path.split(u'/').contains(QStringLiteral("..")) || path == QStringLiteral("/")
        || path == u'/' + kSourceStamp)
        return {};
    const QString exact = folder + path;
    if (QFileInfo(exact).isFile())
        return exact;
    // Without an exact match the path is walked part by part, each compared with the real names
    // regardless of case: "/SUB/page.htm" finds "sub/Page.htm". Where names differ only in case,
    // the first one listed is taken.
    QString current = folder;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        const QStringList names = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto match = std::find_if(names.begin(), names.end(), [&](const QString& name) {
            return name.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (match == names.end())
            return {};
        current += u'/' + *match;
    }
    return QFileInfo(current).isFile() ? current : QString();
}

} // namespace

CompiledHelp::CompiledHelp(QString helpFile, QString cacheRoot) : m_helpFile(std::move(helpFile))
{
    if (cacheRoot.isEmpty())
        cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                    + QStringLiteral("/kestrova/help");
    const QFileInfo file(m_helpFile);
    // One folder per help file: the name for a reader, a hash of the path to
    // tell apart files of one name in several program folders.
    const QByteArray hash =
        QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    // For "guide.v2.chm" this gives "guide.v2-" and 12 hexadecimal digits. Nothing is created
    // here; unpack() does that on the first request.
    m_folder = QDir::cleanPath(cacheRoot) + u'/' + file.completeBaseName() + u'-' + QString::fromLatin1(hash);
}

QUrl CompiledHelp::topicUrl(const QString& topic)
{
    unpack();
    // "sub/Page.htm#part" gives the path "sub/Page.htm" and the fragment "part"; only the path is
    // looked up in the folder.
    const QString path = topic.section(u'#', 0, 0);
    const QString fragment = topic.contains(u'#') ? topic.section(u'#', 1) : QString();
    QString page = path.isEmpty() ? QString() : pageIn(m_folder, path);
    if (page.isEmpty())
        return QUrl::fromLocalFile(startPage());
    QUrl url = QUrl::fromLocalFile(page);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

// Tries the default topic from the stamp, then the usual names, then the first page by name in the
// top folder, and at last gives the folder itself. Needs unpack() to have run.
QString CompiledHelp::startPage() const
{
    QFile stamp(m_folder + u'/' + kSourceStamp);
    QString start;
    if (stamp.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = stamp.readAll().split('\n');
        // The stamp splits into path, size, time, topic and an empty rest, so index 3 is the
        // topic. An empty topic becomes "/" in pageIn(), which turns it down, and the search goes
        // on.
        if (lines.size() > 3)
            start = pageIn(m_folder, QString::fromUtf8(lines.at(3)));
    }
    for (const char* name : {"index.htm", "index.html", "default.htm", "default.html"}) {
        if (!start.isEmpty())
            break;
        start = pageIn(m_folder, QString::fromLatin1(name));
    }
    if (start.isEmpty()) {
        const QStringList pages = QDir(m_folder).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")},
                                                           QDir::Files, QDir::Name);
        start = pages.isEmpty() ? m_folder : m_folder + u'/' + pages.first();
    }
    return start;
}

void CompiledHelp::unpack()
{
    const QFileInfo file(m_helpFile);
    if (!file.isFile())
        throw Exception(QStringLiteral("Файл справки \"%1\" не найден.").arg(nativeName(m_helpFile)));
    const QByteArray stamp = stampOf(file);
    {
        QFile current(m_folder + u'/' + kSourceStamp);
        // Only the beginning is compared, since the default topic follows the stamp in the file.
        if (current.open(QIODevice::ReadOnly) && current.readAll().startsWith(stamp))
            return;
    }

    const QString parent = QFileInfo(m_folder).path();
    if (!QDir().mkpath(parent))
        throw Exception(unreadableText(m_helpFile));
    // Made beside the final folder, so that the rename below stays within one directory. If
    // anything throws before that, the half-filled folder is removed with this object.
    QTemporaryDir work(parent + QStringLiteral("/.unpack-XXXXXX"));
    if (!work.isValid())
        throw Exception(unreadableText(m_helpFile));
    ChmHandle chm(chm_open(QFile::encodeName(file.absoluteFilePath()).constData()));
    if (!chm)
        throw Exception(unreadableText(m_helpFile));
    UnpackState state{chm.get(), QDir::cleanPath(work.path()), false};
    if (chm_enumerate(chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, unpackEntry, &state) == 0
        || state.failed)
        throw Exception(unreadableText(m_helpFile));
    // Written last, so a folder that carries it was unpacked in full; an archive entry of the same
    // name is overwritten.
    QFile stampFile(work.path() + u'/' + kSourceStamp);
    if (!stampFile.open(QIODevice::WriteOnly)
        || stampFile.write(stamp + defaultTopic(chm.get()).toUtf8() + '\n') < 0)
        throw Exception(unreadableText(m_helpFile));
    // Closing writes out the buffered stamp before the folder is moved.
    stampFile.close();

    // The new folder takes the old one's place; where another program was
    // quicker, its folder serves as well.
    QDir(m_folder).removeRecursively();
    if (QDir().rename(work.path(), m_folder))
        work.setAutoRemove(false);
    else if (!QFileInfo(m_folder + u'/' + kSourceStamp).isFile())
        throw Exception(unreadableText(m_helpFile));
}

} // namespace os
