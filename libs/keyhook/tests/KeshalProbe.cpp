// keshal_probe <library> <calls>: loads the library the way the testing client
// does, calls SetHook <calls> times, prints the results on one line ("1 0"),
// then keeps the library until its standard input closes and ends normally.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: keshal_probe <library> <calls>\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using SetHookFn = bool (*)();
    auto setHook = reinterpret_cast<SetHookFn>(dlsym(library, "SetHook"));
    if (!setHook) {
        std::fprintf(stderr, "SetHook is not exported\n");
        return 2;
    }
    const int calls = std::atoi(argv[2]);
    for (int i = 0; i < calls; ++i)
        std::printf(i == 0 ? "%d" : " %d", setHook() ? 1 : 0);
    std::printf("\n");
    std::fflush(stdout);

    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
