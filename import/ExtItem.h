#pragma once

// The course data file: primitive encodings, the file header, the counts block
// and the base classes of its records. Texts stay Windows-1251 bytes here, so a
// file read and written again keeps every byte; decoding belongs to whoever
// shows or stores a text.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

// Any failure of reading a course data file: the file ends early, a size or a
// count cannot be right, a blob comes up short.
class EReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The first 25 bytes are not the header of a course data file.
class EExtFormatError : public EReadError
{
public:
    using EReadError::EReadError;
};

// The header is sound but names a version this reader does not know.
class EExtVersionError : public EReadError
{
public:
    explicit EExtVersionError(int version);
    int version() const { return m_version; }

private:
    int m_version;
};

inline constexpr int ExtMinVersion = 3;
inline constexpr int ExtMaxVersion = 23;
inline constexpr char ExtSignature[] = "Kestrova_JX_Data";
inline constexpr int ExtSignatureLength = 16;
inline constexpr int ExtSignatureFieldSize = 20; // the field holds 4 bytes nobody looks at
inline constexpr int ExtHeaderSize = 25;
inline constexpr int ExtCountsSize = 32;
inline constexpr int ExtSectionsOffset = ExtHeaderSize + ExtCountsSize;
inline constexpr int ExtExtraHeaderSize = 16;

// Reads a course data file, either held in memory or from a file through a
// window that is reused, so that reading a large file allocates nothing but
// the records. Every read checks the bytes left first, so a size or count
// field from a damaged file can never make us allocate more than the file
// itself holds.
class ExtReader
{
public:
    explicit ExtReader(QByteArray data);
    // The device must be open, random-access and stay unchanged while read.
    explicit ExtReader(QIODevice& device, qint64 windowSize = 1 << 20);

    qint64 pos() const { return m_endPos - (m_end - m_cur); }
    qint64 size() const { return m_size; }
    qint64 left() const { return m_size - pos(); }
    void seek(qint64 pos);

    void read(void* buffer, qint64 count)
    {
        if (m_end - m_cur >= count) {
            std::memcpy(buffer, m_cur, size_t(count));
            m_cur += count;
        } else {
            readSlow(static_cast<char*>(buffer), count);
        }
    }
    qint32 readInt32()
    {
        if (m_end - m_cur >= 4) {
            const qint32 value = qFromLittleEndian<qint32>(m_cur);
            m_cur += 4;
            return value;
        }
        qint32 value;
        readSlow(reinterpret_cast<char*>(&value), 4);
        return qFromLittleEndian(value);
    }
    QByteArray readBytes(qint64 count);

    // Fails unless count items of at least itemSize bytes each can still follow.
    void checkCount(qint64 count, qint64 itemSize) const;

private:
    void readSlow(char* buffer, qint64 count);
    [[noreturn]] void failShort(qint64 needed) const;

    QByteArray m_data; // the whole file, or the window over the device
    QIODevice* m_device = nullptr;
    const char* m_cur;
    const char* m_end;
    qint64 m_endPos; // file position of m_end
    qint64 m_size;
};

// Writes a course data file into memory.
class ExtWriter
{
public:
    qint64 pos() const { return m_data.size(); }
    void reserve(qint64 size) { m_data.reserve(size); }
    void writeInt32(qint32 value)
    {
        const qint32 le = qToLittleEndian(value);
        m_data.append(reinterpret_cast<const char*>(&le), 4);
    }
    void writeBytes(const char* data, qint64 count) { m_data.append(data, count); }
    void writeBytes(const QByteArray& data) { m_data.append(data); }
    // Fills in an int written earlier, such as the offset of the extra block.
    void patchInt32(qint64 at, qint32 value);

    const QByteArray& data() const { return m_data; }
    QByteArray take() { return std::exchange(m_data, QByteArray()); }

private:
    QByteArray m_data;
};

using TIntList = QList<qint32>;
using TIntPairList = QList<std::pair<qint32, qint32>>;
using TStrList = QList<QByteArray>;

qint32 ReadInt(ExtReader& stream);
QByteArray ReadStr(ExtReader& stream);
void ReadBlob(ExtReader& stream, QByteArray& target);
void ReadIntList(ExtReader& stream, TIntList& list);
void ReadIntPairList(ExtReader& stream, TIntPairList& list);
void ReadStrList(ExtReader& stream, TStrList& list);
double ReadTime(ExtReader& stream);

void WriteInt(ExtWriter& stream, qint32 value);
void WriteStr(ExtWriter& stream, const QByteArray& text);
void WriteBlob(ExtWriter& stream, const QByteArray& source);
void WriteIntList(ExtWriter& stream, const TIntList& list);
void WriteIntPairList(ExtWriter& stream, const TIntPairList& list);
void WriteStrList(ExtWriter& stream, const TStrList& list);
void WriteTime(ExtWriter& stream, double time);

// Base of every record kind. The default member initialisers of a kind are its
// defaults for fields that an older file lacks.
class TExtItem
{
public:
    virtual ~TExtItem() = default;

    // The version of the file the record was read from.
    int Version = ExtMaxVersion;

    // Writes the record in the layout of the newest version.
    virtual void Save(ExtWriter& stream) const = 0;
    // Reads the record in the layout of Version.
    virtual void Load(ExtReader& stream) = 0;

    template <class T> static T Create(ExtReader& stream, int version)
    {
        T item;
        item.Version = version;
        item.Load(stream);
        return item;
    }

protected:
    TExtItem() = default;
    TExtItem(const TExtItem&) = default;
    TExtItem(TExtItem&&) noexcept = default;
    TExtItem& operator=(const TExtItem&) = default;
    TExtItem& operator=(TExtItem&&) noexcept = default;
};

// Every record starts with an int or a string length.
inline constexpr qint64 ExtMinRecordSize = 4;

// An ordered list that owns its records. A deque, so that a reference to a
// record stays valid while more are added.
template <class T> class TExtItemList
{
public:
    int Add(T item)
    {
        m_items.push_back(std::move(item));
        return Count() - 1;
    }
    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    T& Items(int index) { return m_items.at(size_t(index)); }
    const T& Items(int index) const { return m_items.at(size_t(index)); }
    T& last() { return m_items.back(); }
    void Clear() { m_items.clear(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    void SaveItems(ExtWriter& stream) const
    {
        WriteInt(stream, Count());
        SaveRecords(stream);
    }
    void LoadItems(ExtReader& stream, int version)
    {
        LoadRecords(stream, ReadInt(stream), version);
    }

    // A section of the file: the records without a count of their own.
    void SaveRecords(ExtWriter& stream) const
    {
        for (const T& item : m_items)
            item.Save(stream);
    }
    void LoadRecords(ExtReader& stream, qint32 count, int version)
    {
        if (count <= 0)
            return;
        // Nothing is sized by the count: a record in memory is far larger than
        // its smallest encoding, so a lying count must not allocate.
        stream.checkCount(count, ExtMinRecordSize);
        for (qint32 i = 0; i < count; ++i)
            m_items.push_back(TExtItem::Create<T>(stream, version));
    }

private:
    std::deque<T> m_items;
};

// The counts block; entries that the file's version does not use are kept as
// read but ignored.
struct TExtCounts
{
    qint32 Zuns = 0;
    qint32 Headers = 0;
    qint32 Questions = 0;
    qint32 Tests = 0;
    qint32 Terms = 0;
    qint32 Pages = 0;
    qint32 Lessons = 0;
    qint32 ExtraOffset = 0;
};

struct TExtExtraHeader
{
    qint32 Size = 0;
    qint32 Fragments = 0;
    qint32 Experiments = 0;
    qint32 ExperimentFiles = 0;
};

// What the first bytes of a file say about the rest: the version, how many
// records each section holds under the version's rules and where the extra
// data lies.
struct ExtFileLayout
{
    int Version = ExtMaxVersion;
    QByteArray SignaturePad; // bytes 17 to 20 of the signature field
    TExtCounts Counts;
    TExtExtraHeader Extra;

    int zunCount() const { return qMax(0, Counts.Zuns); }
    // A file without learning elements has no header section at all.
    int headerCount() const { return Counts.Zuns > 0 ? qMax(0, Counts.Headers) : 0; }
    int questionCount() const { return qMax(0, Counts.Questions); }
    int testCount() const { return qMax(0, Counts.Tests); }
    int termCount() const { return Version >= 13 ? qMax(0, Counts.Terms) : 0; }
    int pageCount() const { return Version >= 17 ? qMax(0, Counts.Pages) : 0; }
    int lessonCount() const { return Version >= 19 ? qMax(0, Counts.Lessons) : 0; }

    bool hasExtraBlock() const { return Version >= 20 && Counts.ExtraOffset > 0; }
    bool hasExtraData() const { return hasExtraBlock() && Extra.Size > 0; }
    qint64 extraDataOffset() const { return qint64(Counts.ExtraOffset) + Extra.Size; }
    int fragmentCount() const { return hasExtraData() ? qMax(0, Extra.Fragments) : 0; }
    int experimentCount() const
    {
        return hasExtraData() && Version >= 22 ? qMax(0, Extra.Experiments) : 0;
    }
    int experimentFileCount() const
    {
        return hasExtraData() && Version >= 22 ? qMax(0, Extra.ExperimentFiles) : 0;
    }
};

// Reads the header, the counts block and, where there is one, the extra
// header; leaves the stream at the first section. Throws EExtFormatError for a
// file that is not a course data file and EExtVersionError for a version
// outside 3 to 23.
ExtFileLayout ReadExtLayout(ExtReader& stream);

// Writes the 25-byte header.
void WriteExtHeader(ExtWriter& stream, int version, const QByteArray& signaturePad = {});
void WriteExtCounts(ExtWriter& stream, const TExtCounts& counts);
