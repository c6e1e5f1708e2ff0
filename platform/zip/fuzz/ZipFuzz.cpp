// The zip reader on any bytes: it opens the archive or refuses it, and reads
// every entry with no password, the packet password and a wrong one, within
// a small entry limit. Only zipfile::Error may come out.
#include "platform/zip/ZipArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

zipfile::Bounds fuzzBounds()
{
    zipfile::Bounds bounds;
    bounds.maxEntrySize = 1 << 20;
    return bounds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        zipfile::Reader r(bytes, QStringLiteral("fuzz.zip"), fuzzBounds());
        for (int i = 0; i < r.count() && i < 64; ++i) {
            (void)r.name(i);
            (void)r.isEncrypted(i);
            for (const QByteArray& password :
                 {QByteArray(), QByteArray("zip840275163"), QByteArray("x")}) {
                try {
                    (void)r.read(i, password);
                } catch (const zipfile::Error&) {
                }
            }
        }
    } catch (const zipfile::Error&) {
    }
    return 0;
}
