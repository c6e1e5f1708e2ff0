// libFuzzer target for the course data file reader. Any input must either load
// or fail with EReadError, from memory and through a small window alike; a
// file that loads must save to the newest layout, and that layout must load
// and save again to the same bytes.
#include "import/ExtFile.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray saved;
    try {
        saved = ExtCourseFile::load(bytes).save();
    } catch (const EReadError&) {
    }

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QByteArray savedThroughWindow;
    try {
        ExtReader stream(device, 29);
        savedThroughWindow = ExtCourseFile::read(stream).save();
    } catch (const EReadError&) {
    }
    if (saved != savedThroughWindow) {
        std::fprintf(stderr, "reading through a window differs from reading from memory\n");
        std::abort();
    }
    if (saved.isEmpty())
        return 0;

    QByteArray again;
    try {
        again = ExtCourseFile::load(saved).save();
    } catch (const EReadError& e) {
        std::fprintf(stderr, "a saved file does not load: %s\n", e.what());
        std::abort();
    }
    if (again != saved) {
        std::fprintf(stderr, "saving is not stable\n");
        std::abort();
    }
    return 0;
}
