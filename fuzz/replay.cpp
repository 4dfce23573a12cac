// The regression driver: runs a fuzz target's LLVMFuzzerTestOneInput on every file
// named on the command line, or on every regular file of each directory named (not
// recursing, in name order), and once on the empty input. Built with any compiler and
// no libFuzzer, so the corpora replay as ordinary tests. A failed check aborts inside
// the target; a path that cannot be read fails the run. Cost: one read per file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool run_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "replay: cannot open %s\n", path.string().c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
        return false;
    }
    // A copy of exactly the file's size, so that the sanitizers catch a read past it.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    static const std::uint8_t none[1] = {0};
    LLVMFuzzerTestOneInput(input.empty() ? none : input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
        return 2;
    }
    static const std::uint8_t empty[1] = {0};
    LLVMFuzzerTestOneInput(empty, 0);  // as libFuzzer begins
    long count = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path path(argv[i]);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec)) files.push_back(it->path());
            if (ec) {
                std::fprintf(stderr, "replay: cannot list %s\n", path.string().c_str());
                return 1;
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                if (!run_file(file)) return 1;
                ++count;
            }
        } else {
            if (!run_file(path)) return 1;
            ++count;
        }
    }
    std::printf("replay: %ld inputs passed\n", count);
    return 0;
}
