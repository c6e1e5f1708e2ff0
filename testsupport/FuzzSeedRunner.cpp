// Runs a fuzz entry over seed inputs, in place of libFuzzer: each file named
// (or each file of a folder named), then cut and flipped copies of it, so
// that the entry meets its seeds' damaged forms too. Arguments that begin
// with '-' are libFuzzer's and are passed over. Each input runs in a child
// process of its own, held to a memory and a time bound as libFuzzer's
// -rss_limit_mb and -timeout hold it: an input that crashes, aborts, runs
// past the time or takes more memory than the bound fails the run, named
// with what was done to its seed. So does a run with no seed at all.
//   FUZZ_SEED_MEMORY_MB (default 512): what one input may take on top of
//   the runner's own memory; FUZZ_SEED_SECONDS (default 60): its time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

constexpr int kOutOfMemoryExit = 86;

std::vector<std::filesystem::path> seedFiles(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with('-'))
            continue;
        if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.emplace_back(arg);
        }
    }
    return files;
}

long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? value : fallback;
}

// The process's address space or resident memory now, in bytes
// (/proc/self/statm: pages).
long long statmBytes(int field)
{
    std::ifstream statm("/proc/self/statm");
    long long pages[2] = {0, 0};
    statm >> pages[0] >> pages[1];
    return pages[field] * sysconf(_SC_PAGESIZE);
}

void outOfMemory()
{
    static const char text[] = "out of memory: the input asked for more than its bound\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(kOutOfMemoryExit);
}

class Runner
{
public:
    Runner()
        : m_boundBytes(envNumber("FUZZ_SEED_MEMORY_MB", 512) * 1024LL * 1024),
          m_seconds(unsigned(envNumber("FUZZ_SEED_SECONDS", 60)))
    {
    }

    // Runs one input in a child; false (and why, on stderr) when it failed.
    bool run(const std::vector<uint8_t>& input, const std::string& what)
    {
        std::fflush(nullptr);
        // The child starts with the runner's pages (the entry's set-up);
        // what it takes beyond them is the input's.
        const long long residentBefore = statmBytes(1);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return false;
        }
        if (child == 0) {
            // Room for the bound and as much again for what the allocator
            // keeps aside: past that an allocation fails at once, which
            // fails the input, instead of taking the machine.
            const rlim_t room = rlim_t(statmBytes(0) + 2 * m_boundBytes);
            const rlimit limit{room, room};
            setrlimit(RLIMIT_AS, &limit);
            std::set_new_handler(outOfMemory);
            alarm(m_seconds);
            LLVMFuzzerTestOneInput(input.data(), input.size());
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child) {
            std::perror("wait4");
            return false;
        }
        const long long peak = usage.ru_maxrss * 1024LL;
        std::string failure;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            failure = "ran past " + std::to_string(m_seconds) + " s";
        else if (WIFSIGNALED(status))
            failure = std::string("ended by signal ") + strsignal(WTERMSIG(status));
        else if (WEXITSTATUS(status) == kOutOfMemoryExit)
            failure = "asked for more memory than its bound";
        else if (WEXITSTATUS(status) != 0)
            failure = "exited with " + std::to_string(WEXITSTATUS(status));
        else if (peak - residentBefore > m_boundBytes)
            failure = "took " + std::to_string((peak - residentBefore) >> 20) + " MB";
        if (failure.empty())
            return true;
        std::fprintf(stderr, "FAILED: %s (%zu bytes) %s; the bound is %lld MB and %u s an input\n", what.c_str(),
                     input.size(), failure.c_str(), m_boundBytes >> 20, m_seconds);
        return false;
    }

private:
    long long m_boundBytes;
    unsigned m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<std::filesystem::path> files = seedFiles(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "no seed inputs\n");
        return 1;
    }
    Runner runner;
    size_t inputs = 0, failed = 0;
    const auto run = [&](const std::vector<uint8_t>& input, const std::string& what) {
        ++inputs;
        if (!runner.run(input, what))
            ++failed;
    };
    run({}, "the empty input");
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(in), {}};
        const std::string name = file.filename().string();
        run(seed, name);
        const size_t n = seed.size();
        for (size_t cut : {n / 4, n / 2, n - n / 8, n ? n - 1 : 0})
            if (cut < n)
                run(std::vector<uint8_t>(seed.begin(), seed.begin() + std::ptrdiff_t(cut)),
                    name + " cut to " + std::to_string(cut) + " bytes");
        for (size_t k = 0; n && k < 16; ++k) {
            std::vector<uint8_t> flipped = seed;
            const size_t at = (n * k) / 16;
            flipped[at] ^= 0xff;
            run(flipped, name + " with byte " + std::to_string(at) + " flipped");
        }
    }
    std::printf("%zu inputs from %zu seeds, %zu failed\n", inputs, files.size(), failed);
    return failed ? 1 : 0;
}
