/*
 * Reads the stored results of formula cells from an old binary Excel book held in memory. The
 * book's stream is first lifted out of its compound file by following sector chains, then walked
 * record by record: the opening part gives the sheets' starts, the cell formats and the code page,
 * and each sheet's part gives its formulas' values, whose kind depends on those formats. The input
 * is only pointed to, so it must stay in place during the call.
 */
#include "BiffFormulas.h"

#include <cstdint>
#include <cstring>
#include <map>

#include <iconv.h>

namespace office::detail {

namespace {

uint16_t u16(const unsigned char* p)
{
    // Low byte first whatever the host's order, and with no demand on alignment: the bytes 00 06
    // give 0x0600. The caller has to make sure that both bytes are there.
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t u32(const unsigned char* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would overflow
    // when shifted by 24.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

double f64(const unsigned char* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void appendUtf8(std::string& out, uint32_t c)
{
    // Example: 0x416 takes the second branch and gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The characters of a BIFF8 string: `count` characters from p (at most
// `size` bytes), 16-bit when `wide`, else the low bytes of UTF-16.
std::string biff8Text(const unsigned char* p, size_t size, size_t count, bool wide)
{
    std::string out;
    const size_t step = wide ? 2 : 1;
    // Ends at whichever comes first, the count or the bytes: 5 bytes of wide text give two units,
    // and the odd byte is left out.
    for (size_t i = 0; i < count && (i + 1) * step <= size; ++i) {
        uint32_t c = wide ? u16(p + 2 * i) : p[i];
        // count is in 16-bit units, so a surrogate pair uses up two of them, and the second must
        // lie within both limits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (wide && c >= 0xD800 && c < 0xDC00 && (i + 2) * 2 <= size && i + 1 < count) {
            const uint32_t low = u16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

// An 8-bit text of an older (BIFF5) book in its code page.
std::string codePageText(const unsigned char* p, size_t size, unsigned codePage)
{
    std::string out;
    const std::string from = "CP" + std::to_string(codePage);
    // With code page 0, or one that iconv does not know, each byte is taken as the code point of
    // the same number.
    const iconv_t cd = codePage == 0 ? iconv_t(-1) : iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1)) {
        for (size_t i = 0; i < size; ++i)
            appendUtf8(out, p[i]);
        return out;
    }
    std::string buffer(size * 4 + 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    size_t inLeft = size;
    char* dst = buffer.data();
    size_t outLeft = buffer.size();
    // When iconv stops on an error it leaves both pointers where it stopped, so the next call goes
    // on from there. Each failed round takes at least one byte off inLeft, so the loop ends.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
        // A byte the code page has not: skipped.
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    buffer.resize(buffer.size() - outLeft);
    return buffer;
}

// The compound file's stream named "Workbook" (or "Book", of a BIFF5 book).
class CompoundFile
{
public:
    CompoundFile(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    std::vector<unsigned char> workbookStream()
    {
        static const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        // The header is 512 bytes long, and this check covers the fixed offsets read from it
        // later: the 109 FAT sector numbers from 0x4C end at 76 + 436 = 512.
        if (m_size < 512 || std::memcmp(m_data, signature, sizeof signature) != 0)
            return {};
        const unsigned shift = u16(m_data + 0x1E);
        const unsigned miniShift = u16(m_data + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return {};
        m_sectorSize = size_t(1) << shift;
        // Fills m_fat, which stream() follows, so it must come after m_sectorSize is set and
        // before the first call of stream().
        readFat();
        const std::vector<unsigned char> directory = stream(u32(m_data + 0x30), ~size_t(0));
        const uint32_t cutoff = u32(m_data + 0x38);
        std::vector<unsigned char> miniStream;
        std::vector<uint32_t> miniFat;
        for (size_t e = 0; e + 128 <= directory.size(); e += 128) {
            const unsigned char* entry = directory.data() + e;
            const unsigned type = entry[0x42];
            const uint32_t start = u32(entry + 0x74);
            const size_t size = u32(entry + 0x78);
            // The root entry: its own stream holds the small streams of the others. It comes first
            // in a directory, so the mini stream and its table are ready when the book's entry is
            // reached.
            if (type == 5) {
                miniStream = stream(start, size);
                const std::vector<unsigned char> fatBytes = stream(u32(m_data + 0x3C), ~size_t(0));
                for (size_t i = 0; i + 4 <= fatBytes.size(); i += 4)
                    miniFat.push_back(u32(fatBytes.data() + i));
                continue;
            }
            if (type != 2 || !isWorkbookName(entry))
                continue;
            if (size >= cutoff)
                return stream(start, size);
            // A small stream lies in the mini stream, in 64-byte sectors.
            std::vector<unsigned char> out;
            std::vector<bool> seen(miniFat.size(), false);
            uint32_t sector = start;
            // End marks are numbers far beyond the table, so the first test ends a chain at them;
            // seen ends one that runs in a circle.
            while (sector < miniFat.size() && out.size() < size && !seen[sector]) {
                seen[sector] = true;
                const size_t at = size_t(sector) * 64;
                if (at + 64 > miniStream.size())
                    break;
                out.insert(out.end(), miniStream.begin() + long(at), miniStream.begin() + long(at + 64));
                sector = miniFat[sector];
            }
            // The last sector is padded: a stream of 100 bytes fills two sectors, 128 bytes, and
            // is cut to 100.
            if (out.size() > size)
                out.resize(size);
            return out;
        }
        return {};
    }

private:
    static bool isWorkbookName(const unsigned char* entry)
    {
        // The length counts bytes with the closing null: 18 for "Workbook", 10 for "Book". Setting
        // bit 0x20 on both sides compares the letters without regard to case.
        const unsigned length = u16(entry + 0x40);
        for (const char* name : {"Workbook", "Book"}) {
            const size_t n = std::strlen(name);
            if (length != (n + 1) * 2)
                continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i) {
                const uint16_t c = u16(entry + 2 * i);
                same = c < 0x80 && (c | 0x20) == uint16_t(name[i] | 0x20);
            }
            if (same)
                return true;
        }
        return false;
    }

    const unsigned char* sector(uint32_t n) const
    {
        // The header takes the place of one sector, so sector 0 starts at m_sectorSize. A sector
        // not wholly inside the file gives null. The widening comes before the + 1, which would
        // wrap 0xFFFFFFFF to 0 in a 32-bit number.
        const size_t at = (size_t(n) + 1) * m_sectorSize;
        return at + m_sectorSize <= m_size ? m_data + at : nullptr;
    }

    // The FAT, no longer than the file has sectors (a larger one names
    // sectors that are not there).
    void readFat()
    {
        const size_t sectors = m_size / m_sectorSize;
        std::vector<uint32_t> fatSectors;
        for (size_t i = 0; i < 109; ++i)
            fatSectors.push_back(u32(m_data + 0x4C + 4 * i));
        // More FAT sectors are listed in a chain of DIFAT sectors.
        uint32_t difat = u32(m_data + 0x44);
        // The last number of a DIFAT sector is the link to the next: 512 bytes hold 128 numbers,
        // 127 for FAT sectors and one link.
        const size_t perSector = m_sectorSize / 4 - 1;
        for (size_t steps = 0; difat < 0xFFFFFFFA && steps < sectors && fatSectors.size() <= sectors; ++steps) {
            const unsigned char* p = sector(difat);
            if (!p)
                break;
            for (size_t i = 0; i < perSector; ++i)
                fatSectors.push_back(u32(p + 4 * i));
            difat = u32(p + 4 * perSector);
        }
        const size_t fatCount = u32(m_data + 0x2C);
        for (size_t i = 0; i < fatSectors.size() && i < fatCount && m_fat.size() < sectors; ++i) {
            const unsigned char* p = fatSectors[i] < 0xFFFFFFFA ? sector(fatSectors[i]) : nullptr;
            // Stops and does not skip: the place in m_fat is the sector's number, so a gap would
            // shift the entries after it.
            if (!p)
                break;
            for (size_t j = 0; j < m_sectorSize; j += 4)
                m_fat.push_back(u32(p + j));
        }
        if (m_fat.size() > sectors)
            m_fat.resize(sectors);
    }

    // A stream of sectors from `start` along the FAT, at most `size` bytes;
    // a chain that loops or leaves the file ends it.
    std::vector<unsigned char> stream(uint32_t start, size_t size) const
    {
        std::vector<unsigned char> out;
        std::vector<bool> seen(m_fat.size(), false);
        uint32_t n = start;
        while (n < m_fat.size() && out.size() < size && !seen[n]) {
            seen[n] = true;
            const unsigned char* p = sector(n);
            if (!p)
                break;
            out.insert(out.end(), p, p + m_sectorSize);
            n = m_fat[n];
        }
        if (out.size() > size)
            out.resize(size);
        return out;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_sectorSize = 512;
    std::vector<uint32_t> m_fat;
};

struct Record
{
    unsigned type = 0;
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The records of the stream from a position on.
class Records
{
public:
    Records(const std::vector<unsigned char>& stream, size_t from) : m_stream(stream), m_pos(from) {}
    bool next(Record& r)
    {
        // The header is 4 bytes, type and length. On false the position stays where it was.
        if (m_pos + 4 > m_stream.size())
            return false;
        r.type = u16(m_stream.data() + m_pos);
        r.size = u16(m_stream.data() + m_pos + 2);
        if (m_pos + 4 + r.size > m_stream.size())
            return false;
        r.data = m_stream.data() + m_pos + 4;
        m_pos += 4 + r.size;
        return true;
    }
    size_t position() const { return m_pos; }
    void seek(size_t pos) { m_pos = pos; }

private:
    const std::vector<unsigned char>& m_stream;
    size_t m_pos;
};

enum RecordType : unsigned
{
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kArray = 0x0221,
    kTable = 0x0236,
    kString = 0x0207,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809
};

// What a number format makes of a number: a date, a time, both, or none.
BiffFormulaResult::Kind formatKind(unsigned format, const std::map<unsigned, std::string>& formats)
{
    // The numbers of built-in formats are known without a text, so they are settled before the
    // book's own formats are searched.
    if (format >= 14 && format <= 17)
        return BiffFormulaResult::Date;
    if ((format >= 18 && format <= 21) || (format >= 45 && format <= 47))
        return BiffFormulaResult::Time;
    if (format == 22)
        return BiffFormulaResult::DateTime;
    const auto it = formats.find(format);
    if (it == formats.end())
        return BiffFormulaResult::Number;
    // Examples: "dd.mm.yyyy" is a date; "mm:ss" is a time, as the s makes the m minutes; "dd.mm
    // hh:mm" is both.
    bool date = false;
    bool time = false;
    bool month = false;
    const std::string& f = it->second;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = char(f[i] | 0x20);
        // Quoted, bracketed and escaped characters are no codes: without the skips the d in
        // "[Red]0.00" would make a date of it.
        if (f[i] == '"') {
            i = f.find('"', i + 1);
            if (i == std::string::npos)
                break;
        } else if (f[i] == '[') {
            i = f.find(']', i + 1);
            if (i == std::string::npos)
                break;
        } else if (f[i] == '\\') {
            ++i;
        } else if (c == 'd' || c == 'y') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        }
    }
    // An "m" without hours or seconds is a month.
    date = date || (month && !time);
    if (date && time)
        return BiffFormulaResult::DateTime;
    if (date)
        return BiffFormulaResult::Date;
    return time ? BiffFormulaResult::Time : BiffFormulaResult::Number;
}

const char* errorText(unsigned code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
    }
}

} // namespace

// out.sheets gets one index into out.read for each sheet start found, in the order of the sheet
// records; the results themselves lie in out.read.
BiffFormulas readBiffFormulas(const unsigned char* data, size_t size)
{
    BiffFormulas out;
    CompoundFile file(data, size);
    const std::vector<unsigned char> stream = file.workbookStream();
    Records records(stream, 0);
    Record r;
    // A stream that was not found is empty and ends here too, so the caller gets a result without
    // sheets.
    if (!records.next(r) || r.type != kBof || r.size < 2)
        return out;
    const bool biff8 = u16(r.data) == 0x0600;
    std::vector<size_t> sheetStarts;
    // A cell names its XF record by its place among them, so this list keeps their order; formats
    // are looked up by number.
    std::vector<unsigned> xfFormats;
    std::map<unsigned, std::string> formats;
    unsigned codePage = 1252;
    while (records.next(r) && r.type != kEof) {
        if (r.type == kBoundSheet && r.size >= 4)
            sheetStarts.push_back(u32(r.data));
        else if (r.type == kDateMode && r.size >= 2)
            out.date1904 = u16(r.data) == 1;
        else if (r.type == kCodePage && r.size >= 2)
            codePage = u16(r.data);
        else if (r.type == kXf && r.size >= 4)
            xfFormats.push_back(u16(r.data + 2));
        else if (r.type == kFormat && biff8 && r.size >= 5)
            formats[u16(r.data)] = biff8Text(r.data + 5, r.size - 5, u16(r.data + 2), r.data[4] & 1);
        else if (r.type == kFormat && !biff8 && r.size >= 3)
            formats[u16(r.data)] = std::string(reinterpret_cast<const char*>(r.data + 3),
                                               std::min<size_t>(r.data[2], r.size - 3));
    }
    std::map<size_t, size_t> readAt; // a sheet's start: its results in out.read
    for (const size_t start : sheetStarts) {
        // Sheets that name the same start share one list: starts 500, 900, 500 give the indexes 0,
        // 1, 0 and two lists in out.read.
        if (const auto it = readAt.find(start); it != readAt.end()) {
            out.sheets.push_back(it->second);
            continue;
        }
        readAt[start] = out.read.size();
        out.sheets.push_back(out.read.size());
        std::vector<BiffFormulaResult>& results = out.read.emplace_back();
        records.seek(start);
        // The empty list stays, so the later sheets keep their places.
        if (!records.next(r) || r.type != kBof)
            continue;
        while (records.next(r) && r.type != kEof) {
            // Row, column and XF number take 6 bytes and the value 8, so 14 are needed.
            if (r.type != kFormula || r.size < 14)
                continue;
            BiffFormulaResult result;
            result.row = u16(r.data);
            result.col = u16(r.data + 2);
            const unsigned xf = u16(r.data + 4);
            const unsigned char* value = r.data + 6;
            // As a double, a value with both top bytes 0xFF would be a NaN, so this pattern is
            // free to mark a result that is no plain number; value[0] then says which sort it is.
            if (value[6] != 0xFF || value[7] != 0xFF) {
                result.number = f64(value);
                result.kind = xf < xfFormats.size() ? formatKind(xfFormats[xf], formats) : BiffFormulaResult::Number;
            } else if (value[0] == 1) {
                result.kind = BiffFormulaResult::Number;
                result.number = value[2] ? 1 : 0;
            } else if (value[0] == 2) {
                result.kind = BiffFormulaResult::Text;
                result.text = errorText(value[2]);
            } else if (value[0] == 3) {
                continue; // an empty text: the cell shows nothing
            } else if (value[0] == 0) {
                // The text follows in a STRING record, after the shared or
                // array formula the cell may take part in.
                const size_t after = records.position();
                Record s;
                while (records.next(s) && (s.type == kSharedFormula || s.type == kArray || s.type == kTable)) {
                }
                if (s.type == kString && biff8 && s.size >= 3) {
                    result.kind = BiffFormulaResult::Text;
                    result.text = biff8Text(s.data + 3, s.size - 3, u16(s.data), s.data[2] & 1);
                } else if (s.type == kString && !biff8 && s.size >= 2) {
                    result.kind = BiffFormulaResult::Text;
                    result.text = codePageText(s.data + 2, std::min<size_t>(u16(s.data), s.size - 2), codePage);
                } else {
                    // No text came. Going back lets the sheet's loop see the record just read,
                    // which may be the next cell's formula.
                    records.seek(after);
                }
            }
            results.push_back(std::move(result));
        }
    }
    return out;
}

} // namespace office::detail
