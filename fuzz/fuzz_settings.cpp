// Fuzz target: the settings reader. The input is a configuration file
// ("Korvalink.cfg", any length); what the reader takes must be settings it
// would write back the same way: reading its own file again changes nothing.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/config_file.h"
#include "frontend/screen_layout.h"
#include "fuzz_support.h"
#include "sound/sound_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    soundSetDefaults();
    layoutSetDefaults();
    configApplyImage(data, size);
    std::vector<uint8_t> first(ConfigFileSize), second(ConfigFileSize);
    configBuildImage(first.data());
    configApplyImage(first.data(), first.size());
    configBuildImage(second.data());
    if (first != second) std::abort();
    return 0;
}
