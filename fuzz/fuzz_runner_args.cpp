// Fuzz target: the runner's command line. The input is split at zero bytes
// into arguments; parsing must give options or a reason, never crash.
#include <string>
#include <vector>

#include "platform/headless/runner_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"korvalink-run"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunnerOptions options;
    std::string error;
    if (runnerParseOptions(static_cast<int>(args.size()), argv.data(), options, error))
        for (uint32_t frame = 1; frame < 4; ++frame) runnerKeysAt(options, frame);
    return 0;
}
