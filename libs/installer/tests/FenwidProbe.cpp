// fenwid_probe <library> <export> <arguments...>: calls one export of the
// installer library and writes its result, byte for byte, to standard output.
// An argument "@null" is passed as a null pointer.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

const char* arg(const char* a)
{
    return std::strcmp(a, "@null") == 0 ? nullptr : a;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fenwid_probe <library> <export> <arguments...>\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    void* entry = dlsym(library, argv[2]);
    if (!entry) {
        std::fprintf(stderr, "%s is not exported\n", argv[2]);
        return 2;
    }
    const char* result = nullptr;
    if (argc == 4)
        result = reinterpret_cast<const char* (*)(const char*)>(entry)(arg(argv[3]));
    else if (argc == 5)
        result = reinterpret_cast<const char* (*)(const char*, const char*)>(entry)(arg(argv[3]), arg(argv[4]));
    else if (argc == 6)
        result = reinterpret_cast<const char* (*)(const char*, const char*, const char*)>(entry)(
            arg(argv[3]), arg(argv[4]), arg(argv[5]));
    if (!result)
        return 3;
    std::fwrite(result, 1, std::strlen(result), stdout);
    return 0;
}
