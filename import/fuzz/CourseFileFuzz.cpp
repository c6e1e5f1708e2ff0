// libFuzzer target for the course data file reader. Any input must either load
// or fail with EReadError; a file that loads must save to the newest layout,
// and that layout must load and save again to the same bytes.
#include "ExtFile.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     qsizetype(size));
    ExtCourseFile file;
    try {
        file = ExtCourseFile::load(bytes);
    } catch (const EReadError&) {
        return 0;
    }
    const QByteArray saved = file.save();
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
