// Runs a fuzz entry over seed inputs, in place of libFuzzer: each file named
// (or each file of a folder named), then cut and flipped copies of it, so
// that the entry meets its seeds' damaged forms too. Arguments that begin
// with '-' are libFuzzer's and are passed over. A crash or an abort of the
// entry fails the run; so does a run with no seed at all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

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

void run(const std::vector<uint8_t>& input)
{
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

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
    size_t inputs = 0;
    run({});
    ++inputs;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(in), {}};
        run(seed);
        ++inputs;
        const size_t n = seed.size();
        for (size_t cut : {n / 4, n / 2, n - n / 8, n ? n - 1 : 0}) {
            if (cut < n) {
                run(std::vector<uint8_t>(seed.begin(), seed.begin() + std::ptrdiff_t(cut)));
                ++inputs;
            }
        }
        for (size_t k = 0; n && k < 16; ++k) {
            std::vector<uint8_t> flipped = seed;
            flipped[(n * k) / 16] ^= 0xff;
            run(flipped);
            ++inputs;
        }
    }
    std::printf("%zu inputs from %zu seeds, none failed\n", inputs, files.size());
    return 0;
}
