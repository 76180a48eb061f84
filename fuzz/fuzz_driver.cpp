// The main program of a fuzz target built without libFuzzer: replays the
// files it is given, or with "--smoke N" runs N inputs made from a fixed
// seed, so the suite can run every target briefly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--smoke") == 0) {
        const long count = std::strtol(argv[2], nullptr, 10);
        std::mt19937 random(12345);
        std::vector<uint8_t> input;
        for (long i = 0; i < count; ++i) {
            input.resize(random() % 4096);
            for (uint8_t& b : input) b = static_cast<uint8_t>(random());
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        std::printf("%ld inputs\n", count);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE... | --smoke N\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
