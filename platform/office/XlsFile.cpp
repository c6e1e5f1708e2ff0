// .xls (the 97 binary format) through libfreexl, in a child process: values,
// their types and the sheets' names only; the library reads no formats,
// merges or sizes. The results of formula cells, which the library skips,
// are read from the file's records beside it (BiffFormulas).

#include "BiffFormulas.h"
#include "SpreadsheetXml.h"

#include <QDateTime>
#include <QFile>

#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <freexl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace office {

using namespace detail;

namespace {

// libfreexl reads memory outside its buffers on some malformed files (its
// text conversion takes lengths from the file unchecked; the .xls fuzzer
// finds such files in seconds). It therefore runs in a child process that
// hands the cells to the caller through a pipe: a fault there ends the
// child, and the caller reports a damaged file. The child calls nothing of
// Qt, throws nothing and ends with _exit.

// The child's messages: a kind byte, then its fields.
enum : char
{
    kSheet = 'S', // u32 length, the name in UTF-8
    kNumber = 'N', // u32 row, u16 column, double
    kText = 'T',   // u32 row, u16 column, u8 kind, u32 length, UTF-8 text
    kSerial = 'V', // u32 row, u16 column, u8 kind, double: a formula's date serial from 30.12.1899
    kNoResult = 'R', // u32 row, u16 column: a formula the file keeps no result for
    kFailed = 'F', // u8 step, u32 sheet
    kDone = 'D'
};
enum : unsigned char
{
    kOpenFailed = 1,
    kInfoFailed,
    kSheetFailed,
    kDimensionsFailed,
    kBeyondLimits
};

class ChildWriter
{
public:
    explicit ChildWriter(int fd) : m_fd(fd) {}
    ~ChildWriter() { flush(); }
    void put(const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const size_t n = std::min(size, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, p, n);
            m_used += n;
            p += n;
            size -= n;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    template <typename T> void put(T value) { put(&value, sizeof value); }
    void flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3); // the caller went away
            done += size_t(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[1 << 16];
    size_t m_used = 0;
};

// The whole file, for the formula results; empty when it cannot be read.
std::vector<unsigned char> fileBytes(const char* path)
{
    std::vector<unsigned char> bytes;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

void putFormulaResults(ChildWriter& out, const std::vector<BiffFormulaResult>& results, bool date1904)
{
    for (const BiffFormulaResult& f : results) {
        switch (f.kind) {
        case BiffFormulaResult::Number:
            out.put(kNumber);
            out.put(quint32(f.row));
            out.put(quint16(f.col));
            out.put(f.number);
            break;
        case BiffFormulaResult::Text:
            out.put(kText);
            out.put(quint32(f.row));
            out.put(quint16(f.col));
            out.put(static_cast<unsigned char>(FREEXL_CELL_TEXT));
            out.put(quint32(f.text.size()));
            out.put(f.text.data(), f.text.size());
            break;
        case BiffFormulaResult::Date:
        case BiffFormulaResult::DateTime:
        case BiffFormulaResult::Time:
            out.put(kSerial);
            out.put(quint32(f.row));
            out.put(quint16(f.col));
            out.put(static_cast<unsigned char>(f.kind));
            out.put(f.number + (date1904 ? 1462 : 0));
            break;
        case BiffFormulaResult::None:
            out.put(kNoResult);
            out.put(quint32(f.row));
            out.put(quint16(f.col));
            break;
        }
    }
}

// The child's whole work: the workbook's cells into the pipe.
// What the child may take on top of what it was made with: libfreexl keeps
// a workbook's cells in memory, and a file of a few megabytes can declare
// sheets that would take gigabytes. Past it an allocation fails, and the
// file is reported damaged.
constexpr unsigned long long kChildMemory = 1ULL << 30;

// Holds the child's address space to what it has and kChildMemory more
// (/proc/self/statm's first field, in pages, read without allocating).
void limitChildMemory()
{
    char text[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + unsigned(text[i] - '0');
    const rlim_t room = rlim_t(pages * unsigned(::sysconf(_SC_PAGESIZE)) + kChildMemory);
    const rlimit limit{room, room};
    ::setrlimit(RLIMIT_AS, &limit);
}

void readInChild(const char* path, int fd, unsigned maxRows, unsigned maxColumns)
{
    ChildWriter out(fd);
    const std::vector<unsigned char> bytes = fileBytes(path);
    const BiffFormulas formulas = readBiffFormulas(bytes.data(), bytes.size());
    const auto fail = [&](unsigned char step, unsigned sheet) {
        out.put(kFailed);
        out.put(step);
        out.put(quint32(sheet));
    };
    const void* h = nullptr;
    if (freexl_open(path, &h) != FREEXL_OK) {
        fail(kOpenFailed, 0);
        return;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        fail(kInfoFailed, 0);
        return;
    }
    for (unsigned int s = 0; s < sheets && s < 0xFFFF; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(s), &name) != FREEXL_OK ||
            freexl_select_active_worksheet(h, static_cast<unsigned short>(s)) != FREEXL_OK) {
            fail(kSheetFailed, s);
            return;
        }
        const size_t nameLength = name ? std::strlen(name) : 0;
        out.put(kSheet);
        out.put(quint32(nameLength));
        out.put(name, nameLength);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) {
            fail(kDimensionsFailed, s);
            return;
        }
        if (rows > maxRows || cols > maxColumns) {
            fail(kBeyondLimits, s);
            return;
        }
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                    continue;
                if (v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE) {
                    out.put(kNumber);
                    out.put(quint32(r));
                    out.put(quint16(c));
                    out.put(v.type == FREEXL_CELL_INT ? double(v.value.int_value)
                                                      : v.value.double_value);
                } else if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT ||
                           v.type == FREEXL_CELL_DATE || v.type == FREEXL_CELL_DATETIME ||
                           v.type == FREEXL_CELL_TIME) {
                    const char* text = v.value.text_value ? v.value.text_value : "";
                    const size_t length = std::strlen(text);
                    out.put(kText);
                    out.put(quint32(r));
                    out.put(quint16(c));
                    out.put(static_cast<unsigned char>(v.type));
                    out.put(quint32(length));
                    out.put(text, length);
                }
            }
        if (const std::vector<BiffFormulaResult>* results = formulas.sheet(s))
            putFormulaResults(out, *results, formulas.date1904);
    }
    out.put(kDone);
    freexl_close(h);
}

QVariant textValue(unsigned char type, const QByteArray& text)
{
    switch (type) {
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(text);
    case FREEXL_CELL_DATE:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case FREEXL_CELL_DATETIME:
        return QDateTime::fromString(QString::fromLatin1(text),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME:
        return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
    default:
        return {};
    }
}

// A formula's date, date and time or time from its serial; the number when
// it is out of any calendar.
QVariant serialValue(unsigned char type, double serial)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return serial;
    const qint64 days = qint64(std::floor(serial));
    const qint64 ms = std::llround((serial - double(days)) * 86'400'000.0);
    const QDate date = QDate(1899, 12, 30).addDays(days + ms / 86'400'000);
    const QTime time = QTime(0, 0).addMSecs(int(ms % 86'400'000));
    switch (type) {
    case BiffFormulaResult::Date:
        return date;
    case BiffFormulaResult::DateTime:
        return QDateTime(date, time);
    default:
        return time;
    }
}

// The pipe's bytes as the caller reads them, with a deadline for the child.
class ChildReader
{
public:
    ChildReader(int fd, pid_t child) : m_fd(fd), m_child(child) { m_timer.start(); }
    // False at the end of the data (the child ended or failed).
    bool get(void* data, size_t size)
    {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            if (m_pos == m_end && !fill())
                return false;
            const size_t n = std::min(size, m_end - m_pos);
            std::memcpy(p, m_buffer + m_pos, n);
            m_pos += n;
            p += n;
            size -= n;
        }
        return true;
    }
    template <typename T> bool get(T* value) { return get(value, sizeof *value); }
    bool timedOut() const { return m_timedOut; }

private:
    bool fill()
    {
        for (;;) {
            const qint64 left = kLimitMs - m_timer.elapsed();
            if (left <= 0) {
                m_timedOut = true;
                ::kill(m_child, SIGKILL);
                return false;
            }
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 1000)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            const ssize_t n = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_pos = 0;
            m_end = size_t(n);
            return true;
        }
    }

    static constexpr qint64 kLimitMs = 120'000;
    int m_fd;
    pid_t m_child;
    QElapsedTimer m_timer;
    char m_buffer[1 << 16];
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_timedOut = false;
};

// The conversions libfreexl asks of iconv are loaded before the child is
// made, so that it never loads a module while another thread of the caller
// might have held the loader's lock at the fork.
void preloadConversions()
{
    static const bool loaded = [] {
        for (const char* from : {"UTF-16LE", "CP1251", "CP1252", "CP437"}) {
            const iconv_t cd = iconv_open("UTF-8", from);
            if (cd != iconv_t(-1))
                iconv_close(cd);
        }
        return true;
    }();
    Q_UNUSED(loaded);
}

} // namespace

std::unique_ptr<Workbook> readXls(const QString& fileName, const ReadLimits& limits)
{
    // Through the door of chosen files; the child reads the very file the
    // door looked at, which it holds open from its parent.
    std::optional<os::ChosenFile> chosen;
    try {
        chosen.emplace(fileName, os::FileKind{QStringLiteral("книгу Excel 97–2003"), limits.maxPartSize});
    } catch (const os::EChosenFile& e) {
        throw FileError(e.message());
    }
    const QString damaged =
        QStringLiteral("это не книга Excel 97–2003 (.xls) или она повреждена.");
    preloadConversions();
    const QByteArray path = QFile::encodeName(chosen->openPath());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw readError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw readError(fileName, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (child == 0) {
        ::close(fds[0]);
        limitChildMemory();
        readInChild(path.constData(), fds[1], unsigned(kMaxRows), unsigned(kMaxColumns));
        _exit(0);
    }
    ::close(fds[1]);
    // The child is waited for however the reading ends.
    struct Reap
    {
        int fd;
        pid_t pid;
        ~Reap()
        {
            ::close(fd);
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    } reap{fds[0], child};

    ChildReader in(fds[0], child);
    auto book = std::make_unique<Workbook>();
    CellCounter counter{limits.maxCells};
    Sheet* sheet = nullptr;
    for (;;) {
        char kind = 0;
        if (!in.get(&kind))
            throw readError(fileName, in.timedOut()
                                          ? QStringLiteral("файл читается слишком долго.")
                                          : damaged);
        if (kind == kDone)
            break;
        if (kind == kFailed) {
            unsigned char step = 0;
            quint32 s = 0;
            if (!in.get(&step) || !in.get(&s))
                throw readError(fileName, damaged);
            const QString name = sheet ? sheet->name() : QString();
            switch (step) {
            case kInfoFailed:
                throw readError(fileName, QStringLiteral("не удалось прочитать список листов."));
            case kSheetFailed:
                throw readError(fileName,
                                QStringLiteral("не удалось прочитать лист %1.").arg(s + 1));
            case kDimensionsFailed:
                throw readError(fileName, QStringLiteral("не удалось прочитать лист «%1».").arg(name));
            case kBeyondLimits:
                throw readError(fileName,
                                QStringLiteral("лист «%1» выходит за пределы %2 строк и %3 столбцов.")
                                    .arg(name)
                                    .arg(kMaxRows)
                                    .arg(kMaxColumns));
            default:
                throw readError(fileName, damaged);
            }
        }
        if (kind == kSheet) {
            quint32 length = 0;
            if (!in.get(&length) || length > 4096)
                throw readError(fileName, damaged);
            QByteArray name(qsizetype(length), Qt::Uninitialized);
            if (!in.get(name.data(), length))
                throw readError(fileName, damaged);
            sheet = &book->sheet(book->insertSheet(book->sheetCount() + 1, QString::fromUtf8(name)));
            continue;
        }
        quint32 r = 0;
        quint16 c = 0;
        if (!sheet || (kind != kNumber && kind != kText && kind != kSerial && kind != kNoResult) ||
            !in.get(&r) || !in.get(&c) || r >= quint32(kMaxRows) || c >= kMaxColumns)
            throw readError(fileName, damaged);
        QVariant value;
        if (kind == kNoResult) {
            sheet->markFormulaWithoutResult(int(c) + 1, int(r) + 1);
            continue;
        }
        if (kind == kSerial) {
            unsigned char type = 0;
            double serial = 0;
            if (!in.get(&type) || !in.get(&serial))
                throw readError(fileName, damaged);
            value = serialValue(type, serial);
        } else if (kind == kNumber) {
            double d = 0;
            if (!in.get(&d))
                throw readError(fileName, damaged);
            value = d;
        } else {
            unsigned char type = 0;
            quint32 length = 0;
            if (!in.get(&type) || !in.get(&length) || length > quint32(limits.maxPartSize))
                throw readError(fileName, damaged);
            QByteArray text(qsizetype(length), Qt::Uninitialized);
            if (!in.get(text.data(), length))
                throw readError(fileName, damaged);
            value = textValue(type, text);
        }
        if (!value.isValid())
            continue;
        counter.add(fileName);
        sheet->setValue(int(c) + 1, int(r) + 1, value);
    }
    if (book->sheetCount() == 0)
        throw readError(fileName, QStringLiteral("в книге нет листов."));
    return book;
}

} // namespace office
