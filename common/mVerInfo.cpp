#include "mVerInfo.h"

#include "platform/os/Convert.h"
#include "platform/os/Paths.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <functional>

namespace {

// The marker's magic, assembled at run time so that this code does not carry
// the magic in one piece and mistake itself for a marked file.
QByteArray markerMagic()
{
    QByteArray m(1, '\x01');
    m += "KESTROVA-FILE-";
    m += "VERSION:";
    return m;
}

// Reads "a.b.c.d" followed by NUL at p; false when the bytes are no marker.
bool parseMarker(const char* p, const char* end, TVerRec& ver)
{
    std::uint32_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        int digits = 0;
        std::uint64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9' && digits < 10) {
            v = v * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || v > 0xFFFFFFFFull || p >= end)
            return false;
        parts[i] = static_cast<std::uint32_t>(v);
        const char expected = i < 3 ? '.' : '\0';
        if (*p != expected)
            return false;
        ++p;
    }
    ver.Major = static_cast<std::int32_t>(parts[0]);
    ver.Minor = static_cast<std::int32_t>(parts[1]);
    ver.Release = static_cast<std::int32_t>(parts[2]);
    ver.Build = static_cast<std::int32_t>(parts[3]);
    return true;
}

} // namespace

TVerRec GetFileVersion(const QString& FileName)
{
    TVerRec ver;
    QFile f(FileName.isEmpty() ? os::Paths::programFile() : FileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return ver;
    const uchar* mapped = f.map(0, f.size());
    QByteArray readIn;
    const char* begin;
    const char* end;
    if (mapped) {
        begin = reinterpret_cast<const char*>(mapped);
        end = begin + f.size();
    } else {
        readIn = f.readAll();
        begin = readIn.constData();
        end = begin + readIn.size();
    }
    const QByteArray magic = markerMagic();
    const std::boyer_moore_horspool_searcher searcher(magic.begin(), magic.end());
    for (const char* at = begin;;) {
        const char* hit = std::search(at, end, searcher);
        if (hit == end)
            break;
        if (parseMarker(hit + magic.size(), end, ver))
            break;
        ver = TVerRec();
        at = hit + 1;
    }
    if (mapped)
        f.unmap(const_cast<uchar*>(mapped));
    return ver;
}

QString GetFileVerStr(const QString& FileName, bool Full)
{
    return VerToStr(GetFileVersion(FileName), Full);
}

QString VerToStr(const TVerRec& Ver, bool Full)
{
    return Full ? QString::asprintf("%d.%d.%d.%d", Ver.Major, Ver.Minor, Ver.Release, Ver.Build)
                : QString::asprintf("%d.%d", Ver.Major, Ver.Minor);
}

TVerRec StrToVer(const QString& S)
{
    TVerRec ver;
    QString rest = S;
    std::int32_t* firstThree[3] = {&ver.Major, &ver.Minor, &ver.Release};
    for (std::int32_t* part : firstThree) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            continue; // an empty part: 0, nothing removed
        *part = os::strToIntDef(QStringView(rest).left(dot), 0);
        rest.remove(0, dot + 1);
    }
    ver.Build = os::strToIntDef(rest, 0);
    return ver;
}

bool VerGreater(const QString& A, const QString& B)
{
    // Fixed-width text compared as text, as the Windows programs did: for
    // parts from 0 to 999,999,999 it is a numeric comparison part by part.
    const auto fmt = [](const TVerRec& v) {
        return QString::asprintf("%9d%9d%9d%9d", v.Major, v.Minor, v.Release, v.Build);
    };
    return fmt(StrToVer(A)) > fmt(StrToVer(B));
}
