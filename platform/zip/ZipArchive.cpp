/*
 * Writes and reads zip archives through libzip, turning failures into exceptions whose Russian
 * text names the archive. A Writer collects named entries in memory, checking each name as it is
 * added, and touches the target only in save(), which hands the lot to libzip. A Reader's
 * constructors make a libzip source from a path or a byte array and pass it to open(), which
 * checks the directory against the caller's Bounds before the constructor returns. Later calls go
 * by entry index, and read() holds the unpacked data to the size the directory declared. Both
 * sides share the name rules and the error texts of the helpers at the top.
 */
#include "ZipArchive.h"

#include "platform/os/Convert.h"
#include "platform/os/Cp1251.h"
#include "platform/os/DataFiles.h"
#include "platform/os/FileErrors.h"
#include "platform/os/VisibleText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace zipfile {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

// An entry's name as its archive stores it: UTF-8 when it reads as UTF-8
// (what the archive's UTF-8 flag promises, and plain ASCII), else code page
// 866, in which the DOS and Windows zip programs of a Russian desktop name
// entries (libzip would read such a name as code page 437). Empty when the
// archive gives none.
std::optional<QString> entryName(zip_t* zip, zip_uint64_t index)
{
    // The raw flag makes libzip hand over the stored bytes as they are, without its own guess at
    // their encoding.
    const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return std::nullopt;
    // Stateless, so that a UTF-8 sequence cut off at the end of the name counts as an error at
    // once instead of being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() means something only after
    // it.
    const QString name = utf8(QByteArrayView(raw));
    if (!utf8.hasError())
        return name;
    return os::fromCp866(QByteArrayView(raw));
}

// libzip's reason in our words, its own text after them.
QString libzipText(zip_error_t* error)
{
    const QString library = QString::fromLocal8Bit(zip_error_strerror(error));
    QString ours;
    // The system's errno is tried first because it is more precise: a failed open with ENOENT is
    // told as a missing file, not as a file that does not open. An errno outside this list leaves
    // ours empty, and the zip code below decides.
    if (zip_error_system_type(error) == ZIP_ET_SYS) {
        switch (zip_error_code_system(error)) {
        case ENOENT: ours = QStringLiteral("файл или папка не найдены"); break;
        case EACCES:
        case EPERM:
        case EROFS: ours = QStringLiteral("нет доступа"); break;
        case ENOSPC:
        case EDQUOT: ours = QStringLiteral("нет места на диске"); break;
        default: break;
        }
    }
    if (ours.isEmpty()) {
        switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOENT: ours = QStringLiteral("файл или папка не найдены"); break;
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_EOF: ours = QStringLiteral("архив повреждён"); break;
        case ZIP_ER_WRONGPASSWD: ours = QStringLiteral("неверный пароль"); break;
        case ZIP_ER_MEMORY: ours = QStringLiteral("не хватает памяти"); break;
        case ZIP_ER_READ: ours = QStringLiteral("ошибка чтения"); break;
        case ZIP_ER_WRITE:
        case ZIP_ER_CLOSE:
        case ZIP_ER_RENAME:
        case ZIP_ER_TMPOPEN: ours = QStringLiteral("ошибка записи"); break;
        case ZIP_ER_OPEN: ours = QStringLiteral("файл не открывается"); break;
        default: ours = QStringLiteral("ошибка архива"); break;
        }
    }
    return ours + QStringLiteral(" (") + library + u')';
}

QString libzipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The library's text belongs to the error object, so the message is built as a QString of its
    // own before zip_error_fini() frees that object.
    const QString text = libzipText(&error);
    zip_error_fini(&error);
    return text;
}

// The size of the data deflated at level 9, as the archive would hold it
// (raw deflate, no zlib header).
qint64 deflatedSize(const QByteArray& data)
{
    z_stream z{};
    // Negative window bits are zlib's way to ask for raw deflate. When no stream can be set up the
    // data's own size is returned, which save() takes as "does not shrink" and stores the entry.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return data.size();
    // deflateBound() gives the largest size the output can reach, so a single deflate() call with
    // Z_FINISH is enough and no loop is needed.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Anything but Z_STREAM_END means the output is not complete, and its size would mislead; the
    // unpacked size stands in and leads to a stored entry.
    const qint64 size = rc == Z_STREAM_END ? static_cast<qint64>(z.total_out) : data.size();
    deflateEnd(&z);
    return size;
}

// Refuses an empty name, both kinds of slash, a NUL and exactly "." or "..". A backslash is
// refused too because Windows takes it for a folder separator. isPartName() puts each step of a
// path through the same test.
bool isBareName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(QChar(0));
}

bool isPartName(const QString& name)
{
    // split() keeps empty pieces, and isBareName() refuses them: "/x.xml" gives "" and "x.xml",
    // "a//x.xml" has an empty middle, "a/" an empty end. An empty name is one empty step and is
    // refused as well.
    const QStringList steps = name.split(u'/');
    return std::all_of(steps.begin(), steps.end(), isBareName);
}

// A name an archive from outside may give an entry: a relative path of
// folders (or, with bare, a name alone) with no "." or ".." among them,
// nothing hidden in it; a folder's entry ends with "/".
bool isAcceptedName(const QString& name, bool bare)
{
    // The name must come through visibleText() unchanged, so one with a character that function
    // spells out is refused. The length is counted in UTF-16 units.
    if (name.isEmpty() || name.size() > 1024 || os::visibleText(name) != name)
        return false;
    if (bare)
        return isBareName(name);
    // Just one slash is taken off: "xl/" is tested as "xl" and passes, while "xl//" becomes "xl/"
    // and "/" becomes empty, and both fail on an empty step.
    return isPartName(name.endsWith(u'/') ? name.chopped(1) : name);
}

// The end record of an archive without entries (libzip would remove the file).
QByteArray emptyArchive()
{
    // The record is 22 bytes long when it carries no archive comment. After the four signature
    // bytes the zeros say: no entries, a directory of no length, no comment.
    QByteArray eocd(22, '\0');
    eocd[0] = 'P';
    eocd[1] = 'K';
    eocd[2] = 5;
    eocd[3] = 6;
    return eocd;
}

} // namespace

Writer::Writer(QString path) : m_path(std::move(path)) {}

void Writer::addData(const QString& name, const QByteArray& data, const QByteArray& password)
{
    if (!isBareName(name))
        throw Error(QStringLiteral("Недопустимое имя файла в архиве %1: %2.")
                        .arg(quoted(m_path), quoted(name)));
    // The members left out keep their defaults: not stored, level 9, no shrinking assumed, so
    // save() tries whether deflating pays.
    add({name, data, password});
}

void Writer::addPart(const QString& name, const QByteArray& data, bool stored)
{
    if (!isPartName(name))
        throw Error(QStringLiteral("Недопустимое имя файла в архиве %1: %2.")
                        .arg(quoted(m_path), quoted(name)));
    // The comparison minds the case: a part ending in ".XML" is tried first like other parts.
    const bool xml = name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
    // A stored part stays stored even when its name ends in ".xml", since save() looks at stored
    // before shrinks.
    add({name, data, {}, stored, 6, xml});
}

// Names are unique by exact comparison, so "a.TBL" and "A.TBL" may stand side by side. The check
// comes before the push, and a refused entry leaves the list as it was.
void Writer::add(Entry entry)
{
    for (const Entry& e : m_entries)
        if (e.name == entry.name)
            throw Error(QStringLiteral("Файл %2 уже есть в архиве %1.")
                            .arg(quoted(m_path), quoted(entry.name)));
    m_entries.push_back(std::move(entry));
}

void Writer::addFile(const QString& name, const QString& filePath, const QByteArray& password)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не могу открыть файл ") + filePath);
    const QByteArray data = f.readAll();
    // readAll() returns whatever it got before a failure, so a partial read shows only in error().
    // Without this check a shortened file would go into the archive.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не могу прочитать файл ") + filePath);
    addData(name, data, password);
}

// Entries stay in m_entries afterwards, whether the save succeeds or throws.
void Writer::save()
{
    const auto fail = [this](const QString& why) {
        return Error(QStringLiteral("Не удалось записать архив %1: %2").arg(quoted(m_path), why));
    };
    if (m_entries.empty()) {
        // QSaveFile replaces the target only in commit(); a failure before it leaves the old file
        // in place. The 22 is the length of emptyArchive().
        QSaveFile f(m_path);
        if (!os::openDataFile(f, QIODevice::WriteOnly) || f.write(emptyArchive()) != 22 || !f.commit())
            throw fail(os::fileErrorText(f, true));
        return;
    }
    // The archives hold data (packets, filters, documents filled from the
    // database): owner-only. libzip gives its temporary file the rights of
    // the file it replaces, so the target is there with them first.
    // One that cannot be made here libzip cannot make either, and says why.
    bool made = false;
    if (!os::prepareDataFile(m_path, os::DataSharing::Owner, made) && QFileInfo::exists(m_path))
        throw fail(os::fileErrorText(m_path, errno, true));
    int code = 0;
    // ZIP_TRUNCATE makes libzip disregard what the target holds, so a file that is no archive can
    // be replaced too.
    zip_t* za = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        // Only a target that this call has made is removed; one that was there before stays with
        // its content.
        if (made)
            QFile::remove(m_path);
        throw fail(libzipText(code));
    }
    try {
        for (const Entry& e : m_entries) {
            // The final 0 keeps ownership of the bytes here, and libzip reads them only in
            // zip_close(). So e must be a reference into m_entries, and the entries may not change
            // until the archive is closed or discarded.
            zip_source_t* source = zip_source_buffer(za, e.data.constData(),
                                                     static_cast<zip_uint64_t>(e.data.size()), 0);
            if (!source)
                throw fail(libzipText(zip_get_error(za)));
            const zip_int64_t index =
                zip_file_add(za, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // zip_file_add() takes the source over only when it succeeds; after a failure it
                // is still ours to free.
                zip_source_free(source);
                throw fail(libzipText(zip_get_error(za)));
            }
            const auto i = static_cast<zip_uint64_t>(index);
            // An empty entry is stored, since even an empty deflate stream takes some bytes. The
            // costly trial comes last and is skipped for parts marked as shrinking; equal sizes
            // also mean storing.
            const bool deflate =
                !e.stored && !e.data.isEmpty() && (e.shrinks || deflatedSize(e.data) < e.data.size());
            if (zip_set_file_compression(za, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                         deflate ? zip_uint32_t(e.level) : 0) != 0)
                throw fail(libzipText(zip_get_error(za)));
            if (!e.password.isEmpty() &&
                zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, e.password.constData()) != 0)
                throw fail(libzipText(zip_get_error(za)));
        }
        // This is where libzip compresses, encrypts and writes. On failure the handle stays open,
        // which is why the handler below discards it; on success it is gone, so nothing that can
        // throw may follow inside the try.
        if (zip_close(za) != 0)
            throw fail(libzipText(zip_get_error(za)));
    } catch (...) {
        zip_discard(za);
        if (made)
            QFile::remove(m_path);
        throw;
    }
}

Reader::Reader(const QString& path, Bounds bounds) : Reader(path, path, std::move(bounds)) {}

// The path is used just for opening; the messages speak of name. The source made here passes to
// open(), which sees to its release on failure.
Reader::Reader(const QString& path, const QString& name, Bounds bounds)
    : m_archive(name), m_bounds(std::move(bounds))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
    if (!source) {
        const QString why = libzipText(&error);
        zip_error_fini(&error);
        throw Error(QStringLiteral("Не удалось открыть архив %1: %2").arg(quoted(name), why));
    }
    zip_error_fini(&error);
    open(source);
}

// libzip reads straight from m_bytes without copying, so that member must stay unchanged as long
// as m_zip is open. Being implicitly shared, it keeps its content even if the caller changes its
// own array.
Reader::Reader(const QByteArray& bytes, const QString& name, Bounds bounds)
    : m_archive(name), m_bounds(std::move(bounds)), m_bytes(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(
        m_bytes.constData(), static_cast<zip_uint64_t>(m_bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (!source)
        throw Error(QStringLiteral("Не удалось открыть архив %1.").arg(quoted(name)));
    open(source);
}

Reader::~Reader()
{
    // Discarding suits an archive that was only read: there is nothing to write back. It runs
    // before the members are destroyed, while m_bytes still backs the handle.
    if (m_zip)
        zip_discard(m_zip);
}

void Reader::open(zip_source_t* source)
{
    zip_error_t error;
    zip_error_init(&error);
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and refuse
    // an archive where they disagree.
    m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        const int code = zip_error_code_zip(&error);
        const QString why = libzipText(&error);
        zip_error_fini(&error);
        // A failed open does not take the source over, so it is freed here.
        zip_source_free(source);
        // These codes say that the bytes could not be reached or held, so libzip's reason is
        // given. Other codes are about the content, and the file is then called damaged or no
        // archive.
        if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ ||
            code == ZIP_ER_MEMORY)
            throw Error(
                QStringLiteral("Не удалось открыть архив %1: %2").arg(quoted(m_archive), why));
        throw Error(QStringLiteral("Файл %1 не является архивом zip или повреждён.")
                        .arg(quoted(m_archive)));
    }
    zip_error_fini(&error);
    // A refusal leaves the constructor, and the destructor never runs: the
    // archive is let go here.
    try {
        m_count = zip_get_num_entries(m_zip, 0);
        // count() returns an int, and this limit is what makes its cast lossless.
        if (m_count < 0 || m_count > std::numeric_limits<int>::max())
            throw Error(QStringLiteral("Файл %1 не является архивом zip или повреждён.")
                            .arg(quoted(m_archive)));
        checkBounds();
    } catch (...) {
        zip_discard(m_zip);
        m_zip = nullptr;
        throw;
    }
}

void Reader::refuse(const QString& why) const
{
    // The three values go in with one arg() call, so a "%1" inside a file's name is left as text
    // and not filled in again.
    throw OutOfBounds(
        QStringLiteral("Файл «%1» не похож на %2: %3.").arg(m_archive, m_bounds.kind, why));
}

void Reader::checkBounds()
{
    // The count comes first, so a directory with too many entries is refused without walking
    // through it.
    if (m_count > m_bounds.maxEntries)
        refuse(QStringLiteral("файлов в нём %1, а бывает не больше %2")
                   .arg(m_count)
                   .arg(m_bounds.maxEntries));
    qint64 total = 0;
    for (qint64 index = 0; index < m_count; ++index) {
        const auto i = static_cast<zip_uint64_t>(index);
        zip_stat_t st;
        zip_stat_init(&st);
        const std::optional<QString> found = entryName(m_zip, i);
        if (!found || zip_stat_index(m_zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw Error(QStringLiteral("Файл %1 не является архивом zip или повреждён.")
                            .arg(quoted(m_archive)));
        const QString& name = *found;
        if (!isAcceptedName(name, m_bounds.bareNames))
            refuse(QStringLiteral("в нём есть файл с недопустимым именем «%1»")
                       .arg(os::visibleText(name)));
        // The name can be shown as it is from here on: it has passed isAcceptedName(), whereas the
        // refusal above has to spell out hidden characters.
        const QString entry = QStringLiteral("«%1»").arg(name);
        const qint64 declared = qint64(std::min<zip_uint64_t>(st.size, std::numeric_limits<qint64>::max()));
        // Compared as unsigned numbers, so a declared size beyond qint64 is refused here and the
        // casts below keep their value. The clamped copy in declared serves only the message.
        if (st.size > static_cast<zip_uint64_t>(m_bounds.maxEntrySize))
            refuse(QStringLiteral("файл %1 в нём занимает %2 в распакованном виде, а бывает не "
                                  "больше %3")
                       .arg(entry, os::sizeText(declared, m_bounds.maxEntrySize),
                            os::sizeText(m_bounds.maxEntrySize, declared)));
        total += static_cast<qint64>(st.size);
        // Checked after each entry, so the sum is that of the entries seen so far, which is why
        // the message says "не меньше". With a bound of 2.5 MiB, two entries of 1.5 MiB are
        // refused at the second, at 3 MiB.
        if (total > m_bounds.maxTotalSize)
            refuse(QStringLiteral("его файлы занимают не меньше %1 в распакованном виде, а бывает не "
                                  "больше %2")
                       .arg(os::sizeText(total, m_bounds.maxTotalSize),
                            os::sizeText(m_bounds.maxTotalSize, total)));
        // Whole-number division: 2 MiB packed into 8 KiB gives 256 and is past a bound of 250,
        // while a true ratio of 250.9 counts as 250 and passes. An entry of exactly kRatioFloor
        // bytes is not looked at, and a packed size of 0 counts as 1 to avoid dividing by zero.
        if (qint64(st.size) > Bounds::kRatioFloor && (st.valid & ZIP_STAT_COMP_SIZE) &&
            qint64(st.size) / std::max<qint64>(qint64(st.comp_size), 1) > m_bounds.maxRatio)
            refuse(QStringLiteral("файл %1 в нём сжат в %2 раз, а так сжимаются только пустые или "
                                  "подобранные данные")
                       .arg(entry)
                       .arg(qint64(st.size) / std::max<qint64>(qint64(st.comp_size), 1)));
    }
}

int Reader::count() const
{
    return static_cast<int>(m_count);
}

void Reader::checkIndex(int index) const
{
    // Must come before an index is cast to libzip's unsigned type, where -1 would turn into a huge
    // number.
    if (index < 0 || index >= m_count)
        throw Error(QStringLiteral("В архиве %1 нет файла с номером %2.")
                        .arg(quoted(m_archive))
                        .arg(index));
}

QString Reader::name(int index) const
{
    checkIndex(index);
    const std::optional<QString> n = entryName(m_zip, static_cast<zip_uint64_t>(index));
    if (!n)
        throw Error(QStringLiteral("Файл %1 не является архивом zip или повреждён.")
                        .arg(quoted(m_archive)));
    return *n;
}

qint64 Reader::size(int index) const
{
    checkIndex(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw Error(QStringLiteral("Файл %1 не является архивом zip или повреждён.")
                        .arg(quoted(m_archive)));
    return qint64(std::min<zip_uint64_t>(st.size, std::numeric_limits<qint64>::max()));
}

bool Reader::isEncrypted(int index) const
{
    checkIndex(index);
    zip_stat_t st;
    zip_stat_init(&st);
    // Answers false as well when libzip cannot describe the entry or does not report its
    // encryption.
    return zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
           (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

QByteArray Reader::read(int index, const QByteArray& password) const
{
    // name() also checks the index, so the casts and libzip calls below rely on this line being
    // first.
    const QString entry = name(index);
    const auto i = static_cast<zip_uint64_t>(index);
    const auto entryError = [&](const QString& text) {
        return Error(text.arg(quoted(m_archive), quoted(entry)));
    };
    const auto damaged = [&] {
        return entryError(QStringLiteral("Файл %2 в архиве %1 повреждён."));
    };
    const auto wrongPasswordOrDamaged = [&] {
        return entryError(QStringLiteral("Неверный пароль файла %2 в архиве %1, или файл повреждён."));
    };

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw damaged();
    // The directory's size was checked against the bounds on opening: an
    // entry that unpacks to more than it declares is damaged, or made to
    // fill the memory.
    const qint64 declared = static_cast<qint64>(st.size);
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // Refused before libzip opens them: its failing open of an entry under an
    // unknown encryption leaks.
    if ((encrypted && !zip_encryption_method_supported(st.encryption_method, 0)) ||
        ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)))
        throw entryError(
            QStringLiteral("Файл %2 в архиве %1 сжат или зашифрован неизвестным способом."));

    // An empty password goes in as null, so an encrypted entry fails with ZIP_ER_NOPASSWD and is
    // reported as protected rather than as opened with a wrong password.
    zip_file_t* f =
        zip_fopen_index_encrypted(m_zip, i, 0, password.isEmpty() ? nullptr : password.constData());
    if (!f) {
        switch (zip_error_code_zip(zip_get_error(m_zip))) {
        case ZIP_ER_NOPASSWD:
            throw entryError(QStringLiteral("Файл %2 в архиве %1 защищён паролем."));
        case ZIP_ER_WRONGPASSWD:
            throw entryError(QStringLiteral("Неверный пароль файла %2 в архиве %1."));
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
            throw entryError(
                QStringLiteral("Файл %2 в архиве %1 сжат или зашифрован неизвестным способом."));
        default:
            throw damaged();
        }
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(declared));
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        const qint64 room = declared - data.size();
        // One byte more than declared is asked for, so that an entry running on shows itself. With
        // 100000 declared, the reads ask for 65536, then 34465, then 1; the last must give 0. A
        // further byte would make 100001 and be refused.
        const qint64 want = std::min(kChunk, room + 1);
        const qsizetype at = data.size();
        data.resize(at + static_cast<qsizetype>(want));
        const zip_int64_t got = zip_fread(f, data.data() + at, static_cast<zip_uint64_t>(want));
        if (got < 0) {
            // The code is taken before zip_fclose(), which frees the error together with f.
            const int code = zip_error_code_zip(zip_file_get_error(f));
            zip_fclose(f);
            // A wrong password passes the check byte once in 256 times;
            // what it then unpacks is noise, refused by the CRC, by zlib or
            // by its size.
            if (encrypted && (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA))
                throw wrongPasswordOrDamaged();
            throw damaged();
        }
        // Cuts off the part of the chunk that was not filled. The size test below and the next
        // round's room count only bytes really read.
        data.resize(at + static_cast<qsizetype>(got));
        if (data.size() > declared) {
            zip_fclose(f);
            if (encrypted)
                throw wrongPasswordOrDamaged();
            throw damaged();
        }
        // A read shorter than asked is not the end; only 0 is.
        if (got == 0)
            break;
    }
    // Closing can still report an error, so the content is returned only after it gives 0.
    if (zip_fclose(f) != 0)
        throw damaged();
    return data;
}

} // namespace zipfile
