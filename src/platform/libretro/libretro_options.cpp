/*
 * Offers four string-valued options to a libretro front end and turns the chosen strings back into
 * emulator settings. Declaring comes first, so that the front end knows the keys later asked for;
 * from then on a poll applies the whole set again when a change is flagged. A missing or unknown
 * value falls back to the first choice listed for its key.
 */
#include "platform/libretro/libretro_options.h"

#include <cstdint>
#include <cstring>

#include "cpu/cpu_run.h"
#include "cpu/cpu_state.h"
#include "sound/sound_output.h"

namespace {

const char* const FrameSkipKey = "korvalink_frameskip";
const char* const MixerQualityKey = "korvalink_mixer_quality";
const char* const CpuKey = "korvalink_cpu";
const char* const MixerKey = "korvalink_mixer";

// The first value listed is the start value.
const retro_variable OptionTable[] = {
    {FrameSkipKey, "Frame skip; 0|1|2|3|4"},
    {MixerKey, "Mixer; Sound Unit|Classic Mixer"},
    {MixerQualityKey, "Mixer quality; Low Quality Mixer|Medium Quality Mixer|High Quality Mixer"},
    {CpuKey, "CPU; Interpreter|Recompiler"},
    {nullptr, nullptr},
};

// The index becomes the quality number, so order and spelling must match the option table: "High
// Quality Mixer" gives 2.
const char* const MixerQualityNames[] = {"Low Quality Mixer", "Medium Quality Mixer", "High Quality Mixer"};

const char* optionValue(retro_environment_t environment, const char* key) {
    retro_variable variable{key, nullptr};
    // Null covers a null environment, a refused query and an unset key, so callers test it before
    // comparing.
    if (!environment || !environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable)) return nullptr;
    return variable.value;
}

}  // namespace

void libretroOptionsDeclare(retro_environment_t environment) {
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(OptionTable));
}

void libretroOptionsApply(retro_environment_t environment) {
    uint32_t skip = 0;
    const char* value = optionValue(environment, FrameSkipKey);
    // Exactly one digit passes: "3" gives 3, while "5" or "12" leaves 0.
    if (value && value[0] >= '0' && value[0] <= '4' && value[1] == 0) skip = static_cast<uint32_t>(value[0] - '0');
    CpuState.frameSkip = skip;

    // Both give the same results; a build without the recompiler interprets either way.
    value = optionValue(environment, CpuKey);
    cpuEngine = value && std::strcmp(value, "Recompiler") == 0 ? CpuRecompiler : CpuInterpreter;

    // The whole sound unit, or the loop player of direct-sound channel A.
    value = optionValue(environment, MixerKey);
    const uint32_t mixer = value && std::strcmp(value, "Classic Mixer") == 0 ? SoundMixerClassic : SoundMixerUnit;
    int32_t quality = 0;
    value = optionValue(environment, MixerQualityKey);
    for (int32_t q = 0; value && q < 3; ++q)
        if (std::strcmp(value, MixerQualityNames[q]) == 0) quality = q;
    // Compared first, so that changing just the frame skip does not disturb an open sound output.
    if (mixer != soundMixer || quality != mixerQuality) {
        soundMixer = mixer;
        mixerQuality = quality;
        if (soundOutputIsOpen()) soundApplySettings();
    }
}

void libretroOptionsPoll(retro_environment_t environment) {
    bool changed = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) libretroOptionsApply(environment);
}
