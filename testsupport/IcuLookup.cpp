// The embedded Firebird engine looks for the ICU library by trying every
// version it knows, some hundred and sixty names, each a dlopen through the
// library search path that maps and unmaps the loader's cache: most of a
// second of system time in every test process that attaches a database.
// Every test binary links and exports this dlopen (see CMakeLists.txt). It
// sends the engine's probes for other versions than the installed one
// straight to a path that does not exist (a quick failure with the loader's
// own error text) and passes every other call through.

#ifdef SUITE_ICU_VERSION
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode)
{
    using Dlopen = void* (*)(const char*, int);
    static const Dlopen next = reinterpret_cast<Dlopen>(::dlsym(RTLD_NEXT, "dlopen"));
    if (file) {
        const char* base = std::strrchr(file, '/');
        base = base ? base + 1 : file;
        for (const char* prefix : {"libicuuc.so.", "libicui18n.so."}) {
            const std::size_t n = std::strlen(prefix);
            if (std::strncmp(base, prefix, n) == 0 && std::strcmp(base + n, SUITE_ICU_VERSION) != 0)
                return next("/nonexistent/icu-version-skipped", mode);
        }
    }
    return next(file, mode);
}
#endif
