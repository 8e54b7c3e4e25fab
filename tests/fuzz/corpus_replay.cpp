// The main of a fuzz target in a test build: feeds it every input of the
// folders (or files) named on the command line, each whole and then cut short
// at every length, and fails when there is no input at all. The target itself
// aborts on a wrong result; the sanitizers stop it on a memory error.
//   fuzz_NAME CORPUS-FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each prefix is copied into a buffer of its own length, so the sanitizer
// sees a read past its end as one.
void Replay(const std::vector<uint8_t>& input) {
    for (size_t length = input.size() + 1; length-- > 0;) {
        const std::vector<uint8_t> prefix(input.begin(),
                                          input.begin() + static_cast<std::ptrdiff_t>(length));
        LLVMFuzzerTestOneInput(prefix.data(), prefix.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(named, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(named))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            std::fprintf(stderr, "%s: no such corpus\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to replay\n");
        return 1;
    }
    // The same order on every machine, so a failure is found again.
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::printf("%s\n", path.filename().c_str());
        std::fflush(stdout);
        Replay(ReadAll(path));
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
